// The page that the browser shows for the window's web view. Each document the browser navigates to is a
// new page with a number of its own; the scripts that the back end runs in the web view belong to the
// current page and wait there, in order, until the page's bridge script takes them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvy::tests::browser {

class PageRelay {
 public:
  // A navigation to url: a new page replaces the current one, whose waiting readers return. Returns the
  // new page's number.
  uint64_t Navigate(std::string url);
  // A script the web view runs: it goes to the current page (to none before the first navigation).
  void AddScript(std::string script);

  // The URL of page while it is the current one.
  std::optional<std::string> CurrentURL(uint64_t page) const;
  // The current page's scripts from index from on, waiting up to wait for the first of them (an empty list
  // at the deadline); none once page is not the current page.
  std::optional<std::vector<std::string>> Scripts(uint64_t page, size_t from, std::chrono::milliseconds wait);

 private:
  mutable std::mutex mu_;
  std::condition_variable changed_;
  uint64_t page_ = 0;
  std::string url_;
  std::vector<std::string> scripts_;
};

// The document html with tag placed where it runs before the document's own scripts: right after the
// opening head tag, else after the doctype, else in front.
std::string InjectAtHead(std::string_view html, std::string_view tag);

}  // namespace tolvy::tests::browser
