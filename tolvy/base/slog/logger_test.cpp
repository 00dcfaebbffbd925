/*
 * Tests the structured logger. They cover that disabled levels convert no arguments, that derived
 * loggers writing from several threads produce whole lines, and that the clock is stamped on
 * records of derived loggers too.
 */
#include "tolvy/base/slog/logger.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "tolvy/base/slog/text_handler.hpp"

namespace tolvy::base::slog {
namespace {

// Records without a time stamp print predictably.
TimePoint noTime() { return {}; }

// A type whose conversion to a log value is observable.
struct Costly {
  // Counts to_json calls, which are how a Costly argument becomes a log value.
  static inline int conversions = 0;
};
void to_json(nlohmann::ordered_json& j, const Costly&) {
  ++Costly::conversions;
  j = "converted";
}

TEST(Logger, DisabledLevelConvertsNothing) {
  auto w = std::make_shared<BufferWriter>();
  Logger logger(NewTextHandler(w, {.Level = Level::Warn}), noTime);
  Costly::conversions = 0;
  logger.Info("skipped", "c", Costly{});
  logger.Debug("skipped", "c", Costly{});
  EXPECT_EQ(Costly::conversions, 0);
  EXPECT_EQ(w->String(), "");
  logger.Error("written", "c", Costly{});
  // Only the enabled Error call converts its argument, once.
  EXPECT_EQ(Costly::conversions, 1);
  EXPECT_EQ(w->String(), "level=ERROR msg=written c=converted\n");
}

TEST(LoggerConcurrencyTest, DerivedLoggersShareOneLockAndWriteWholeLines) {
  auto w = std::make_shared<BufferWriter>();
  Logger base(NewTextHandler(w), noTime);
  constexpr int kThreads = 4, kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Each thread's With makes a derived handler, but it shares the base handler's mutex and
      // writer.
      Logger mine = base.With("t", t);
      for (int i = 0; i < kLines; ++i) mine.Info("line", "i", i);
    });
  }
  for (auto& th : threads) th.join();
  const std::string out = w->String();
  size_t lines = 0;
  for (size_t pos = 0; pos < out.size();) {
    const size_t end = out.find('\n', pos);
    ASSERT_NE(end, std::string::npos);
    // The regex fails on any interleaved or partial line.
    EXPECT_THAT(out.substr(pos, end - pos), ::testing::MatchesRegex("level=INFO msg=line t=[0-3] i=[0-9]+"));
    pos = end + 1;
    ++lines;
  }
  EXPECT_EQ(lines, static_cast<size_t>(kThreads * kLines));
}

TEST(Logger, ClockStampsRecords) {
  static const TimePoint kAt = std::chrono::system_clock::from_time_t(1000);
  Logger logger(std::make_shared<DiscardHandler>(), [] { return kAt; });
  EXPECT_EQ(logger.NewRecord(Level::Info, "m", {}).Time, kAt);
  // With and WithGroup pass the clock on to the loggers they make.
  EXPECT_EQ(logger.With("a", 1).WithGroup("g").NewRecord(Level::Info, "m", {}).Time, kAt);
  const auto before = std::chrono::system_clock::now();
  // A logger without a clock stamps system time, so the time is no earlier than before.
  EXPECT_GE(Logger(std::make_shared<DiscardHandler>()).NewRecord(Level::Info, "m", {}).Time, before);
}

}  // namespace
}  // namespace tolvy::base::slog
