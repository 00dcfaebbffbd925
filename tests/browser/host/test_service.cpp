#include "tests/browser/host/test_service.hpp"

#include <chrono>
#include <utility>

#include "tolvy/application/app/app.hpp"

using namespace std::chrono_literals;

tolvy::base::Error BrowserTestService::Slow(tolvy::base::Context ctx, const std::string& tag) {
  {
    std::lock_guard lock(mu_);
    slow_[tag] = "";
  }
  changed_.notify_all();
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
  return changed_.wait_for(lock, 10s, [&] { return slow_.contains(tag); });
}

std::string BrowserTestService::WaitOutcome(const std::string& tag) {
  std::unique_lock lock(mu_);
  changed_.wait_for(lock, 30s, [&] {
    auto it = slow_.find(tag);
    return it != slow_.end() && !it->second.empty();
  });
  auto it = slow_.find(tag);
  return it == slow_.end() ? "" : it->second;
}

bool BrowserTestService::Emit(const std::string& name, const tolvy::base::JSON& data) {
  tolvy::application::App* app = tolvy::application::globalApplication();
  return app != nullptr && app->Event.Emit(name, data);
}

void BrowserTestService::EmitSeries(const std::string& name, int count) {
  tolvy::application::App* app = tolvy::application::globalApplication();
  if (app == nullptr) return;
  for (int i = 0; i < count; ++i) app->Event.Emit(name, i);
}

int BrowserTestService::Record(const std::string& tag, const std::string&) {
  std::lock_guard lock(mu_);
  return ++runs_[tag];
}

int BrowserTestService::Runs(const std::string& tag) {
  std::lock_guard lock(mu_);
  return runs_[tag];
}

namespace {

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
    reader = platformReader;
  }
  return reader ? reader(op) : "";
}
