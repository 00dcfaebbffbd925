/*
 * Implements Go-style printf. Format scans the format text and parses flags, width, precision and
 * verb after each '%'. It then passes the next type-erased Arg to that argument's format function,
 * which dispatches to one of the Format* functions. Each of these builds a body and hands it to
 * Pad or padNumber for width. Missing, surplus or mismatched arguments become "%!" diagnostics,
 * and Errors at %w are collected for Errorf.
 */
#include "tolvy/base/sprintf.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "tolvy/base/quote.hpp"
#include "tolvy/base/utf8.hpp"

namespace tolvy::base::printf_detail {

// Width counts runes, not bytes: "é" at width 3 gets two fill characters. A width of -1 means none
// was given.
void Pad(std::string& out, const Verb& v, std::string_view body) {
  const size_t runes = utf8::RuneCount(body);
  if (v.width < 0 || runes >= static_cast<size_t>(v.width)) {
    out.append(body);
    return;
  }
  const size_t fill = static_cast<size_t>(v.width) - runes;
  if (v.minus) {
    out.append(body);
    out.append(fill, ' ');
  } else {
    out.append(fill, v.zero ? '0' : ' ');
    out.append(body);
  }
}

namespace {

// Pads a number: zero padding goes between the sign and the digits.
void padNumber(std::string& out, const Verb& v, std::string_view body) {
  // Zero padding applies only with the zero flag, no minus flag, and a width wider than the body;
  // every other case pads with spaces. Here the width is compared with bytes.
  if (!v.zero || v.minus || v.width < 0 || body.size() >= static_cast<size_t>(v.width)) {
    Verb spaces = v;
    spaces.zero = false;
    Pad(out, spaces, body);
    return;
  }
  // The sign stays in front of the zeros: "-42" at width 6 becomes "-" + "000" + "42".
  size_t sign = (!body.empty() && (body[0] == '-' || body[0] == '+' || body[0] == ' ')) ? 1 : 0;
  out.append(body.substr(0, sign));
  out.append(static_cast<size_t>(v.width) - body.size(), '0');
  out.append(body.substr(sign));
}

// Produces Go's mismatch text, for example "%!z(string=hi)".
void badVerb(std::string& out, const Verb& v, const char* type, std::string_view rendered) {
  out += "%!";
  out += v.verb;
  out += '(';
  out += type;
  out += '=';
  out.append(rendered);
  out += ')';
}

std::string hexBytes(std::string_view s, bool upper, bool spaced) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // With the space flag, bytes are separated: "ab" gives "61 62".
    if (spaced && i) out += ' ';
    const auto b = static_cast<unsigned char>(s[i]);
    out += upper ? fmt::format("{:02X}", b) : fmt::format("{:02x}", b);
  }
  return out;
}

// A minus sign always wins; otherwise the plus flag is checked before the space flag.
std::string withSign(const Verb& v, bool negative, std::string digits) {
  if (negative) return "-" + digits;
  if (v.plus) return "+" + digits;
  if (v.space) return " " + digits;
  return digits;
}

// Shortest decimal digits and decimal-point position of a finite, non-negative double.
struct Digits {
  std::string d;  // significant digits, no leading zeros ("0" for zero)
  int dp;         // position of the decimal point relative to the digits
};

// to_chars in scientific form yields the shortest round-tripping digits. For 1234.5 it gives
// "1.2345e+03", so d is "12345" and dp is 3+1=4. Zero is special-cased to {"0",1}.
Digits shortestDigits(double x) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  std::string_view s(buf, static_cast<size_t>(res.ptr - buf));
  auto e = s.find('e');
  std::string mant(s.substr(0, e));
  int exp = std::atoi(std::string(s.substr(e + 1)).c_str());
  mant.erase(std::remove(mant.begin(), mant.end(), '.'), mant.end());
  if (x == 0) return {"0", 1};
  return {mant, exp + 1};
}

// The exponent is always at least two digits, so -5 gives "e-05".
std::string expText(int exp) {
  std::string s = exp < 0 ? "e-" : "e+";
  int a = exp < 0 ? -exp : exp;
  if (a < 10) s += '0';
  s += std::to_string(a);
  return s;
}

