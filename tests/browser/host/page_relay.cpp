/*
 * Keeps a numbered current page with its URL and its queue of back-end scripts under one mutex,
 * and wakes waiting readers through a condition variable whenever a navigation or a script changes
 * them. Navigate raises the page number and empties the queue, so a reader holding an older number
 * gets no scripts and no URL from then on. InjectAtHead rewrites a document so a tag lands ahead
 * of the document's own scripts.
 */
#include "tests/browser/host/page_relay.hpp"

#include <algorithm>

#include "tolvy/base/ascii.hpp"

namespace tolvy::tests::browser {
namespace {

// Just past the '>' that closes the tag starting at start, or npos.
size_t pastTag(std::string_view html, size_t start) {
  // npos passes straight through, so a failed search needs no check before the call.
  if (start == std::string_view::npos) return start;
  const size_t close = html.find('>', start);
  return close == std::string_view::npos ? close : close + 1;
}

}  // namespace

// Page numbers start at 1, because 0 means "no navigation yet" to AddScript and to both readers.
uint64_t PageRelay::Navigate(std::string url) {
  uint64_t page = 0;
  {
    std::lock_guard lock(mu_);
    page = ++page_;
    url_ = std::move(url);
    scripts_.clear();
  }
  // Notified after the lock is released; a reader waiting on the old page then sees page != page_
  // and returns nullopt.
  changed_.notify_all();
  return page;
}

void PageRelay::AddScript(std::string script) {
  {
    std::lock_guard lock(mu_);
    // Scripts sent before the first navigation are dropped, not kept for the first page.
    if (page_ == 0) return;
    scripts_.push_back(std::move(script));
  }
  changed_.notify_all();
}

std::optional<std::string> PageRelay::CurrentURL(uint64_t page) const {
  std::lock_guard lock(mu_);
  if (page == 0 || page != page_) return std::nullopt;
  return url_;
}

std::optional<std::vector<std::string>> PageRelay::Scripts(uint64_t page, size_t from,
                                                           std::chrono::milliseconds wait) {
  std::unique_lock lock(mu_);
  // Ends early on a new page or once a script exists at index from. With two queued scripts and
  // from 1 it returns at once; a zero wait only checks the predicate once.
  changed_.wait_for(lock, wait, [&] { return page != page_ || scripts_.size() > from; });
  if (page == 0 || page != page_) return std::nullopt;
  // An index past the end, such as 5 with two scripts, gives an empty list, not nullopt.
  if (from >= scripts_.size()) return std::vector<std::string>{};
  return std::vector<std::string>(scripts_.begin() + static_cast<std::ptrdiff_t>(from), scripts_.end());
}

std::string InjectAtHead(std::string_view html, std::string_view tag) {
  // "<head" alone would also match "<header"; the opening head tag is followed by '>' or a space.
  size_t at = std::string_view::npos;
  for (size_t pos = 0; pos < html.size();) {
    const size_t found = base::FindFoldASCII(html.substr(pos), "<head");
    if (found == std::string_view::npos) break;
    const size_t start = pos + found;
    // 5 is the length of "<head"; in "<header" the character at next is 'e', so the search resumes
    // past it.
    const size_t next = start + 5;
    if (next < html.size() && (html[next] == '>' || std::isspace(static_cast<unsigned char>(html[next])))) {
      at = pastTag(html, start);
      break;
    }
    pos = next;
  }
  // Without a head tag, a document whose first nine characters match "<!doctype" in any case gets
  // the tag after the doctype's '>'; an unclosed doctype leaves npos and the tag goes in front.
  if (at == std::string_view::npos && base::FindFoldASCII(html.substr(0, 9), "<!doctype") == 0) at = pastTag(html, 0);
  if (at == std::string_view::npos) at = 0;
  std::string out;
  out.reserve(html.size() + tag.size());
  out.append(html.substr(0, at));
  out.append(tag);
  out.append(html.substr(at));
  return out;
}

}  // namespace tolvy::tests::browser
