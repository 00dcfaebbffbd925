/*
 * Builds the updater's window choices and the built-in window's page, which is read once from
 * embedded resources and can be replaced by the application's HTML or extended with its CSS.
 */
#include "tolvy/updater/window.hpp"

#include "tolvy/embedded/updater_page.hpp"

namespace tolvy::updater {

WindowOption NoWindow() { return windowNoneType{}; }

WindowOption OwnWindow(std::shared_ptr<WindowHandle> handle) {
  return std::make_shared<byoWindow>(byoWindow{std::move(handle)});
}

WindowOptions defaultWindowOptions() {
  return WindowOptions{.Title = "Software Update", .Width = 348, .Height = 161};
}

const std::string& defaultWindowHTML() {
  // Allocated on first use and never freed, so the reference stays valid to the end of the
  // program; a missing embedded file yields an empty page.
  static const std::string* const page = [] {
    auto text = embedded::updater_page().ReadFile("updater.html");
    return new std::string(text ? std::string(*text) : std::string());
  }();
  return *page;
}

std::string composeHTML(const BuiltinWindow* builtin) {
  if (builtin != nullptr && !builtin->HTML.empty()) return builtin->HTML;
  std::string page = defaultWindowHTML();
  if (builtin == nullptr || builtin->CSS.empty()) return page;
  const std::size_t head = page.find("</head>");
  if (head == std::string::npos) return page + "\n<style>" + builtin->CSS + "</style>";
  // 7 is the length of "</head>", which is put back after the style block.
  page.replace(head, 7, "<style>" + builtin->CSS + "</style>\n</head>");
  return page;
}

}  // namespace tolvy::updater