// %e / %f / %g of a finite non-negative value; precision -1 means shortest.
std::string formatFloatBody(double x, char verb, int prec) {
  if (verb == 'f' || verb == 'F') {
    return fmt::format("{:.{}f}", x, prec < 0 ? 6 : prec);
  }
  if (verb == 'e' || verb == 'E') {
    std::string s = fmt::format("{:.{}e}", x, prec < 0 ? 6 : prec);
    // {fmt} already prints at least two exponent digits.
    if (verb == 'E') std::transform(s.begin(), s.end(), s.begin(), [](char c) { return c == 'e' ? 'E' : c; });
    return s;
  }
  // 'g': shortest digits unless a precision is given.
  Digits dg;
  bool shortest = prec < 0;
  if (shortest) {
    dg = shortestDigits(x);
  } else {
    // For %g, a precision of 0 is taken as one significant digit.
    if (prec == 0) prec = 1;
    // Printing prec-1 decimals in %e form gives prec significant digits, and trailing zeros are
    // then stripped. For 1234.5 at precision 3, "1.23e+03" gives d "123" and dp 4.
    std::string s = fmt::format("{:.{}e}", x, prec - 1);
    auto e = s.find('e');
    std::string mant = s.substr(0, e);
    mant.erase(std::remove(mant.begin(), mant.end(), '.'), mant.end());
    while (mant.size() > 1 && mant.back() == '0') mant.pop_back();
    dg = {mant, std::atoi(s.c_str() + e + 1) + 1};
    if (x == 0) dg = {"0", 1};
  }
  int nd = static_cast<int>(dg.d.size());
  int eprec = shortest ? 6 : prec;
  // Lowers the exponent threshold to the digit count when digits run out before the precision and
  // the point is not past them. For 0.5 at %.3g, d "5" and dp 0 give eprec 1 and "0.5".
  if (!shortest && eprec > nd && nd >= dg.dp) eprec = nd;
  int exp = dg.dp - 1;
  std::string out;
  // The exponent form is used for very small or large exponents. Shortest 0.00001 has dp -4, so
  // exp -5 gives "1e-05". Shortest 1234567.0 has exp 6, which reaches 6 and gives "1.234567e+06".
  if (exp < -4 || exp >= eprec) {
    out += dg.d[0];
    if (nd > 1) {
      out += '.';
      out.append(dg.d, 1);
    }
    out += expText(exp);
    if (verb == 'G') std::transform(out.begin(), out.end(), out.begin(), [](char c) { return c == 'e' ? 'E' : c; });
    return out;
  }
  // The three fixed cases are leading zeros (0.0001 → "0." + "000" + "1"), trailing zeros (d "1",
  // dp 3 → "100"), and a point inside the digits.
  if (dg.dp <= 0) {
    out = "0.";
    out.append(static_cast<size_t>(-dg.dp), '0');
    out += dg.d;
  } else if (dg.dp >= nd) {
    out = dg.d;
    out.append(static_cast<size_t>(dg.dp - nd), '0');
  } else {
    out = dg.d.substr(0, static_cast<size_t>(dg.dp)) + "." + dg.d.substr(static_cast<size_t>(dg.dp));
  }
  return out;
}

}  // namespace

void FormatString(std::string& out, const Verb& v, std::string_view s) {
  switch (v.verb) {
    case 'v':
    case 's': {
      // Precision truncates to that many runes, not bytes, so a multibyte character is never
      // split.
      if (v.precision >= 0) {
        size_t i = 0;
        for (int n = 0; n < v.precision && i < s.size(); ++n) i += utf8::DecodeRune(s, i).size;
        s = s.substr(0, i);
      }
      Verb plain = v;
      // The zero flag is dropped, so strings pad only with spaces.
      plain.zero = false;
      Pad(out, plain, s);
      return;
    }
    case 'q':
      Pad(out, v, GoQuote(s));
      return;
    case 'x':
    case 'X':
      Pad(out, v, hexBytes(s, v.verb == 'X', v.space));
      return;
    default:
      badVerb(out, v, "string", s);
  }
}

void FormatBool(std::string& out, const Verb& v, bool b) {
  if (v.verb == 'v' || v.verb == 't') {
    Pad(out, v, b ? "true" : "false");
    return;
  }
  badVerb(out, v, "bool", b ? "true" : "false");
}

