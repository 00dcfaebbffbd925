/*
 * Checks FormatTime against Go reference layouts in a fixed local zone set by the fixture, so the
 * expected strings do not depend on the host. The cases cover every kind of element, text that
 * only looks like an element, 12-hour edge hours, fraction truncation and trimming, and the 'Z'
 * form for a zero offset.
 */
#include "tolvy/base/slog/timeformat.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace tolvy::base::slog {
namespace {

// Local time of the given wall-clock fields, plus nanoseconds.
std::chrono::system_clock::time_point localTime(int year, int mon, int day, int hour, int min, int sec, long nanos = 0) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = mon - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = min;
  tm.tm_sec = sec;
  // -1 lets mktime decide whether daylight saving applies, since the fields are read in the
  // current TZ.
  tm.tm_isdst = -1;
  const auto secs = std::chrono::system_clock::from_time_t(std::mktime(&tm));
  return secs + std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::nanoseconds(nanos));
}

class TimeFormat : public ::testing::Test {
 protected:
  // A zone five and a half hours east of UTC, without daylight saving time, named XYZ.
  void SetUp() override {
    ::setenv("TZ", "XYZ-5:30", 1);
    ::tzset();
  }
  void TearDown() override {
    ::unsetenv("TZ");
    ::tzset();
  }
};

TEST_F(TimeFormat, Layouts) {
  // A Thursday in a leap year, so "002" prints 31 + 29 + 7 = 067 and "03" turns hour 21 into 09.
  const auto t = localTime(2024, 3, 7, 21, 41, 5, 123456789);
  const std::pair<const char*, const char*> cases[] = {
      {"3:04PM", "9:41PM"},
      {"Jan _2 15:04:05.000", "Mar  7 21:41:05.123"},
      {"2006-01-02T15:04:05.000Z07:00", "2024-03-07T21:41:05.123+05:30"},
      {"2006-01-02 15:04:05.999999999 -0700 MST", "2024-03-07 21:41:05.123456789 +0530 XYZ"},
      {"Monday, January 2 06 03:4:5 pm", "Thursday, March 7 24 09:41:5 pm"},
      {"Mon Jan 02 002 -07 Z07:00:00 ,000000", "Thu Mar 07 067 +05 +05:30:00 ,123456"},
      {"Janitor Monsoon", "Janitor Monsoon"},  // words that merely start like a month or a day stay text
      {"15:04:05.000000000000", "21:41:05.123456789000"},
      {"no layout", "no layout"},
  };
  for (const auto& [layout, text] : cases) EXPECT_EQ(FormatTime(t, layout), text) << layout;
}

TEST_F(TimeFormat, TwelveHourClockAndTrimmedFractions) {
  // Hours 0 and 12 both print as 12, with AM and PM telling them apart.
  EXPECT_EQ(FormatTime(localTime(2024, 1, 1, 0, 5, 0), "3:04PM"), "12:05AM");
  EXPECT_EQ(FormatTime(localTime(2024, 1, 1, 12, 0, 0), "3:04PM"), "12:00PM");
  EXPECT_EQ(FormatTime(localTime(2024, 1, 1, 9, 7, 0), "3:04PM"), "9:07AM");
  EXPECT_EQ(FormatTime(localTime(2024, 1, 1, 9, 7, 0, 500000000), "05.999"), "00.5");
  // With no fraction left, ".999" drops its separator as well.
  EXPECT_EQ(FormatTime(localTime(2024, 1, 1, 9, 7, 0), "05.999"), "00");
  EXPECT_EQ(FormatTime(localTime(2024, 1, 1, 9, 7, 0, 999999999), "05.000"), "00.999");  // truncated
}

TEST_F(TimeFormat, UtcPrintsZ) {
  ::setenv("TZ", "UTC0", 1);
  ::tzset();
  EXPECT_EQ(FormatTime(std::chrono::system_clock::from_time_t(0), kLayoutRFC3339Millis),
            "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(FormatTime(std::chrono::system_clock::from_time_t(0) - std::chrono::milliseconds(1),
                       kLayoutRFC3339Millis),
            "1969-12-31T23:59:59.999Z");
}

}  // namespace
}  // namespace tolvy::base::slog
