/*
 * Tests the asynchronous writer. They check that records are written in logging order on another
 * thread, that a throwing handler reaches the recovery callback without blocking on its own Flush,
 * that destruction drains the queue, and that Exit waits for queued output.
 */
#include "tolvy/base/slog/async.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "tolvy/base/exit.hpp"
#include "tolvy/base/slog/text_handler.hpp"

namespace tolvy::base::slog {
namespace {

using namespace std::chrono_literals;

// Throws for records whose message is "throw"; writes the others through a text handler and notes the
// thread that did.
class ProbeHandler final : public Handler {
 public:
  explicit ProbeHandler(std::shared_ptr<const Handler> inner) : inner_(std::move(inner)) {}
  bool Enabled(Level level) const override { return inner_->Enabled(level); }
  base::Error Handle(const Record& r) const override {
    if (r.Message == "throw") throw std::runtime_error("handler failed");
    std::lock_guard lock(mu_);
    thread_ = std::this_thread::get_id();
    return inner_->Handle(r);
  }
  std::thread::id Thread() const {
    std::lock_guard lock(mu_);
    return thread_;
  }
  // These handlers are never derived in the tests, so null is returned.
  std::shared_ptr<const Handler> WithAttrs(std::vector<Attr>) const override { return nullptr; }
  std::shared_ptr<const Handler> WithGroup(std::string_view) const override { return nullptr; }

 private:
  std::shared_ptr<const Handler> inner_;
  mutable std::mutex mu_;
  mutable std::thread::id thread_;
};

TEST(AsyncWriterConcurrencyTest, WritesInOrderOffTheCallersThread) {
  auto w = std::make_shared<BufferWriter>();
  auto probe = std::make_shared<ProbeHandler>(NewTextHandler(w));
  // A zero time point makes the handler omit time=, so the expected text can be built exactly.
  Logger logger(probe, [] { return TimePoint{}; });  // no time: lines are predictable
  AsyncWriter async(nullptr);
  std::string expected;
  for (int i = 0; i < 100; ++i) {
    async.Log(logger, Level::Info, "n", "i", i);
    expected += "level=INFO msg=n i=" + std::to_string(i) + "\n";
  }
  // Debug is below the default Info level, so this record is dropped before it is queued and adds
  // no line.
  async.Log(logger, Level::Debug, "below the level");
  ASSERT_TRUE(async.Flush(10s));
  EXPECT_EQ(w->String(), expected);
  // Handle records its calling thread, which must be the writer thread rather than the test's.
  EXPECT_NE(probe->Thread(), std::this_thread::get_id());
}

TEST(AsyncWriterConcurrencyTest, HandlerPanicGoesToRecoveryAndWritingGoesOn) {
  auto w = std::make_shared<BufferWriter>();
  Logger logger(std::make_shared<ProbeHandler>(NewTextHandler(w)));
  std::atomic<int> recovered = 0;
  std::atomic<bool> flushReturned = false;
  AsyncWriter* self = nullptr;
  AsyncWriter async([&](std::exception_ptr p) {
    try {
      std::rethrow_exception(p);
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "handler failed");
    }
    // What an exit from here does: it must not wait for the record being handled.
    self->Flush(1h);
    // Reached only because the Flush above returns at once on the writer thread; otherwise it
    // would wait for the record still being handled.
    flushReturned = true;
    ++recovered;
  });
  self = &async;
  async.Log(logger, Level::Info, "throw");
  async.Log(logger, Level::Info, "after");
  // The second record shows the writer went on after the exception.
  ASSERT_TRUE(async.Flush(10s));
  EXPECT_EQ(recovered, 1);
  EXPECT_TRUE(flushReturned);
  EXPECT_NE(w->String().find("msg=after"), std::string::npos);
}

TEST(AsyncWriterConcurrencyTest, DestructionWritesWhatIsQueued) {
  auto w = std::make_shared<BufferWriter>();
  Logger logger(NewTextHandler(w));
  {
    AsyncWriter async(nullptr);
    for (int i = 0; i < 50; ++i) async.Log(logger, Level::Warn, "q");
  }
  size_t lines = 0;
  for (char c : w->String()) lines += c == '\n';
  EXPECT_EQ(lines, 50u);
}

TEST(AsyncWriterDeathTest, ExitWaitsForQueuedRecords) {
  // The threadsafe style re-runs the test binary for the child, which suits a body that starts
  // threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        auto* async = new AsyncWriter(nullptr);  // kept: the process ends through Exit
        Logger logger(NewTextHandler(StderrWriter()), [] { return TimePoint{}; });
        for (int i = 0; i < 20000; ++i) async->Log(logger, Level::Info, "queued", "i", i);
        async->Log(logger, Level::Info, "last");
        Exit(0);
      },
      ::testing::ExitedWithCode(0), "i=19999\nlevel=INFO msg=last\n$");
}

}  // namespace
}  // namespace tolvy::base::slog
