/*
 * Formats a system_clock time point in local time by Go-style reference layouts. AppendTime breaks
 * the time into calendar fields once with localtime_r and then loops: nextChunk splits the
 * remaining layout into literal text, one recognised element and the rest. The text is copied, the
 * element is rendered from the fields (through appendInt, appendZone or appendFraction), and the
 * loop goes on with the rest until no element is left. FormatTime only wraps AppendTime in a new
 * string.
 */
#include "tolvy/base/slog/timeformat.hpp"

#include <array>
#include <ctime>

namespace tolvy::base::slog {
namespace {

enum class Std {
  None, LongMonth, Month, NumMonth, ZeroMonth, LongWeekDay, WeekDay, Day, UnderDay, ZeroDay,
  UnderYearDay, ZeroYearDay, Hour, Hour12, ZeroHour12, Minute, ZeroMinute, Second, ZeroSecond,
  LongYear, Year, PM, Pm, TZ, ISO8601TZ, ISO8601SecondsTZ, ISO8601ShortTZ, ISO8601ColonTZ,
  ISO8601ColonSecondsTZ, NumTZ, NumSecondsTZ, NumShortTZ, NumColonTZ, NumColonSecondsTZ, Frac0, Frac9,
};

// One split of a layout: prefix is copied as it is, std names the element (None when there is
// none), and suffix is what is left to scan. fracDigits and fracSep are filled only for Frac0 and
// Frac9.
struct Chunk {
  std::string_view prefix;
  Std std = Std::None;
  size_t fracDigits = 0;
  char fracSep = '.';
  std::string_view suffix;
};

bool startsLower(std::string_view s) { return !s.empty() && s[0] >= 'a' && s[0] <= 'z'; }
bool digitAt(std::string_view s, size_t i) { return i < s.size() && s[i] >= '0' && s[i] <= '9'; }

// The first layout element of layout, as Go's time package finds it.
Chunk nextChunk(std::string_view layout) {
  struct Token {
    std::string_view text;
    Std std;
  };
  // Order matters: each longer token comes before the shorter tokens it begins with, so "-07:00"
  // is not taken as "-07" followed by the text ":00".
  static constexpr std::array kZoneTokens{
      Token{"-070000", Std::NumSecondsTZ}, Token{"-07:00:00", Std::NumColonSecondsTZ},
      Token{"-0700", Std::NumTZ},          Token{"-07:00", Std::NumColonTZ},
      Token{"-07", Std::NumShortTZ},       Token{"Z070000", Std::ISO8601SecondsTZ},
      Token{"Z07:00:00", Std::ISO8601ColonSecondsTZ}, Token{"Z0700", Std::ISO8601TZ},
      Token{"Z07:00", Std::ISO8601ColonTZ}, Token{"Z07", Std::ISO8601ShortTZ},
  };
  // Indexed by the second digit minus '1': "01" is the zero-padded month, "02" the day, "03" the
  // 12-hour clock, "04" the minute, "05" the second and "06" the two-digit year.
  static constexpr std::array kZeroTokens{Std::ZeroMonth, Std::ZeroDay,    Std::ZeroHour12,
                                          Std::ZeroMinute, Std::ZeroSecond, Std::Year};
  for (size_t i = 0; i < layout.size(); ++i) {
    const std::string_view rest = layout.substr(i);
    auto at = [&](Std s, size_t len) { return Chunk{layout.substr(0, i), s, 0, '.', layout.substr(i + len)}; };
    switch (layout[i]) {
      case 'J':
        if (rest.starts_with("January")) return at(Std::LongMonth, 7);
        // "Jan" counts only when no lowercase letter follows, so "Janitor" stays text; "Mon" below
        // follows the same rule.
        if (rest.starts_with("Jan") && !startsLower(rest.substr(3))) return at(Std::Month, 3);
        break;
      case 'M':
        if (rest.starts_with("Monday")) return at(Std::LongWeekDay, 6);
        if (rest.starts_with("Mon") && !startsLower(rest.substr(3))) return at(Std::WeekDay, 3);
        if (rest.starts_with("MST")) return at(Std::TZ, 3);
        break;
      case '0':
        // "00" and "07" to "09" fall through; "002" is checked only after this, since "00" never
        // has a second digit from 1 to 6.
        if (rest.size() >= 2 && rest[1] >= '1' && rest[1] <= '6') return at(kZeroTokens[rest[1] - '1'], 2);
        if (rest.starts_with("002")) return at(Std::ZeroYearDay, 3);
        break;
      case '1':
        // Every '1' to '5' that reaches this switch is an element, so any such digit in a layout
        // is replaced by a field.
        return rest.starts_with("15") ? at(Std::Hour, 2) : at(Std::NumMonth, 1);
      case '2':
        return rest.starts_with("2006") ? at(Std::LongYear, 4) : at(Std::Day, 1);
      case '_':
        // The underscore stays in the prefix as text, so "_2006" prints an underscore followed by
        // the four-digit year rather than a padded day.
        if (rest.starts_with("_2006")) return Chunk{layout.substr(0, i + 1), Std::LongYear, 0, '.', rest.substr(5)};
        if (rest.starts_with("_2")) return at(Std::UnderDay, 2);
        if (rest.starts_with("__2")) return at(Std::UnderYearDay, 3);
        break;
      case '3': return at(Std::Hour12, 1);
      case '4': return at(Std::Minute, 1);
      case '5': return at(Std::Second, 1);
      case 'P':
        if (rest.starts_with("PM")) return at(Std::PM, 2);
        break;
      case 'p':
        if (rest.starts_with("pm")) return at(Std::Pm, 2);
        break;
      case '-':
      case 'Z':
        for (const Token& t : kZoneTokens) {
          if (rest.starts_with(t.text)) return at(t.std, t.text.size());
        }
        break;
      case '.':
      case ',':
        // A run of 0s or 9s after '.' or ',' is a fraction only if no other digit follows it:
        // ".000" gives Frac0 with three digits, while ".0001" stays text up to the '1'.
        if (rest.size() >= 2 && (rest[1] == '0' || rest[1] == '9')) {
          const char ch = rest[1];
          size_t j = 1;
          while (j < rest.size() && rest[j] == ch) ++j;
          if (!digitAt(rest, j)) {
            return Chunk{layout.substr(0, i), ch == '0' ? Std::Frac0 : Std::Frac9, j - 1, rest[0], rest.substr(j)};
          }
        }
        break;
      default:
        break;
    }
  }
  return Chunk{layout, Std::None, 0, '.', {}};
}

// The sign comes before the padding, and a width of 0 pads nothing. For example, 7 at width 2
// gives "07", and with pad ' ' it gives " 7".
void appendInt(std::string& out, long v, int width, char pad = '0') {
  if (v < 0) {
    out += '-';
    v = -v;
  }
  std::string digits = std::to_string(v);
  if (static_cast<int>(digits.size()) < width) out.append(static_cast<size_t>(width) - digits.size(), pad);
  out += digits;
}

constexpr std::array<const char*, 12> kMonths{"January", "February", "March",     "April",   "May",      "June",
                                              "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<const char*, 7> kDays{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                           "Thursday", "Friday", "Saturday"};

// The offset is in seconds east of UTC. For example, 19800 gives hours 19800 / 3600 = 5 and
// minutes 19800 / 60 % 60 = 30, so "+0530" or "+05:30". The ISO forms print 'Z' instead of a zero
// offset.
void appendZone(std::string& out, long offset, Std std) {
  const bool iso = std == Std::ISO8601TZ || std == Std::ISO8601SecondsTZ || std == Std::ISO8601ShortTZ ||
                   std == Std::ISO8601ColonTZ || std == Std::ISO8601ColonSecondsTZ;
  if (iso && offset == 0) {
    out += 'Z';
    return;
  }
  out += offset < 0 ? '-' : '+';
  const long abs = offset < 0 ? -offset : offset;
  const bool colon = std == Std::ISO8601ColonTZ || std == Std::ISO8601ColonSecondsTZ || std == Std::NumColonTZ ||
                     std == Std::NumColonSecondsTZ;
  appendInt(out, abs / 3600, 2);
  if (std == Std::ISO8601ShortTZ || std == Std::NumShortTZ) return;
  if (colon) out += ':';
  appendInt(out, abs / 60 % 60, 2);
  if (std == Std::ISO8601SecondsTZ || std == Std::ISO8601ColonSecondsTZ || std == Std::NumSecondsTZ ||
      std == Std::NumColonSecondsTZ) {
    if (colon) out += ':';
    appendInt(out, abs % 60, 2);
  }
}

// Pads nanos to nine digits and keeps only the leading fracDigits, so the value is cut off, never
// rounded. For example, 123456789 with ".000" gives ".123". Frac9 drops trailing zeros, and the
// separator too when no digit is left; Frac0 past nine digits is padded with zeros.
void appendFraction(std::string& out, long nanos, const Chunk& c) {
  std::string digits = std::to_string(nanos);
  digits.insert(0, 9 - digits.size(), '0');
  digits.resize(std::min<size_t>(c.fracDigits, 9));
  if (c.std == Std::Frac9) {
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    if (digits.empty()) return;
  } else if (c.fracDigits > 9) {
    digits.append(c.fracDigits - 9, '0');
  }
  out += c.fracSep;
  out += digits;
}

}  // namespace

void AppendTime(std::string& out, std::chrono::system_clock::time_point t, std::string_view layout) {
  using namespace std::chrono;
  // floor keeps the nanoseconds non-negative before the epoch: one millisecond before it gives a
  // second of -1 and 999000000 nanoseconds.
  const auto secs = floor<seconds>(t);
  const long nanos = static_cast<long>(duration_cast<nanoseconds>(t - secs).count());
  const std::time_t tt = static_cast<std::time_t>(secs.time_since_epoch().count());
  std::tm tm{};
  localtime_r(&tt, &tm);
  const long year = tm.tm_year + 1900L;
  while (!layout.empty()) {
    const Chunk c = nextChunk(layout);
    // The prefix is written before the None check, so text after the last element is kept.
    out.append(c.prefix);
    if (c.std == Std::None) break;
    layout = c.suffix;
    switch (c.std) {
      case Std::LongMonth: out += kMonths[static_cast<size_t>(tm.tm_mon)]; break;
      case Std::Month: out.append(kMonths[static_cast<size_t>(tm.tm_mon)], 3); break;
      case Std::NumMonth: appendInt(out, tm.tm_mon + 1, 0); break;
      case Std::ZeroMonth: appendInt(out, tm.tm_mon + 1, 2); break;
      case Std::LongWeekDay: out += kDays[static_cast<size_t>(tm.tm_wday)]; break;
      case Std::WeekDay: out.append(kDays[static_cast<size_t>(tm.tm_wday)], 3); break;
      case Std::Day: appendInt(out, tm.tm_mday, 0); break;
      case Std::UnderDay: appendInt(out, tm.tm_mday, 2, ' '); break;
      case Std::ZeroDay: appendInt(out, tm.tm_mday, 2); break;
      case Std::UnderYearDay: appendInt(out, tm.tm_yday + 1, 3, ' '); break;
      case Std::ZeroYearDay: appendInt(out, tm.tm_yday + 1, 3); break;
      case Std::Hour: appendInt(out, tm.tm_hour, 2); break;
      case Std::Hour12: appendInt(out, tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12, 0); break;
      case Std::ZeroHour12: appendInt(out, tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12, 2); break;
      case Std::Minute: appendInt(out, tm.tm_min, 0); break;
      case Std::ZeroMinute: appendInt(out, tm.tm_min, 2); break;
      case Std::Second: appendInt(out, tm.tm_sec, 0); break;
      case Std::ZeroSecond: appendInt(out, tm.tm_sec, 2); break;
      case Std::LongYear: appendInt(out, year, 4); break;
      // Only the last two digits, without a sign even for negative years.
      case Std::Year: appendInt(out, year % 100 < 0 ? -(year % 100) : year % 100, 2); break;
      case Std::PM: out += tm.tm_hour >= 12 ? "PM" : "AM"; break;
      case Std::Pm: out += tm.tm_hour >= 12 ? "pm" : "am"; break;
      case Std::TZ:
        // Uses the zone abbreviation when the C library gives one; otherwise it falls back to the
        // numeric -0700 form.
        if (tm.tm_zone != nullptr && tm.tm_zone[0] != '\0') {
          out += tm.tm_zone;
        } else {
          appendZone(out, tm.tm_gmtoff, Std::NumTZ);
        }
        break;
      case Std::Frac0:
      case Std::Frac9: appendFraction(out, nanos, c); break;
      default: appendZone(out, tm.tm_gmtoff, c.std); break;
    }
  }
}

std::string FormatTime(std::chrono::system_clock::time_point t, std::string_view layout) {
  std::string out;
  AppendTime(out, t, layout);
  return out;
}

}  // namespace tolvy::base::slog
