// Test doubles around the updater: a host that records every event and delivers OnEvent subscriptions
// synchronously, and a provider whose Check and Download are scripted.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tolvy/base/json.hpp"
#include "tolvy/updater/host.hpp"
#include "tolvy/updater/updater.hpp"

namespace tolvy::updater::testing {

struct RecordedEvent {
  std::string name;
  base::JSON data;  // null for none
  std::chrono::steady_clock::time_point at;
};

// A window handle that records what was done to it; it offers resizing.
class RecordingWindow final : public WindowHandle, public WindowSizer {
 public:
  explicit RecordingWindow(WindowOptions options) : options_(std::move(options)) {}
  void Close() override;
  bool EmitEvent(const std::string& name, std::vector<base::JSON> values) override;
  void Show() override;
  void SetSize(int width, int height) override;

  const WindowOptions& Options() const { return options_; }
  // "close", "show", "size WxH", "emit NAME" in the order they happened.
  std::vector<std::string> Calls() const;
  bool Closed() const;

 private:
  const WindowOptions options_;
  mutable std::mutex mu_;
  std::vector<std::string> calls_;
};

class RecordingHost final : public Host {
 public:
  std::shared_ptr<WindowHandle> OpenWindow(const WindowOptions& options) override;
  void Quit() override;
  // Every window opened, in order.
  std::vector<std::shared_ptr<RecordingWindow>> Windows() const;
  int Quits() const;
  // Subscriptions currently in place for name.
  std::size_t Listeners(const std::string& name) const;

  bool Emit(const std::string& name, std::vector<base::JSON> values) override;
  std::function<void()> OnEvent(const std::string& name, std::function<void(const base::JSON&)> callback) override;

  std::vector<RecordedEvent> Events() const;
  // Names of the events, progress events left out when withProgress is false.
  std::vector<std::string> Names(bool withProgress = false) const;
  std::vector<RecordedEvent> Named(std::string_view name) const;
  // Waits until an event of that name has been raised count times; false at the deadline.
  bool WaitFor(std::string_view name, std::size_t count = 1,
               std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  void Clear();

 private:
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::vector<RecordedEvent> events_;
  std::multimap<std::string, std::pair<int, std::function<void(const base::JSON&)>>> listeners_;
  int nextListener_ = 0;
  std::vector<std::shared_ptr<RecordingWindow>> windows_;
  int quits_ = 0;
};

class ScriptedProvider final : public Provider {
 public:
  using CheckFn = std::function<base::Result<std::shared_ptr<Release>>(const base::Context&, const CheckRequest&)>;
  using DownloadFn = std::function<base::Error(const base::Context&, const Release&, Writer&, const ProgressFunc&)>;

  ScriptedProvider(std::string name, CheckFn check, DownloadFn download = nullptr)
      : name_(std::move(name)), check_(std::move(check)), download_(std::move(download)) {}

  base::Result<std::shared_ptr<Release>> Check(const base::Context& ctx, const CheckRequest& req) override {
    {
      std::lock_guard lock(mu_);
      requests_.push_back(req);
    }
    return check_(ctx, req);
  }
  base::Error Download(const base::Context& ctx, const Release& r, Writer& w, const ProgressFunc& p) override {
    if (!download_) return base::NewError("no download scripted");
    return download_(ctx, r, w, p);
  }
  std::string Name() const override { return name_; }

  std::vector<CheckRequest> Requests() const {
    std::lock_guard lock(mu_);
    return requests_;
  }

 private:
  std::string name_;
  CheckFn check_;
  DownloadFn download_;
  mutable std::mutex mu_;
  std::vector<CheckRequest> requests_;
};

// A provider's Download that writes body in chunks.
ScriptedProvider::DownloadFn WriteBody(std::string body, std::size_t chunk = 64 * 1024);
// A Check that offers a copy of release.
ScriptedProvider::CheckFn Offer(Release release);
// A Check that fails with text.
ScriptedProvider::CheckFn FailCheck(std::string text);

}  // namespace tolvy::updater::testing
