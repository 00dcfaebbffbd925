/*
 * Test doubles that log instead of acting: RecordingWindow appends one string per call under its
 * own mutex, and RecordingHost keeps every emitted event with a timestamp, every opened window and
 * a quit count, runs subscriptions synchronously from Emit and wakes WaitFor through a condition
 * variable. The free functions build the closures a ScriptedProvider runs.
 */
#include "tolvy/updater/testing/recording_host.hpp"

namespace tolvy::updater::testing {

void RecordingWindow::Close() {
  std::lock_guard lock(mu_);
  calls_.push_back("close");
}

// Only the name is recorded, not the values; the result is always false.
bool RecordingWindow::EmitEvent(const std::string& name, std::vector<base::JSON>) {
  std::lock_guard lock(mu_);
  calls_.push_back("emit " + name);
  return false;
}

void RecordingWindow::Show() {
  std::lock_guard lock(mu_);
  calls_.push_back("show");
}

void RecordingWindow::SetSize(int width, int height) {
  std::lock_guard lock(mu_);
  calls_.push_back("size " + std::to_string(width) + "x" + std::to_string(height));
}

std::vector<std::string> RecordingWindow::Calls() const {
  std::lock_guard lock(mu_);
  return calls_;
}

// True once any close has been recorded, whatever calls followed it.
bool RecordingWindow::Closed() const {
  std::lock_guard lock(mu_);
  for (const auto& c : calls_) {
    if (c == "close") return true;
  }
  return false;
}

std::shared_ptr<WindowHandle> RecordingHost::OpenWindow(const WindowOptions& options) {
  auto window = std::make_shared<RecordingWindow>(options);
  std::lock_guard lock(mu_);
  windows_.push_back(window);
  return window;
}

void RecordingHost::Quit() {
  std::lock_guard lock(mu_);
  ++quits_;
}

std::vector<std::shared_ptr<RecordingWindow>> RecordingHost::Windows() const {
  std::lock_guard lock(mu_);
  return windows_;
}

int RecordingHost::Quits() const {
  std::lock_guard lock(mu_);
  return quits_;
}

std::size_t RecordingHost::Listeners(const std::string& name) const {
  std::lock_guard lock(mu_);
  return listeners_.count(name);
}

// Values are folded into one datum: none gives null, one is moved in as is, two or more become one
// JSON built from the vector. Listeners are copied under the lock and run after release, so a
// callback may subscribe, unsubscribe or emit without deadlocking on the non-recursive mutex.
bool RecordingHost::Emit(const std::string& name, std::vector<base::JSON> values) {
  base::JSON data = nullptr;
  if (values.size() == 1) {
    data = std::move(values.front());
  } else if (values.size() > 1) {
    data = base::JSON(values);
  }
  std::vector<std::function<void(const base::JSON&)>> callbacks;
  {
    std::lock_guard lock(mu_);
    events_.push_back({name, data, std::chrono::steady_clock::now()});
    auto [from, to] = listeners_.equal_range(name);
    for (auto it = from; it != to; ++it) callbacks.push_back(it->second.second);
  }
  cv_.notify_all();
  for (auto& cb : callbacks) cb(data);
  return false;
}

std::function<void()> RecordingHost::OnEvent(const std::string& name,
                                             std::function<void(const base::JSON&)> callback) {
  std::lock_guard lock(mu_);
  // Ids let two callbacks under one name be removed separately; the returned closure erases only
  // its own entry, does nothing if called again, and refers to this host, so it must run while the
  // host exists.
  const int id = nextListener_++;
  listeners_.emplace(name, std::make_pair(id, std::move(callback)));
  return [this, name, id] {
    std::lock_guard lock(mu_);
    auto [from, to] = listeners_.equal_range(name);
    for (auto it = from; it != to; ++it) {
      if (it->second.first == id) {
        listeners_.erase(it);
        return;
      }
    }
  };
}

std::vector<RecordedEvent> RecordingHost::Events() const {
  std::lock_guard lock(mu_);
  return events_;
}

std::vector<std::string> RecordingHost::Names(bool withProgress) const {
  std::lock_guard lock(mu_);
  std::vector<std::string> out;
  for (const auto& e : events_) {
    if (!withProgress && e.name == EventDownloadProgress) continue;
    out.push_back(e.name);
  }
  return out;
}

std::vector<RecordedEvent> RecordingHost::Named(std::string_view name) const {
  std::lock_guard lock(mu_);
  std::vector<RecordedEvent> out;
  for (const auto& e : events_) {
    if (e.name == name) out.push_back(e);
  }
  return out;
}

// Counts matching events since the last Clear; Clear does not notify.
bool RecordingHost::WaitFor(std::string_view name, std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mu_);
  return cv_.wait_for(lock, timeout, [&] {
    std::size_t n = 0;
    for (const auto& e : events_) n += e.name == name;
    return n >= count;
  });
}

void RecordingHost::Clear() {
  std::lock_guard lock(mu_);
  events_.clear();
}

// With a 150000-byte body and chunk 65536, progress reads 65536, 131072, then 150000; an empty
// body writes nothing and reports no progress.
ScriptedProvider::DownloadFn WriteBody(std::string body, std::size_t chunk) {
  return [body = std::move(body), chunk](const base::Context&, const Release&, Writer& w,
                                         const ProgressFunc& progress) -> base::Error {
    for (std::size_t at = 0; at < body.size(); at += chunk) {
      auto [n, err] = w.Write(std::string_view(body).substr(at, chunk));
      if (err) return err;
      progress(static_cast<std::int64_t>(at + n), static_cast<std::int64_t>(body.size()));
    }
    return nullptr;
  };
}

// Each call hands out a fresh copy, so Updater::Check stamping Provider on it leaves the scripted
// release untouched.
ScriptedProvider::CheckFn Offer(Release release) {
  return [release = std::move(release)](const base::Context&, const CheckRequest&)
             -> base::Result<std::shared_ptr<Release>> { return std::make_shared<Release>(release); };
}

ScriptedProvider::CheckFn FailCheck(std::string text) {
  return [text = std::move(text)](const base::Context&, const CheckRequest&)
             -> base::Result<std::shared_ptr<Release>> { return base::NewError(text); };
}

}  // namespace tolvy::updater::testing
