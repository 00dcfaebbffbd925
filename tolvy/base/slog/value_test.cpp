/*
 * Checks the text and kinds of log values: level names, a Leveler following its shared LevelVar,
 * duration and float text matching Go, the kind and default text each AnyValue conversion yields,
 * the key/value argument rules and the throwing accessors.
 */
#include "tolvy/base/slog/value.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tolvy/base/sprintf.hpp"

namespace tolvy::base::slog {
namespace {

using namespace std::chrono_literals;

TEST(Level, String) {
  const std::pair<int, const char*> cases[] = {
      {-4, "DEBUG"}, {0, "INFO"}, {4, "WARN"}, {8, "ERROR"}, {2, "INFO+2"}, {-6, "DEBUG-2"},
      {-1, "DEBUG+3"}, {7, "WARN+3"}, {12, "ERROR+4"},
  };
  for (const auto& [level, text] : cases) EXPECT_EQ(LevelString(static_cast<Level>(level)), text) << level;
}

TEST(Level, LevelerFollowsItsVar) {
  EXPECT_EQ(Leveler().Get(), Level::Info);
  EXPECT_EQ(Leveler(Level::Warn).Get(), Level::Warn);
  auto var = std::make_shared<LevelVar>(Level::Debug);
  // The Leveler keeps the var rather than its current value, so the Set below is seen by the next
  // Get.
  Leveler l(var);
  EXPECT_EQ(l.Get(), Level::Debug);
  var->Set(Level::Error);
  EXPECT_EQ(l.Get(), Level::Error);
}

TEST(Value, DurationAsGoPrintsIt) {
  const std::pair<std::chrono::nanoseconds, const char*> cases[] = {
      {0ns, "0s"},
      {1ns, "1ns"},
      {1100ns, "1.1µs"},
      {2200us, "2.2ms"},
      {3300ms, "3.3s"},
      {90s, "1m30s"},
      {-4min - 5s, "-4m5s"},
      {4min + 5001ms, "4m5.001s"},
      {5h + 6min + 7001ms, "5h6m7.001s"},
      {8min + 1ns, "8m0.000000001s"},
      {2h, "2h0m0s"},
      {std::chrono::nanoseconds(std::numeric_limits<int64_t>::max()), "2562047h47m16.854775807s"},
      {std::chrono::nanoseconds(std::numeric_limits<int64_t>::min()), "-2562047h47m16.854775808s"},
  };
  for (const auto& [d, text] : cases) EXPECT_EQ(FormatDuration(d), text);
}

TEST(Value, FloatAsGoPrintsIt) {
  const std::pair<double, const char*> cases[] = {
      {1.5, "1.5"},   {0, "0"},           {1e6, "1e+06"},          {123456, "123456"},
      {1e-5, "1e-05"}, {0.0001, "0.0001"}, {INFINITY, "+Inf"},     {-INFINITY, "-Inf"},
      {NAN, "NaN"},   {-2.25, "-2.25"},   {1.0 / 3, "0.3333333333333333"},
  };
  for (const auto& [v, text] : cases) EXPECT_EQ(FormatFloat(v), text) << v;
}

TEST(Value, KindsAndTextForms) {
  struct Case {
    Value v;
    Kind kind;
    std::string text;
  };
  const Case cases[] = {
      {Value(), Kind::Any, "<nil>"},
      {AnyValue("text"), Kind::String, "text"},
      {AnyValue(std::string_view("view")), Kind::String, "view"},
      {AnyValue(-3), Kind::Int64, "-3"},
      {AnyValue(3u), Kind::Uint64, "3"},
      {AnyValue(std::numeric_limits<uint64_t>::max()), Kind::Uint64, "18446744073709551615"},
      {AnyValue(2.5f), Kind::Float64, "2.5"},
      {AnyValue(true), Kind::Bool, "true"},
      {AnyValue(1500ms), Kind::Duration, "1.5s"},
      {AnyValue(NewError("disk full")), Kind::Error, "disk full"},
      {AnyValue(Error()), Kind::Error, "<nil>"},
      {AnyValue(Level::Warn), Kind::String, "WARN"},
      {AnyValue(std::vector<int>{1, 2}), Kind::Any, "[1 2]"},
      {AnyValue(nlohmann::json{{"b", 1}, {"a", "x"}}), Kind::Any, "map[a:x b:1]"},
      {AnyValue(nullptr), Kind::Any, "<nil>"},
      {AnyValue(static_cast<const char*>(nullptr)), Kind::Any, "<nil>"},
      {GroupValue(ArgsToAttrs("a", 1, Group("h", "b", "x y"))), Kind::Group, "[a=1 h=[b=x y]]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.v.Kind(), c.kind) << c.text;
    EXPECT_EQ(c.v.String(), c.text);
  }
}

TEST(Value, ArgsToAttrsFollowsGoKeyValueRules) {
  // 3.5 is neither a key nor an Attr, and "dangling" is a key with no value after it, so both end
  // up under !BADKEY.
  const auto attrs = ArgsToAttrs("a", 1, Int("b", 2), 3.5, "c", "d", "dangling");
  std::vector<std::string> texts;
  for (const Attr& a : attrs) texts.push_back(a.String());
  EXPECT_EQ(texts, (std::vector<std::string>{"a=1", "b=2", "!BADKEY=3.5", "c=d", "!BADKEY=dangling"}));
}

TEST(Value, AccessorOfAnotherKindThrows) {
  EXPECT_THROW((void)AnyValue(1).Str(), std::bad_variant_access);
  EXPECT_EQ(AnyValue(1).Int64(), 1);
}

}  // namespace
}  // namespace tolvy::base::slog
