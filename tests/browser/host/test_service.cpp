/*
 * Implements the browser test service's calls. Slow calls and run counts are kept per tag in the
 * instance's maps under its own mutex, and a condition variable lets the Wait methods block until
 * Slow reports. Emits go through the global application's events. The platform reader and the host
 * side are process-wide, set by the host under one shared mutex and copied out before each call,
 * so a call made before they are set returns an empty or null result.
 */
#include "tests/browser/host/test_service.hpp"

#include <chrono>
#include <utility>

#include "tolvy/application/app/app.hpp"
#include "tolvy/base/http/servecontent.hpp"
#include "tolvy/toolkit/driver/driver.hpp"

using namespace std::chrono_literals;

tolvy::base::Error BrowserTestService::Slow(tolvy::base::Context ctx, const std::string& tag) {
  {
    std::lock_guard lock(mu_);
    // "" marks the tag as started but unfinished: WaitStarted checks only presence, WaitOutcome
    // waits for a non-empty value. A second Slow with the same tag resets it to "".
    slow_[tag] = "";
  }
  changed_.notify_all();
  // True when the context ended before the 20 s ran out.
  const bool cancelled = ctx.WaitFor(20s);
  {
    std::lock_guard lock(mu_);
    slow_[tag] = cancelled ? "cancelled" : "not cancelled";
  }
  changed_.notify_all();
  return ctx.Err();
}

bool BrowserTestService::WaitStarted(const std::string& tag) {
  std::unique_lock lock(mu_);
  // wait_for with a predicate returns the predicate's last value, so false means no start within
  // 10 s.
  return changed_.wait_for(lock, 10s, [&] { return slow_.contains(tag); });
}

std::string BrowserTestService::WaitOutcome(const std::string& tag) {
  std::unique_lock lock(mu_);
  changed_.wait_for(lock, 30s, [&] {
    auto it = slow_.find(tag);
    return it != slow_.end() && !it->second.empty();
  });
  // Looked up again after the wait; on a timeout an unknown tag and a still-running one both give
  // "".
  auto it = slow_.find(tag);
  return it == slow_.end() ? "" : it->second;
}

bool BrowserTestService::Emit(const std::string& name, const tolvy::base::JSON& data) {
  tolvy::application::App* app = tolvy::application::globalApplication();
  // With no application, nothing is emitted and false is returned.
  return app != nullptr && app->Event.Emit(name, data);
}

void BrowserTestService::EmitSeries(const std::string& name, int count) {
  tolvy::application::App* app = tolvy::application::globalApplication();
  if (app == nullptr) return;
  // Sent one at a time from this thread, each emission carrying its index as data.
  for (int i = 0; i < count; ++i) app->Event.Emit(name, i);
}

int BrowserTestService::Record(const std::string& tag, const std::string&) {
  std::lock_guard lock(mu_);
  // operator[] starts an unseen tag at 0, so its first run returns 1.
  return ++runs_[tag];
}

int BrowserTestService::Runs(const std::string& tag) {
  std::lock_guard lock(mu_);
  // An unknown tag reads as 0 and is added to the map with that count.
  return runs_[tag];
}

namespace {

// One mutex guards both the platform reader and the host side below.
std::mutex readerMu;
std::function<std::string(const std::string&)> platformReader;

}  // namespace

void BrowserTestService::SetPlatformReader(std::function<std::string(const std::string&)> reader) {
  std::lock_guard lock(readerMu);
  platformReader = std::move(reader);
}

std::string BrowserTestService::PlatformCalls(const std::string& op) {
  std::function<std::string(const std::string&)> reader;
  {
    std::lock_guard lock(readerMu);
    // Copied under the lock and called outside it, so the reader's work does not hold readerMu and
    // SetPlatformReader may replace it meanwhile.
    reader = platformReader;
  }
  return reader ? reader(op) : "";
}

namespace {

std::shared_ptr<tolvy::tests::browser::HostSide> hostSide;

std::shared_ptr<tolvy::tests::browser::HostSide> host() {
  std::lock_guard lock(readerMu);
  return hostSide;
}

// Negative counts from the page become 0, a count that is met at once.
size_t atLeast(int n) { return n < 0 ? 0 : static_cast<size_t>(n); }

}  // namespace

void BrowserTestService::SetHost(std::shared_ptr<tolvy::tests::browser::HostSide> side) {
  std::lock_guard lock(readerMu);
  hostSide = std::move(side);
}

std::vector<std::string> BrowserTestService::WindowCalls(const std::string& window, const std::string& op) {
  auto h = host();
  // The host is set only in the test and updater modes; elsewhere these calls return empty or null
  // results.
  return h ? h->WindowCalls(window, op) : std::vector<std::string>{};
}

std::vector<std::string> BrowserTestService::WaitErrors(int n) {
  auto h = host();
  return h ? h->WaitErrors(atLeast(n)) : std::vector<std::string>{};
}

void BrowserTestService::Listen(const std::string& name) {
  if (auto h = host()) h->Listen(name);
}

tolvy::base::JSON BrowserTestService::WaitHeard(const std::string& name, int n) {
  auto h = host();
  return h ? h->WaitHeard(name, atLeast(n)) : tolvy::base::JSON();
}

bool BrowserTestService::DropFiles(const std::string& window, const std::vector<std::string>& files, int x, int y) {
  auto h = host();
  return h && h->DropFiles(window, files, x, y);
}

bool BrowserTestService::DragFeedback(const std::string& window, const std::string& kind, int x, int y) {
  auto h = host();
  return h && h->DragFeedback(window, kind, x, y);
}

tolvy::base::JSON BrowserTestService::WaitDrops(int n) {
  auto h = host();
  return h ? h->WaitDrops(atLeast(n)) : tolvy::base::JSON();
}

tolvy::base::JSON BrowserTestService::PressDialog(const std::string& label) {
  auto h = host();
  return h ? h->PressDialog(label) : tolvy::base::JSON();
}

tolvy::base::JSON BrowserTestService::ChooseFiles(const std::vector<std::string>& paths) {
  auto h = host();
  return h ? h->ChooseFiles(paths) : tolvy::base::JSON();
}

std::vector<std::vector<std::string>> BrowserTestService::OpenerInvocations() {
  // Read from the toolkit directly, so this and the two calls below work without a host.
  return tolvy::toolkit::Driver::OpenInvocations();
}

tolvy::base::JSON BrowserTestService::Pasteboard() {
  std::optional<std::string> text = tolvy::toolkit::Driver::PasteboardString();
  return text ? tolvy::base::JSON(*text) : tolvy::base::JSON();
}

bool BrowserTestService::AppHidden() { return tolvy::toolkit::Driver::AppState().hidden; }

void BenchAssetService::ServeHTTP(tolvy::base::http::ResponseWriter& w, tolvy::base::http::Request& r) {
  // Allocated once and never freed, so the 1 MiB body outlives any request still being served at
  // exit.
  static const std::string* content = new std::string(kSize, 'a');
  tolvy::base::http::ServeContent(w, r, "static.txt", {}, *content);
}
