/*
 * Tests the handler's line format through a Logger with a fixed clock. It covers plain and
 * coloured output, each level's tag and colour code, filtering by level, groups and attributes,
 * and the absence of colour on a pipe. ninePmFortyOne builds 21:41 in local time, so the expected
 * "9:41PM" holds in any zone. Cases that need no time pass a clock returning the zero time point,
 * which leaves the time out.
 */
#include "tolvy/internal/tint/tint.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include "tolvy/base/slog/logger.hpp"
#include "tolvy/base/slog/timeformat.hpp"

namespace tolvy::internal::tint {
namespace {

using base::slog::BufferWriter;
using base::slog::Level;
using base::slog::Logger;
using base::slog::TimePoint;

// 21:41 local time today: "9:41PM" in the default logger's layout, whatever the zone.
TimePoint ninePmFortyOne() {
  // Today's date is used so that mktime works on a real local date.
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  tm.tm_hour = 21;
  tm.tm_min = 41;
  tm.tm_sec = 0;
  // A value of -1 lets mktime decide daylight saving, so the hour read back in local time is 21.
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

Options defaultLoggerOptions(bool noColor, base::slog::Leveler level = {}) {
  // The "3:04PM" layout writes 21:41 as "9:41PM".
  return Options{.Level = level, .TimeFormat = "3:04PM", .NoColor = noColor};
}

TEST(Tint, DefaultLoggerLine) {
  auto w = std::make_shared<BufferWriter>();
  Logger logger(NewHandler(w, defaultLoggerOptions(true)), ninePmFortyOne);
  logger.Info("hello", "k", "v");
  EXPECT_EQ(w->String(), "9:41PM INF hello k=v\n");
}

TEST(Tint, ColouredLine) {
  auto w = std::make_shared<BufferWriter>();
  Logger logger(NewHandler(w, defaultLoggerOptions(false)), ninePmFortyOne);
  logger.Info("hello", "k", "v");
  EXPECT_EQ(w->String(),
            "\x1b[38;5;245m9:41PM\x1b[0m \x1b[32mINF\x1b[0m \x1b[97mhello\x1b[0m \x1b[36mk\x1b[0m=v\n");
}

TEST(Tint, LevelTagsAndColours) {
  // Each case holds a raw level number, the expected tag and the expected colour code. Pairs such
  // as -1 and 0, or 3 and 4, check where each tag begins.
  const std::tuple<int, const char*, const char*> cases[] = {
      {-8, "DBG", "36"}, {-4, "DBG", "36"}, {-1, "DBG", "36"}, {0, "INF", "32"}, {3, "INF", "32"},
      {4, "WRN", "33"}, {7, "WRN", "33"},  {8, "ERR", "31"},  {12, "ERR", "31"},
  };
  for (const auto& [level, tag, colour] : cases) {
    auto plain = std::make_shared<BufferWriter>();
    auto coloured = std::make_shared<BufferWriter>();
    const auto lvl = static_cast<Level>(level);
    // A threshold of -100 lets every case's level through, and the zero time point leaves the time
    // out.
    Logger(NewHandler(plain, {.Level = Level(-100), .NoColor = true}), [] { return TimePoint{}; }).Log(lvl, "m");
    Logger(NewHandler(coloured, {.Level = Level(-100)}), [] { return TimePoint{}; }).Log(lvl, "m");
    EXPECT_EQ(plain->String(), std::string(tag) + " m\n") << level;
    EXPECT_EQ(coloured->String(), fmt::format("\x1b[{}m{}\x1b[0m \x1b[97mm\x1b[0m\n", colour, tag)) << level;
  }
}

TEST(Tint, LevelFourDropsInfo) {
  auto w = std::make_shared<BufferWriter>();
  Logger logger(NewHandler(w, defaultLoggerOptions(true, Level::Warn)), ninePmFortyOne);
  logger.Info("dropped");
  logger.Debug("dropped");
  logger.Warn("careful", "n", 2);
  logger.Error("broken");
  EXPECT_EQ(w->String(), "9:41PM WRN careful n=2\n9:41PM ERR broken\n");
}

TEST(Tint, GroupsAndAttributes) {
  auto w = std::make_shared<BufferWriter>();
  // The default Options keep Info as the threshold; the zero time point leaves every line without
  // a time.
  Logger logger(NewHandler(w, {.NoColor = true}), [] { return TimePoint{}; });
  logger.WithGroup("g").Info("grouped", "k", "v");
  logger.With("a", 1, "b", "two words").Info("with");
  logger.WithGroup("g").With("a", 1).WithGroup("h").Info("both", "k", 2);
  logger.Info("values", "d", std::chrono::milliseconds(1500), "err", base::NewError("no such file"),
              base::slog::Group("grp", "x", 1, "y", "z"), base::slog::Attr{}, "last", true);
  // The expected lines show the extra space before preformatted attributes, a duration written as
  // 1.5s, a group attribute in brackets and the two spaces that the empty Attr leaves.
  EXPECT_EQ(w->String(),
            "INF grouped g.k=v\n"
            "INF with  a=1 b=two words\n"
            "INF both  g.a=1 g.h.k=2\n"
            "INF values d=1.5s err=no such file grp=[x=1 y=z]  last=true\n");
}

TEST(Tint, ColouredAttributesAndTimeLayout) {
  auto w = std::make_shared<BufferWriter>();
  // Empty options mean the default layout with colour on, so the expected time is formatted with
  // kDefaultTimeFormat.
  Logger logger(NewHandler(w, {}), ninePmFortyOne);
  logger.WithGroup("g").With("a", 1).Info("m", "k", "v");
  EXPECT_EQ(w->String(),
            fmt::format("\x1b[38;5;245m{}\x1b[0m \x1b[32mINF\x1b[0m \x1b[97mm\x1b[0m  \x1b[36mg.a\x1b[0m=1 "
                        "\x1b[36mg.k\x1b[0m=v\n",
                        base::slog::FormatTime(ninePmFortyOne(), kDefaultTimeFormat)));
}

TEST(Tint, NoEscapeSequencesWhenNotATerminal) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // A pipe is not a terminal, so the options below get NoColor set.
  EXPECT_FALSE(base::slog::IsTerminal(fds[1]));
  auto w = std::make_shared<base::slog::FdWriter>(fds[1]);
  Logger logger(NewHandler(w, defaultLoggerOptions(!base::slog::IsTerminal(fds[1]))), ninePmFortyOne);
  logger.Warn("piped", "k", "v");
  ::close(fds[1]);
  std::string out;
  char buf[256];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  EXPECT_EQ(out, "9:41PM WRN piped k=v\n");
  EXPECT_EQ(out.find('\x1b'), std::string::npos);
}

TEST(Tint, PseudoTerminalIsATerminal) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  // Systems that cannot open a pseudo-terminal skip the test.
  if (master < 0) GTEST_SKIP() << "no pseudo-terminals here";
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  // The slave side is the end that a program sees as its terminal.
  const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  EXPECT_TRUE(base::slog::IsTerminal(slave));
  ::close(slave);
  ::close(master);
}

}  // namespace
}  // namespace tolvy::internal::tint