namespace {

// An integer of magnitude mag for the verbs d, x, X, o, O and b: the digits extended with zeros to the
// precision, then the base prefix and the sign, then the width. False for any other verb.
bool formatInteger(std::string& out, const Verb& v, bool negative, unsigned long long mag) {
  std::string prefix, digits;
  switch (v.verb) {
    case 'v':
    case 'd': digits = std::to_string(mag); break;
    case 'x': prefix = v.sharp ? "0x" : "", digits = fmt::format("{:x}", mag); break;
    case 'X': prefix = v.sharp ? "0X" : "", digits = fmt::format("{:X}", mag); break;
    case 'o': prefix = v.sharp ? "0" : "", digits = fmt::format("{:o}", mag); break;
    case 'O': prefix = "0o", digits = fmt::format("{:o}", mag); break;
    case 'b': digits = fmt::format("{:b}", mag); break;
    default: return false;
  }
  // Precision left-pads the digits before the prefix is added: %#.4x of 255 gives "0x00ff".
  if (v.precision > 0 && digits.size() < static_cast<size_t>(v.precision)) {
    digits.insert(0, static_cast<size_t>(v.precision) - digits.size(), '0');
  }
  const bool decimal = v.verb == 'v' || v.verb == 'd';
  // Signs and the plus and space flags apply to decimal verbs or negative values only, so %+x of 5
  // prints "5" and -255 with %x prints "-ff".
  padNumber(out, v, negative || decimal ? withSign(v, negative, prefix + digits) : prefix + digits);
  return true;
}

}  // namespace

void FormatUnsigned(std::string& out, const Verb& v, unsigned long long n) {
  switch (v.verb) {
    case 'c': {
      std::string s;
      utf8::AppendRune(s, n > utf8::kMaxRune ? utf8::kRuneError : static_cast<char32_t>(n));
      Pad(out, v, s);
      return;
    }
    case 'q':
      Pad(out, v, GoQuoteRune(n > utf8::kMaxRune ? utf8::kRuneError : static_cast<char32_t>(n)));
      return;
    case 'U':
      // At least four hex digits, more with a larger precision: 0x41 gives "U+0041".
      padNumber(out, v, fmt::format("U+{:0{}X}", n, std::max(v.precision, 4)));
      return;
    case 'e': case 'E': case 'f': case 'F': case 'g': case 'G':
      FormatFloat(out, v, static_cast<double>(n));
      return;
    default:
      if (!formatInteger(out, v, false, n)) badVerb(out, v, "uint", std::to_string(n));
  }
}

void FormatSigned(std::string& out, const Verb& v, long long n) {
  // These verbs take the value's bit pattern as unsigned instead of a sign and magnitude.
  if (n >= 0 || v.verb == 'c' || v.verb == 'q' || v.verb == 'U') {
    FormatUnsigned(out, v, static_cast<unsigned long long>(n));
    return;
  }
  if (std::strchr("eEfFgG", v.verb) != nullptr) {
    FormatFloat(out, v, static_cast<double>(n));
    return;
  }
  // Subtracting in unsigned arithmetic gives the magnitude even for the most negative long long,
  // whose negation as a signed value would overflow.
  if (!formatInteger(out, v, true, 0ULL - static_cast<unsigned long long>(n))) {
    badVerb(out, v, "int", std::to_string(n));
  }
}

void FormatFloat(std::string& out, const Verb& v, double d) {
  // %v of a float is shortest %g.
  char verb = v.verb == 'v' ? 'g' : v.verb;
  if (std::strchr("eEfFgG", verb) == nullptr) {
    badVerb(out, v, "float64", formatFloatBody(std::fabs(d), 'g', -1));
    return;
  }
  std::string body;
  // NaN never takes a sign. Infinities and NaN pad with spaces even with the zero flag, since
  // zeros before "Inf" would read as a number.
  if (std::isnan(d)) {
    body = "NaN";
  } else if (std::isinf(d)) {
    body = withSign(v, d < 0, "Inf");
  } else {
    body = withSign(v, std::signbit(d), formatFloatBody(std::fabs(d), verb, v.precision));
  }
  if (!std::isfinite(d)) {
    Verb spaces = v;
    spaces.zero = false;
    Pad(out, spaces, body);
    return;
  }
  padNumber(out, v, body);
}

