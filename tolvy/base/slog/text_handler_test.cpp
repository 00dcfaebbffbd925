/*
 * Tests the text handler end to end: each test logs through a Logger over NewTextHandler into a
 * BufferWriter and compares the buffer with exact expected lines. A clock returning the zero time
 * point makes the handler leave out the time= field, and the fixture pins TZ so that fixedNow
 * prints a known offset.
 */
#include "tolvy/base/slog/text_handler.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "tolvy/base/slog/logger.hpp"

namespace tolvy::base::slog {
namespace {

using namespace std::chrono_literals;

TimePoint noTime() { return {}; }

TEST(TextHandler, QuotingFollowsGo) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"", R"("")"},
      {"a b", R"("a b")"},
      {"a=b", R"("a=b")"},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(C:\dir)", R"(C:\dir)"},  // a backslash alone does not quote
      {"line\nbreak", R"("line\nbreak")"},
      {"tab\t", R"("tab\t")"},
      {"grüße", "grüße"},
      {"no\u00a0break", R"("no\u00a0break")"},  // non-ASCII space
      {"\xff", R"("\xff")"},                      // invalid UTF-8
      {"\u2028", R"("\u2028")"},
      {"{json:[1,2]}", "{json:[1,2]}"},
  };
  for (const auto& [in, out] : cases) {
    auto w = std::make_shared<BufferWriter>();
    // The same string serves as message, key and value, so one expected form is checked in all
    // three positions.
    Logger(NewTextHandler(w), noTime).Info(in, in, in);
    const std::string quoted = out;
    EXPECT_EQ(w->String(), "level=INFO msg=" + quoted + " " + quoted + "=" + quoted + "\n") << in;
  }
}

class TextHandlerLine : public ::testing::Test {
 protected:
  // EST5 is a fixed zone five hours behind UTC with no daylight saving, so times end in -05:00 on
  // any host.
  void SetUp() override {
    ::setenv("TZ", "EST5", 1);
    ::tzset();
  }
  // Restores the host zone so that later tests do not inherit EST5.
  void TearDown() override {
    ::unsetenv("TZ");
    ::tzset();
  }
  std::shared_ptr<BufferWriter> w = std::make_shared<BufferWriter>();
};

// 2022-11-08T15:28:26.000-05:00, as in the format's documentation.
TimePoint fixedNow() { return std::chrono::system_clock::from_time_t(1667939306); }

TEST_F(TextHandlerLine, DocumentedFormat) {
  Logger logger(NewTextHandler(w), fixedNow);
  logger.Info("hello", "count", 3);
  EXPECT_EQ(w->String(), "time=2022-11-08T15:28:26.000-05:00 level=INFO msg=hello count=3\n");
}

TEST_F(TextHandlerLine, ValueKinds) {
  Logger logger(NewTextHandler(w), noTime);
  // The added 7ms shows that time values keep their milliseconds, and the error text holds a
  // space, so it is quoted.
  logger.Warn("kinds", "d", 1500ms, "f", 0.25, "b", false, "u", 7u, "t", fixedNow() + 7ms, "err",
              NewError("no such file"), "j", nlohmann::json{{"k", 1}}, "nil", nullptr);
  EXPECT_EQ(w->String(),
            "level=WARN msg=kinds d=1.5s f=0.25 b=false u=7 t=2022-11-08T15:28:26.007-05:00 "
            "err=\"no such file\" j=map[k:1] nil=<nil>\n");
}

TEST_F(TextHandlerLine, GroupsBecomeDottedKeys) {
  Logger logger(NewTextHandler(w), noTime);
  // The first group prefixes id because With comes after it, while "user" applies only to the
  // record's own attributes. Group("empty") and the empty Attr print nothing, and a group with an
  // empty key inlines its members under the current prefix.
  logger.WithGroup("req").With("id", 7).WithGroup("user").Info(
      "grouped", "name", "ann", Group("addr", "city", "Oslo", Group("geo", "lat", 59.9)), Group("empty"),
      Group("", "inline", true), Attr{});
  EXPECT_EQ(w->String(),
            "level=INFO msg=grouped req.id=7 req.user.name=ann req.user.addr.city=Oslo "
            "req.user.addr.geo.lat=59.9 req.user.inline=true\n");
}

TEST_F(TextHandlerLine, GroupedKeysAreQuotedWhole) {
  // Quoting is decided on the finished dotted key, so a space in the group name quotes the whole
  // key.
  Logger(NewTextHandler(w), noTime).WithGroup("a b").Info("m", "k", 1);
  EXPECT_EQ(w->String(), "level=INFO msg=m \"a b.k\"=1\n");
}

TEST_F(TextHandlerLine, LevelThreshold) {
  auto var = std::make_shared<LevelVar>(Level::Warn);
  // The handler reads the shared LevelVar for each record, so the Set below affects later calls.
  // Level 10 has no name and prints as ERROR+2.
  Logger logger(NewTextHandler(w, {.Level = var}), noTime);
  logger.Info("dropped");
  logger.Warn("kept");
  logger.Log(static_cast<Level>(10), "custom");
  var->Set(Level::Debug);
  logger.Debug("now kept");
  EXPECT_EQ(w->String(), "level=WARN msg=kept\nlevel=ERROR+2 msg=custom\nlevel=DEBUG msg=\"now kept\"\n");
}

TEST(DiscardHandler, HandlesNothing) {
  auto h = std::make_shared<DiscardHandler>();
  for (int l : {-8, -4, 0, 4, 8, 100}) EXPECT_FALSE(h->Enabled(static_cast<Level>(l)));
  EXPECT_FALSE(h->WithGroup("g")->WithAttrs({Int("a", 1)})->Enabled(Level::Error));
}

}  // namespace
}  // namespace tolvy::base::slog
