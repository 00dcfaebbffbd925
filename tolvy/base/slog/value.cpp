#include "tolvy/base/slog/value.hpp"

#include <cmath>

#include "tolvy/base/slog/timeformat.hpp"
#include "tolvy/base/sprintf.hpp"

namespace tolvy::base::slog {

// Maps the variant's active index to a Kind through a table that must list the Storage
// alternatives in order. Both the empty monostate and JSON give Any. The static_assert catches a
// change in the count of alternatives but not a change in their order.
Kind Value::Kind() const noexcept {
  static constexpr slog::Kind kKinds[] = {
      slog::Kind::Any,    slog::Kind::Bool, slog::Kind::Duration, slog::Kind::Float64,
      slog::Kind::Int64,  slog::Kind::String, slog::Kind::Time,   slog::Kind::Uint64,
      slog::Kind::Group,  slog::Kind::Error, slog::Kind::Any,
  };
  static_assert(std::size(kKinds) == std::variant_size_v<Storage>);
  return kKinds[v_.index()];
}

const nlohmann::ordered_json* Value::Json() const {
  const auto* p = std::get_if<JsonPtr>(&v_);
  return p ? p->get() : nullptr;
}

std::string Value::String() const {
  switch (Kind()) {
    case slog::Kind::Any: {
      const auto* j = Json();
      return j ? Sprintf("%v", *j) : std::string("<nil>");
    }
    case slog::Kind::Bool: return Bool() ? "true" : "false";
    case slog::Kind::Duration: return FormatDuration(Duration());
    case slog::Kind::Float64: return FormatFloat(Float64());
    case slog::Kind::Int64: return std::to_string(Int64());
    case slog::Kind::String: return Str();
    case slog::Kind::Time: return FormatTime(Time(), kLayoutTimeString);
    case slog::Kind::Uint64: return std::to_string(Uint64());
    case slog::Kind::Group: {
      std::string out = "[";
      // Separates members with single spaces and brackets nested groups recursively, so the group
      // a=1 with h={b: "x y"} prints "[a=1 h=[b=x y]]".
      for (const Attr& a : Group()) {
        if (out.size() > 1) out += ' ';
        out += a.String();
      }
      out += ']';
      return out;
    }
    case slog::Kind::Error: return Err().Message();
  }
  return {};
}

Value StringValue(std::string v) { return Value(Value::Storage(std::move(v))); }
Value Int64Value(int64_t v) { return Value(Value::Storage(v)); }
Value Uint64Value(uint64_t v) { return Value(Value::Storage(v)); }
Value Float64Value(double v) { return Value(Value::Storage(v)); }
Value BoolValue(bool v) { return Value(Value::Storage(v)); }
Value DurationValue(std::chrono::nanoseconds v) { return Value(Value::Storage(v)); }
Value TimeValue(TimePoint v) { return Value(Value::Storage(v)); }
Value ErrValue(base::Error v) { return Value(Value::Storage(std::move(v))); }
Value GroupValue(std::vector<Attr> attrs) {
  // Groups and JSON are held through shared pointers to const, so copies of a Value share one
  // immutable vector or document.
  return Value(Value::Storage(std::make_shared<const std::vector<Attr>>(std::move(attrs))));
}
Value JsonValue(nlohmann::ordered_json v) {
  return Value(Value::Storage(std::make_shared<const nlohmann::ordered_json>(std::move(v))));
}

std::string Attr::String() const { return Key + "=" + Value.String(); }

std::string FormatFloat(double v) {
  // NaN and the infinities are spelled out explicitly to give Go's forms; every other value goes
  // through Sprintf's %v.
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  return Sprintf("%v", v);
}

namespace {

// Writes the fraction v / 10^prec into the tail of buf (before w) without trailing zeros, and the
// decimal point only when the fraction is not zero; returns the new start and v / 10^prec.
std::pair<size_t, uint64_t> fmtFrac(char* buf, size_t w, uint64_t v, int prec) {
  bool print = false;
  for (int i = 0; i < prec; ++i) {
    const auto digit = static_cast<char>(v % 10);
    print = print || digit != 0;
    if (print) buf[--w] = static_cast<char>('0' + digit);
    v /= 10;
  }
  if (print) buf[--w] = '.';
  return {w, v};
}

size_t fmtInt(char* buf, size_t w, uint64_t v) {
  if (v == 0) {
    buf[--w] = '0';
    return w;
  }
  while (v > 0) {
    buf[--w] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  return w;
}

}  // namespace

// Builds the text right to left at the end of a 32-byte buffer, which leaves room for the longest
// result of 25 characters. Under one second it picks ns, µs or ms and the fraction length to
// match. From one second up it prints seconds with up to nine fraction digits, then minutes and
// hours only when they are nonzero: 7200s gives "0s", then "0m", then "2h".
std::string FormatDuration(std::chrono::nanoseconds d) {
  char buf[32];
  size_t w = sizeof buf;
  const bool neg = d.count() < 0;
  // Negating in uint64 avoids signed overflow for the most negative count, whose magnitude
  // 9223372036854775808 does not fit in int64.
  uint64_t u = neg ? 0 - static_cast<uint64_t>(d.count()) : static_cast<uint64_t>(d.count());
  if (u < 1'000'000'000) {
    if (u == 0) return "0s";
    int prec = 0;
    buf[--w] = 's';
    if (u < 1'000) {
      buf[--w] = 'n';
    } else if (u < 1'000'000) {
      prec = 3;
      w -= 2;
      buf[w] = '\xC2';  // U+00B5 MICRO SIGN
      buf[w + 1] = '\xB5';
    } else {
      prec = 6;
      buf[--w] = 'm';
    }
    std::tie(w, u) = fmtFrac(buf, w, u, prec);
    w = fmtInt(buf, w, u);
  } else {
    buf[--w] = 's';
    std::tie(w, u) = fmtFrac(buf, w, u, 9);
    w = fmtInt(buf, w, u % 60);
    u /= 60;
    if (u > 0) {
      buf[--w] = 'm';
      w = fmtInt(buf, w, u % 60);
      u /= 60;
      if (u > 0) {
        buf[--w] = 'h';
        w = fmtInt(buf, w, u);
      }
    }
  }
  if (neg) buf[--w] = '-';
  return std::string(buf + w, sizeof buf - w);
}

}  // namespace tolvy::base::slog