void FormatPointer(std::string& out, const Verb& v, const void* p) {
  if (v.verb != 'p' && v.verb != 'v') {
    badVerb(out, v, "pointer", fmt::format("{}", p));
    return;
  }
  // A null pointer prints as "<nil>" under %v and as "0x0" under %p.
  Pad(out, v, p ? fmt::format("0x{:x}", reinterpret_cast<uintptr_t>(p)) : (v.verb == 'v' ? "<nil>" : "0x0"));
}

void FormatError(std::string& out, const Verb& v, const Error& e) {
  // %v, %s and %w all print the error's message as a string, keeping precision and width.
  if (v.verb == 'v' || v.verb == 's' || v.verb == 'w') {
    Verb s = v;
    s.verb = 's';
    FormatString(out, s, e.Message());
    return;
  }
  if (v.verb == 'q') {
    Pad(out, v, GoQuote(e.Message()));
    return;
  }
  badVerb(out, v, "error", e.Message());
}

void FormatOther(std::string& out, const Verb& v, const std::string& rendered) {
  if (v.verb == 'q') {
    Pad(out, v, GoQuote(rendered));
    return;
  }
  Verb s = v;
  s.zero = false;
  Pad(out, s, rendered);
}

std::string Format(std::string_view format, std::span<const Arg> args, std::vector<Error>* wrapped) {
  std::string out;
  // The reservation guesses 16 bytes per argument; the string still grows past it as needed.
  out.reserve(format.size() + 16 * args.size());
  size_t argi = 0;
  const size_t n = format.size();
  for (size_t i = 0; i < n;) {
    size_t pct = format.find('%', i);
    if (pct == std::string_view::npos) {
      out.append(format.substr(i));
      break;
    }
    out.append(format.substr(i, pct - i));
    i = pct + 1;
    Verb v;
    for (; i < n; ++i) {
      char c = format[i];
      if (c == '-') v.minus = true;
      else if (c == '+') v.plus = true;
      else if (c == ' ') v.space = true;
      else if (c == '0') v.zero = !v.minus;
      else if (c == '#') v.sharp = true;
      else break;
    }
    // A width cannot begin with 0, since a leading 0 has already been taken as a flag.
    if (i < n && format[i] >= '1' && format[i] <= '9') {
      v.width = 0;
      while (i < n && format[i] >= '0' && format[i] <= '9') v.width = v.width * 10 + (format[i++] - '0');
    }
    if (i < n && format[i] == '.') {
      ++i;
      // A bare "." with no digits means precision 0.
      v.precision = 0;
      while (i < n && format[i] >= '0' && format[i] <= '9') v.precision = v.precision * 10 + (format[i++] - '0');
    }
    // A format that ends after '%' and its flags gets "%!(NOVERB)" and stops there.
    if (i >= n) {
      out += "%!(NOVERB)";
      break;
    }
    auto d = utf8::DecodeRune(format, i);
    i += d.size;
    // "%%" prints one '%' and consumes no argument.
    if (d.rune == '%') {
      out += '%';
      continue;
    }
    // The verb is decoded as UTF-8, so a multibyte verb is consumed whole; it is then stored as
    // '?'.
    v.verb = d.rune < 0x80 ? static_cast<char>(d.rune) : '?';
    // The missing-argument text keeps the original rune, for example "%!d(MISSING)".
    if (argi >= args.size()) {
      out += "%!";
      utf8::AppendRune(out, d.rune);
      out += "(MISSING)";
      continue;
    }
    const Arg& arg = args[argi++];
    // %w of a non-Error argument gives a diagnostic with the value rendered under default flags.
    // Only Errors that test true are recorded as causes.
    if (v.verb == 'w') {
      if (arg.error == nullptr) {
        std::string rendered;
        Verb plain;
        arg.format(rendered, plain, arg.value);
        badVerb(out, v, arg.typeName, rendered);
        continue;
      }
      if (wrapped != nullptr && *arg.error) wrapped->push_back(*arg.error);
    }
    arg.format(out, v, arg.value);
  }
  // Surplus arguments are listed after the text: Sprintf("%d", 1, "x") gives "1%!(EXTRA
  // string=x)".
  if (argi < args.size()) {
    out += "%!(EXTRA ";
    for (size_t k = argi; k < args.size(); ++k) {
      if (k > argi) out += ", ";
      out += args[k].typeName;
      out += '=';
      Verb plain;
      args[k].format(out, plain, args[k].value);
    }
    out += ')';
  }
  return out;
}

}  // namespace tolvy::base::printf_detail
