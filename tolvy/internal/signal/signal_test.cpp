#include "tolvy/internal/signal/signal.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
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

int wakePipe[2] = {-1, -1};

// The signal lands on the very thread that waits for its byte, as a process's signal may: the handler
// still runs there and the wait ends with its byte.
TEST(SignalConcurrencyTest, AHandlerThatLandsOnTheWaitingThreadEndsItsWait) {
  ASSERT_EQ(::pipe2(wakePipe, O_CLOEXEC), 0);
  struct sigaction sa {};
  sa.sa_handler = [](int) {
    const unsigned char byte = 7;
    (void)!::write(wakePipe[1], &byte, 1);
  };
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  struct sigaction before {};
  ASSERT_EQ(::sigaction(SIGUSR2, &sa, &before), 0);
  std::atomic<bool> done{false};
  unsigned char got = 0;
  std::thread waiter([&] {
    EXPECT_TRUE(ReadSignalByte(wakePipe[0], got));
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // into its wait
  // From here the waiter must be joined before the test ends, so nothing below returns early.
  EXPECT_EQ(::pthread_kill(waiter.native_handle(), SIGUSR2), 0);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done.load() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const bool woken = done.load();
  if (!woken) {  // a wait that missed its handler: end it, so that the test can report
    const unsigned char other = 9;
    EXPECT_EQ(::write(wakePipe[1], &other, 1), 1);
  }
  waiter.join();
  EXPECT_TRUE(woken);
  EXPECT_EQ(got, 7);
  ::sigaction(SIGUSR2, &before, nullptr);
  ::close(wakePipe[0]);
  ::close(wakePipe[1]);
}

}  // namespace
}  // namespace tolvy::internal::signal
