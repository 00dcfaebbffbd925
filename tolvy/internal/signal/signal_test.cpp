#include "tolvy/internal/signal/signal.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <mutex>
#include <thread>

#include "tolvy/base/go.hpp"
#include "tolvy/base/slog/handler.hpp"

namespace tolvy::internal::signal {
namespace {

class messages final : public base::slog::Handler, public std::enable_shared_from_this<messages> {
 public:
  bool Enabled(base::slog::Level) const override { return true; }
  base::Error Handle(const base::slog::Record& r) const override {
    std::lock_guard lock(mu_);
    seen_.push_back(r.Message);
    return nullptr;
  }
  std::shared_ptr<const base::slog::Handler> WithAttrs(std::vector<base::slog::Attr>) const override {
    return shared_from_this();
  }
  std::shared_ptr<const base::slog::Handler> WithGroup(std::string_view) const override { return shared_from_this(); }
  std::vector<std::string> Seen() const {
    std::lock_guard lock(mu_);
    return seen_;
  }

 private:
  mutable std::mutex mu_;
  mutable std::vector<std::string> seen_;
};

TEST(SignalHandlerTest, NewSignalHandlerDefaults) {
  SignalHandler h = NewSignalHandler([] {});
  EXPECT_EQ(h.MaxSignal, 3);
  EXPECT_EQ(h.LogLevel, base::slog::Level::Info);
  ASSERT_NE(h.Logger, nullptr);
  EXPECT_EQ(h.ExitMessage(SIGINT), "Received signal: interrupt. Quitting...\n");
  EXPECT_EQ(h.ExitMessage(SIGTERM), "Received signal: terminated. Quitting...\n");
}

TEST(SignalHandlerTest, AStartedHandlerLogsAndCleansUpOnceForTwoSignals) {
  std::atomic<int> cleanups{0};
  auto log = std::make_shared<messages>();
  SignalHandler h = NewSignalHandler([&] { ++cleanups; });
  h.Logger = std::make_shared<base::slog::Logger>(log);
  h.Start();
  ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
  ASSERT_EQ(::kill(::getpid(), SIGINT), 0);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (cleanups.load() == 0 && std::chrono::steady_clock::now() < end) std::this_thread::yield();
  ASSERT_TRUE(base::WaitTasksIdle(std::chrono::seconds(10)));
  // The second signal was caught (the process lives on) and nobody took it.
  EXPECT_EQ(cleanups.load(), 1);
  EXPECT_EQ(log->Seen(), std::vector<std::string>{"Received signal: terminated. Quitting...\n"});
}

}  // namespace
}  // namespace tolvy::internal::signal
