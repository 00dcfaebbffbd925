/*
 * Loads the built-in shim script once and wraps it in a marked script block, which
 * maybeInjectInlineEventShim places right after a page's doctype declaration, or in front of the
 * page when no complete declaration is found.
 */
#include "tolvy/application/events/inline_event_shim.hpp"

#include "tolvy/base/ascii.hpp"
#include "tolvy/embedded/application_inline_event_shim.hpp"

namespace tolvy::application {
namespace {

constexpr std::string_view kShimMarker = "data-tolvy-inline-event-shim";

}  // namespace

std::string_view inlineEventShimJS() {
  // The lambda runs once, on first call, as a function-local static, so the file is read and
  // trimmed only once.
  static const std::string_view script = [] {
    // Trailing newlines are stripped because the block adds its own "\n" before </script>; without
    // this the block would end with a blank line.
    std::string_view text = *tolvy::embedded::application_inline_event_shim().ReadFile("inline_event_shim.js");
    while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    return text;
  }();
  return script;
}

std::string maybeInjectInlineEventShim(const std::string& html, bool allow) {
  if (!allow || html.empty()) return html;
  // Any occurrence of the marker text counts as already injected, so a second call returns its
  // input unchanged.
  if (html.find(kShimMarker) != std::string::npos) return html;
  std::string block = "<script data-tolvy-inline-event-shim>\n";
  block += inlineEventShimJS();
  block += "\n</script>\n";

  // The search ignores ASCII case, as the tests' "<!DoCtYpE" case shows. For "<!DOCTYPE
  // html><html>", close is 14, so out is "<!DOCTYPE html>" + "\n" + block + "<html>".
  const size_t doctype = base::FindFoldASCII(html, "<!doctype");
  const size_t close = doctype == std::string_view::npos ? std::string::npos : html.find('>', doctype);
  // Either no doctype, or a doctype with no ">" after it: the block goes in front of the whole
  // page.
  if (close == std::string::npos) return block + html;
  std::string out;
  out.reserve(html.size() + block.size() + 1);
  out.append(html, 0, close + 1);
  out += '\n';
  out += block;
  out.append(html, close + 1);
  return out;
}

}  // namespace tolvy::application
