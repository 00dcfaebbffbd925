/*
 * Formats a time point as an HTTP date and parses the three accepted layouts back into one.
 * FormatTime floors the time to whole seconds, splits it into a civil date, weekday and time of
 * day, and prints them with the English name tables. ParseTime tries each layout in turn, each
 * with a fresh scanner, so a failed try leaves nothing behind. The fields then go to build, which
 * checks their ranges and turns them into a UTC time point. The weekday is consumed but never
 * compared with the date.
 */
#include "tolvy/base/http/timeformat.hpp"

#include <fmt/format.h>

#include <array>

#include "tolvy/base/sprintf.hpp"

namespace tolvy::base::http {
namespace {

using namespace std::chrono;

// Indexed by weekday::c_encoding, so Sunday is 0.
constexpr std::array<std::string_view, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 7> kLongDays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                       "Thursday", "Friday", "Saturday"};
// Indexed from 0; build adds 1 to get a chrono month.
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A cursor over the text; each step consumes a fixed piece or fails.
class scanner {
 public:
  explicit scanner(std::string_view s) : s_(s) {}
  bool done() const { return s_.empty(); }
  // On a mismatch nothing is consumed, so a caller can try another literal at the same spot.
  bool literal(std::string_view lit) {
    if (s_.substr(0, lit.size()) != lit) return false;
    s_.remove_prefix(lit.size());
    return true;
  }
  // Exactly width digits; with padded, a leading space may stand for a zero.
  bool number(int width, int& out, bool padded = false) {
    // On failure nothing is consumed, but out may hold partly read digits.
    if (s_.size() < static_cast<size_t>(width)) return false;
    out = 0;
    for (int i = 0; i < width; ++i) {
      const char c = s_[static_cast<size_t>(i)];
      // Only the first position may be a space: with width 2, " 7" reads as 7 and "7 " fails.
      if (padded && i == 0 && c == ' ') continue;
      if (c < '0' || c > '9') return false;
      out = out * 10 + (c - '0');
    }
    s_.remove_prefix(static_cast<size_t>(width));
    return true;
  }
  template <size_t N>
  bool oneOf(const std::array<std::string_view, N>& names, int& index) {
    for (size_t i = 0; i < N; ++i) {
      if (literal(names[i])) {
        index = static_cast<int>(i);
        return true;
      }
    }
    return false;
  }
  // Takes a run of at least three capital letters, such as "GMT" or "UTC"; "Z" fails. The name is
  // only consumed, and the time stays UTC.
  bool zone() {
    size_t n = 0;
    while (n < s_.size() && s_[n] >= 'A' && s_[n] <= 'Z') ++n;
    if (n < 3) return false;
    s_.remove_prefix(n);
    return true;
  }
  bool clock(int& h, int& m, int& sec) {
    return number(2, h) && literal(":") && number(2, m) && literal(":") && number(2, sec);
  }

 private:
  std::string_view s_;
};

Result<system_clock::time_point> build(int y, int mon, int d, int h, int m, int s) {
  const year_month_day date{year{y}, month{static_cast<unsigned>(mon + 1)}, day{static_cast<unsigned>(d)}};
  // Fields hold digits only, so only upper bounds need checks. date.ok() rejects 31 Feb and 29 Feb
  // 2023, and a second of 60 fails.
  if (!date.ok() || h > 23 || m > 59 || s > 59) return NewError("http: date out of range");
  return system_clock::time_point(sys_days(date) + hours(h) + minutes(m) + seconds(s));
}

}  // namespace

std::string FormatTime(system_clock::time_point t) {
  // floor rounds toward the past, so a time before the epoch still gets its own calendar day and a
  // time of day in [0, 24h).
  const auto secs = floor<seconds>(t);
  const auto dayPoint = floor<days>(secs);
  const year_month_day date(dayPoint);
  const hh_mm_ss clock(secs - dayPoint);
  const weekday wd(dayPoint);
  return fmt::format("{}, {:02} {} {:04} {:02}:{:02}:{:02} GMT", kDays[wd.c_encoding()],
                     static_cast<unsigned>(date.day()), kMonths[static_cast<unsigned>(date.month()) - 1],
                     static_cast<int>(date.year()), clock.hours().count(), clock.minutes().count(),
                     clock.seconds().count());
}

Result<system_clock::time_point> ParseTime(std::string_view text) {
  int wd = 0, d = 0, mon = 0, y = 0, h = 0, m = 0, s = 0;
  {
    scanner sc(text);
    if (sc.oneOf(kDays, wd) && sc.literal(", ") && sc.number(2, d) && sc.literal(" ") && sc.oneOf(kMonths, mon) &&
        sc.literal(" ") && sc.number(4, y) && sc.literal(" ") && sc.clock(h, m, s) && sc.literal(" GMT") &&
        sc.done()) {
      return build(y, mon, d, h, m, s);
    }
  }
  {
    scanner sc(text);
    if (sc.oneOf(kLongDays, wd) && sc.literal(", ") && sc.number(2, d) && sc.literal("-") &&
        sc.oneOf(kMonths, mon) && sc.literal("-") && sc.number(2, y) && sc.literal(" ") && sc.clock(h, m, s) &&
        sc.literal(" ") && sc.zone() && sc.done()) {
      // Two-digit years 69-99 are the 1900s, the rest the 2000s.
      return build(y >= 69 ? 1900 + y : 2000 + y, mon, d, h, m, s);
    }
  }
  {
    scanner sc(text);
    // asctime pads a one-digit day with a space, so "Jan  2" becomes literal " " followed by
    // number(" 2", padded).
    if (sc.oneOf(kDays, wd) && sc.literal(" ") && sc.oneOf(kMonths, mon) && sc.literal(" ") &&
        sc.number(2, d, true) && sc.literal(" ") && sc.clock(h, m, s) && sc.literal(" ") && sc.number(4, y) &&
        sc.done()) {
      return build(y, mon, d, h, m, s);
    }
  }
  return Errorf("http: cannot parse time %q", text);
}

}  // namespace tolvy::base::http
