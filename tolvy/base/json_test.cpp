/*
 * Tests for the JSON layer, each checking it against a fixed expectation or an independent
 * reference. Writing is covered for numbers laid out as JavaScript prints them, string escapes,
 * script mode, invalid UTF-8 and the nesting limit. Reading is covered for strict Decode
 * conversions and for Parse errors, and the fast Parse<JSON> is held to nlohmann's own parser.
 * ParseDeferring's kept element texts are walked through Read and Reading callbacks. Two reference
 * helpers back the tests: referenceString re-derives the string writer one rune at a time, and
 * nestedArrays builds deep values to test the depth limit.
 */
#include "tolvy/base/json.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstring>
#include <limits>
#include <optional>
#include <random>

#include "tolvy/base/utf8.hpp"

namespace tolvy::base::json {
namespace {

using nlohmann::ordered_json;
using Json = nlohmann::json;

// Expected texts printed by JavaScript's String(number) (node), one case per layout rule and boundary.
TEST(JsonWriteTest, NumbersAsJavaScriptPrintsThem) {
  struct Case {
    double value;
    const char* want;
  };
  // Each case sits on one side of JavaScript's layout rules. Plain digits are used for magnitudes
  // from 1e-6 up to below 1e21 and exponent form outside that, so 0.000001 stays "0.000001" while
  // 1e-7 becomes "1e-7". 1e20 prints all 21 digits and 1e21 becomes "1e+21". Negative zero prints
  // as "0", and the shortest digits that read back are used, so 0.1 stays "0.1".
  const Case cases[] = {
      {1.0, "1"},
      {1e21, "1e+21"},
      {1e-7, "1e-7"},
      {123e-20, "1.23e-18"},
      {0.000001, "0.000001"},
      {-0.0, "0"},
      {0.1, "0.1"},
      {/*0.2+0.1*/ 0.30000000000000004, "0.30000000000000004"},
      {/*1/3*/ 0.33333333333333331, "0.3333333333333333"},
      {/*-2/3*/ -0.66666666666666663, "-0.6666666666666666"},
      {100, "100"},
      {1e20, "100000000000000000000"},
      {123456789012345680000.0, "123456789012345680000"},
      {1.5e-7, "1.5e-7"},
      {/*2**53*/ 9007199254740992.0, "9007199254740992"},
      {/*2**53+2*/ 9007199254740994.0, "9007199254740994"},
      {/*2**64*/ 1.8446744073709552e+19, "18446744073709552000"},
      {/*-(2**63)*/ -9.2233720368547758e+18, "-9223372036854776000"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {-1.7976931348623157e308, "-1.7976931348623157e+308"},
      {2.2250738585072014e-308, "2.2250738585072014e-308"},
      {123.456, "123.456"},
      {-0.0001234, "-0.0001234"},
      {1e100, "1e+100"},
      {4.35, "4.35"},
      {0.000009999, "0.000009999"},
      {9.999999999999999e20, "999999999999999900000"},
      {/*1e21+1e5*/ 1.0000000000000001e+21, "1.0000000000000001e+21"},
      {/*Math.PI*/ 3.1415926535897931, "3.141592653589793"},
      {/*-Math.E*1e-10*/ -2.7182818284590450e-10, "-2.718281828459045e-10"},
      {1.25e+21, "1.25e+21"},
      {12345.6789e-3, "12.3456789"},
  };
  for (const Case& c : cases) {
    // The failure message prints 17 significant digits because two nearby doubles can look the
    // same in a shorter form.
    EXPECT_EQ(Write(Json(c.value)), c.want) << "value " << fmt::format("{:.17g}", c.value);
  }
}

// Whatever the layout, the digits must read back as the same double.
TEST(JsonWriteTest, NumbersRoundTripExactly) {
  // The fixed seed repeats the same 200000 bit patterns on every run. Casting raw 64 bits to
  // double reaches subnormals, huge exponents and both signs, which hand-picked cases miss.
  std::mt19937_64 rng(20240611);
  for (int i = 0; i < 200000; ++i) {
    const double d = std::bit_cast<double>(rng());
    // Random bits can form NaN or an infinity, which the writer turns into null (as
    // IntegersAndNonFiniteNumbers shows), so from_chars could not read them back.
    if (!std::isfinite(d)) continue;
    std::string text;
    AppendNumber(text, d);
    double back = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), back);
    // The whole text must be consumed; stopping early would mean trailing characters that are not
    // part of a number.
    ASSERT_EQ(r.ptr, text.data() + text.size()) << text;
    ASSERT_EQ(back, d) << text;
  }
}

TEST(JsonWriteTest, IntegersAndNonFiniteNumbers) {
  // 64-bit integers are written from their integer value. A double would print uint64 max as
  // 18446744073709552000; here all 20 digits must survive as 18446744073709551615.
  EXPECT_EQ(Write(Json(std::numeric_limits<std::uint64_t>::max())), "18446744073709551615");
  EXPECT_EQ(Write(Json(std::numeric_limits<std::int64_t>::min())), "-9223372036854775808");
  EXPECT_EQ(Write(Json(-7)), "-7");
  // The lenient writer turns NaN and both infinities into null and keeps going; AppendStrict
  // refuses them instead (see StrictWritingRefusesWhatJSONCannotCarry).
  Json list = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
               -std::numeric_limits<double>::infinity(), 2.5};
  EXPECT_EQ(Write(list), "[null,null,null,2.5]");
}

TEST(JsonWriteTest, ValuesAndKeyOrder) {
  // nlohmann's ordered_json keeps insertion order, so "z" written first stays first in the output.
  // The double 2.0 under "m" comes out as "2".
  ordered_json record;
  record["z"] = 1;
  record["a"] = ordered_json::array({true, false, nullptr, "s", 1.5});
  record["m"] = ordered_json::object({{"y", 2.0}, {"b", ordered_json::object()}});
  record["e"] = ordered_json::array();
  EXPECT_EQ(Write(record), R"({"z":1,"a":[true,false,null,"s",1.5],"m":{"y":2,"b":{}},"e":[]})");
  // The same content in an unordered value comes out in that value's own (sorted) order.
  Json sorted = Json::parse(record.dump());
  EXPECT_EQ(Write(sorted), R"({"a":[true,false,null,"s",1.5],"e":[],"m":{"b":{},"y":2},"z":1})");
  // A parsed ordered value keeps the order of the text.
  auto parsed = Parse<ordered_json>(R"({"b":1,"a":2,"c":3})");
  ASSERT_TRUE(parsed.Ok()) << parsed.Err().Message();
  EXPECT_EQ(Write(*parsed), R"({"b":1,"a":2,"c":3})");
}

TEST(JsonWriteTest, AppendAddsToWhatIsThere) {
  std::string out = "x=";
  Append(out, Json::array({1, "a"}));
  Append(out, ordered_json("</"), {.script = true});
  EXPECT_EQ(out, R"(x=[1,"a"]"\u003c/")");
}

TEST(JsonWriteTest, StringEscapes) {
  struct Case {
    std::string in;
    std::string want;
  };
  // Only '"', '\\' and bytes below 0x20 are escaped outside script mode. DEL (0x7f), '<', '&' and
  // U+2028/U+2029 pass through as raw bytes, and valid multibyte UTF-8, including a literal
  // U+FFFD, is copied unchanged.
  const Case cases[] = {
      {"plain/text", R"("plain/text")"},
      {"q\"b\\", R"("q\"b\\")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
      {"<b>&amp;", R"("<b>&amp;")"},  // only script mode escapes these
      {"\xe2\x80\xa8\xe2\x80\xa9", "\"\xe2\x80\xa8\xe2\x80\xa9\""},
      {"h\xc3\xa9 \xe4\xb8\x96 \xf0\x9f\x98\x80 \xef\xbf\xbd", "\"h\xc3\xa9 \xe4\xb8\x96 \xf0\x9f\x98\x80 \xef\xbf\xbd\""},
  };
  for (const Case& c : cases) EXPECT_EQ(Write(Json(c.in)), c.want) << c.in;
}

TEST(JsonWriteTest, InvalidUtf8BecomesReplacementAndNeverThrows) {
  const std::string fffd = "\xef\xbf\xbd";
  struct Case {
    std::string in;
    std::string want;
  };
  // Each byte that cannot begin or continue a valid sequence gets its own U+FFFD. So a three-byte
  // sequence cut to two bytes gives two replacements, an overlong pair gives two, a surrogate's
  // three bytes give three, and a four-byte sequence above U+10FFFF gives four.
  const Case cases[] = {
      {"a\xff" "b", "a" + fffd + "b"},                         // stray byte
      {"\x80", fffd},                                        // lone continuation byte
      {"x\xe4\xb8", "x" + fffd + fffd},                      // sequence cut short at the end
      {"\xe4\xb8" "a", fffd + fffd + "a"},                   // sequence cut short by ASCII
      {"\xc0\xaf", fffd + fffd},                             // overlong "/"
      {"\xed\xa0\x80", fffd + fffd + fffd},                  // UTF-16 surrogate
      {"\xf4\x90\x80\x80", fffd + fffd + fffd + fffd},       // above U+10FFFF
  };
  for (const Case& c : cases) {
    std::string out;
    ASSERT_NO_THROW(out = Write(Json(c.in)));
    EXPECT_EQ(out, '"' + c.want + '"') << c.in;
    // Every replaced output must itself parse, so bad input can never make the writer produce
    // invalid JSON.
    EXPECT_TRUE(Parse(out).Ok()) << out;
  }
  // Keys too, in both kinds of object.
  Json obj;
  // Object keys go through the same replacement as values, in both the std::map-based Json and
  // ordered_json.
  obj["k\xfe"] = "v";
  EXPECT_EQ(Write(obj), "{\"k" + fffd + "\":\"v\"}");
  ordered_json ordered;
  ordered["\xfe"] = 1;
  EXPECT_EQ(Write(ordered), "{\"" + fffd + "\":1}");
}

TEST(JsonWriteTest, ScriptModeEscapesWhatEndsAScript) {
  const std::string text = "</script><!--&x\xe2\x80\xa8y\xe2\x80\xa9";
  const std::string out = Write(Json::object({{"html", text}}), {.script = true});
  EXPECT_EQ(out, R"({"html":"\u003c/script\u003e\u003c!--\u0026x\u2028y\u2029"})");
  // The escaped text still reads back as the same value.
  auto back = Parse(out);
  ASSERT_TRUE(back.Ok()) << back.Err().Message();
  // The escapes are ordinary JSON escapes, so a plain Parse gives back the original text exactly.
  EXPECT_EQ((*back)["html"], text);
  // Keys are escaped the same way.
  EXPECT_EQ(Write(Json::object({{"<&>", 1}}), {.script = true}), R"({"\u003c\u0026\u003e":1})");
}

// Turns a Result into a single comparable string: the formatted value on success, or "error: "
// plus the message. Each Decode case can then be written as one line.
template <typename T>
std::string show(const Result<T>& r) {
  if (!r.Ok()) return "error: " + r.Err().Message();
  return fmt::format("{}", r.Value());
}

TEST(JsonDecodeTest, StrictConversions) {
  const auto j = [](const char* text) { return Json::parse(text); };
  struct Case {
    std::string got;
    std::string want;
  };
  const Case cases[] = {
      // Integers: an integral number in range, whatever its JSON spelling.
      {show(Decode<std::int64_t>(j("-42"))), "-42"},
      {show(Decode<std::uint32_t>(j("2.0"))), "2"},
      {show(Decode<std::uint32_t>(j("1e3"))), "1000"},
      {show(Decode<std::int32_t>(j("-0.0"))), "0"},
      {show(Decode<std::uint32_t>(j("4294967295"))), "4294967295"},
      {show(Decode<std::uint32_t>(j("4294967296"))), "error: expected integer in range [0, 4294967295], got 4294967296"},
      {show(Decode<std::uint32_t>(j("-1"))), "error: expected integer in range [0, 4294967295], got -1"},
      {show(Decode<std::uint32_t>(j("2.5"))), "error: expected integer in range [0, 4294967295], got 2.5"},
      {show(Decode<std::uint32_t>(j("\"2\""))), "error: expected integer in range [0, 4294967295], got string"},
      {show(Decode<std::uint32_t>(j("true"))), "error: expected integer in range [0, 4294967295], got boolean"},
      {show(Decode<std::uint32_t>(j("null"))), "error: expected integer in range [0, 4294967295], got null"},
      {show(Decode<std::uint32_t>(j("[1]"))), "error: expected integer in range [0, 4294967295], got array"},
      {show(Decode<std::uint32_t>(j("{}"))), "error: expected integer in range [0, 4294967295], got object"},
      {show(Decode<std::int8_t>(j("-128"))), "-128"},
      {show(Decode<std::int8_t>(j("128"))), "error: expected integer in range [-128, 127], got 128"},
      {show(Decode<std::uint64_t>(j("18446744073709551615"))), "18446744073709551615"},
      {show(Decode<std::int64_t>(j("18446744073709551615"))),
       "error: expected integer in range [-9223372036854775808, 9223372036854775807], got 18446744073709551615"},
      {show(Decode<std::int64_t>(j("1e300"))),
       "error: expected integer in range [-9223372036854775808, 9223372036854775807], got 1e+300"},
      // A double is taken only below 2^53, where it is exact: 2^63 does not fit an int64, and -2^63 may
      // be "-9223372036854775809" rounded into range.
      {show(Decode<std::int64_t>(Json(0x1p63))),
       "error: expected integer in range [-9223372036854775808, 9223372036854775807], got 9223372036854776000"},
      {show(Decode<std::int64_t>(Json(-0x1p63))),
       "error: expected integer in range [-9223372036854775808, 9223372036854775807], got -9223372036854776000"},
      {show(Decode<std::int64_t>(Json(-0x1p53 + 1))), "-9007199254740991"},
      {show(Decode<std::uint64_t>(Json(0x1p53))),
       "error: expected integer in range [0, 18446744073709551615], got 9007199254740992"},
      {show(Decode<std::int64_t>(j("-9223372036854775809"))),
       "error: expected integer in range [-9223372036854775808, 9223372036854775807], got -9223372036854776000"},
      {show(Decode<std::uint64_t>(Json(0x1p64))),
       "error: expected integer in range [0, 18446744073709551615], got 18446744073709552000"},
      {show(Decode<std::int32_t>(Json(std::numeric_limits<double>::quiet_NaN()))),
       "error: expected integer in range [-2147483648, 2147483647], got NaN"},
      {show(Decode<std::int32_t>(Json(-std::numeric_limits<double>::infinity()))),
       "error: expected integer in range [-2147483648, 2147483647], got -Infinity"},
      // Other types: only their own kind of value.
      {show(Decode<std::string>(j("\"x\""))), "x"},
      {show(Decode<std::string>(j("2"))), "error: expected string, got 2"},
      {show(Decode<std::string>(j("null"))), "error: expected string, got null"},
      {show(Decode<bool>(j("false"))), "false"},
      {show(Decode<bool>(j("0"))), "error: expected boolean, got 0"},
      {show(Decode<bool>(j("\"true\""))), "error: expected boolean, got string"},
      {show(Decode<double>(j("7"))), "7"},
      {show(Decode<double>(j("-0.5"))), "-0.5"},
      {show(Decode<double>(j("\"7\""))), "error: expected number, got string"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
  // Decode also accepts nlohmann's ordered_json. 65535 is exactly uint16 max, so it is the top
  // edge of that range.
  auto fromOrdered = Decode<std::uint16_t>(ordered_json::parse("65535"));
  ASSERT_TRUE(fromOrdered.Ok());
  EXPECT_EQ(*fromOrdered, 65535);
}

TEST(JsonParseTest, ErrorsInsteadOfExceptions) {
  // Parse reports bad input through Result instead of throwing. A good document gives a value that
  // can be indexed directly, here the double 2.5 at a/1.
  auto ok = Parse(R"({"a":[1,2.5,"x"]})");
  ASSERT_TRUE(ok.Ok()) << ok.Err().Message();
  EXPECT_EQ((*ok)["a"][1], 2.5);

  struct Case {
    std::string text;
    std::string want;
  };
  const Case cases[] = {
      {"", "invalid JSON: at line 1, column 1: syntax error while parsing value - unexpected end of input; "
           "expected '[', '{', or a literal"},
      {"1x", "invalid JSON: at line 1, column 2: syntax error while parsing value - invalid literal; last read: "
             "'1x'; expected end of input"},
      {"[1,", "invalid JSON: at line 1, column 4: syntax error while parsing value - unexpected end of input; "
              "expected '[', '{', or a literal"},
      {"\"\xff\"", "invalid JSON: at line 1, column 2: syntax error while parsing value - invalid string: "
                   "ill-formed UTF-8 byte; last read: '\"\xff'"},
      {"1e400", "invalid JSON: number overflow parsing '1e400'"},
      // A page's string with half a UTF-16 pair, either half.
      {R"(["a\ud800"])", "invalid JSON: at line 1, column 10: a string holds an unpaired surrogate (half of a UTF-16 "
                         "pair, which text cannot carry); last read: '\"a\\ud800\"'"},
      {R"("\udc00x")", "invalid JSON: at line 1, column 7: a string holds an unpaired surrogate (half of a UTF-16 "
                       "pair, which text cannot carry); last read: '\"\\udc00'"},
  };
  for (const Case& c : cases) {
    // r starts as an error so that a Parse which threw inside ASSERT_NO_THROW could not leave a
    // stale success behind.
    Result<Json> r = NewError("unset");
    ASSERT_NO_THROW(r = Parse(c.text));
    ASSERT_FALSE(r.Ok()) << c.text;
    EXPECT_EQ(r.Err().Message(), c.want);
  }
  // A long bad token is not copied whole into the error.
  auto longBad = Parse("\"" + std::string(100000, 'a'));
  ASSERT_FALSE(longBad.Ok());
  // A 100000-byte unterminated string must give a message under 300 characters that ends in "...",
  // so the bad token is cut short.
  EXPECT_LT(longBad.Err().Message().size(), 300u);
  EXPECT_TRUE(longBad.Err().Message().ends_with("..."));
}

TEST(JsonParseTest, NestingIsBounded) {
  const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  // The limit is inclusive: exactly kMaxDepth levels parse, and one more is refused with a message
  // that names the limit as 1000 levels.
  EXPECT_TRUE(Parse(nested(kMaxDepth)).Ok());
  auto deep = Parse<ordered_json>(nested(kMaxDepth + 1));
  ASSERT_FALSE(deep.Ok());
  EXPECT_EQ(deep.Err().Message(), "invalid JSON: nested deeper than 1000 levels");
  // A million unclosed braces must come back as an error like any other bad input.
  auto veryDeep = Parse(std::string(1000000, '{'));
  EXPECT_FALSE(veryDeep.Ok());
  // Brackets inside strings are text, not nesting.
  std::string text = "[\"" + std::string(5000, '[') + "\\\"" + std::string(5000, '{') + "\"]";
  EXPECT_TRUE(Parse(text).Ok());
}

}  // namespace
}  // namespace tolvy::base::json

namespace tolvy::base::json {
namespace {

// The writer's rules one rune at a time, to hold the bulk writer to.
std::string referenceString(std::string_view s, bool script) {
  // Walks the text one byte or one rune at a time, which makes each decision easy to check. The
  // bulk writer must produce the same bytes on any input.
  std::string out = "\"";
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      const utf8::Decoded d = utf8::DecodeRune(s, i);
      // DecodeRune reports an undecodable byte as kRuneError with size 1, and only that gets
      // U+FFFD. A real U+FFFD in the input also decodes as kRuneError but with size 3, so it is
      // copied as it stands.
      if (d.rune == utf8::kRuneError && d.size == 1) {
        out += "\xef\xbf\xbd";
      } else if (script && (d.rune == 0x2028 || d.rune == 0x2029)) {
        out += d.rune == 0x2028 ? "\\u2028" : "\\u2029";
      } else {
        out.append(s.substr(i, d.size));
      }
      i += d.size;
      continue;
    }
    if (c == '"' || c == '\\' || c < 0x20 || (script && (c == '<' || c == '>' || c == '&'))) {
      std::string one;
      // For an ASCII byte that needs escaping, this borrows AppendString on that one byte and
      // strips the quotes around its output. The reference then decides only which bytes are
      // escaped, not how each escape is spelled.
      AppendString(one, std::string_view(s.data() + i, 1), {.script = script});
      out += one.substr(1, one.size() - 2);
    } else {
      out.push_back(static_cast<char>(c));
    }
    ++i;
  }
  return out + "\"";
}

TEST(JsonWriteTest, LongStringsAreWrittenByTheSameRules) {
  // The fixed seed makes the 400 rounds the same on every run.
  std::mt19937 rng(19);
  const std::string pieces[] = {"a",  "plain text ", "\"", "\\", "\n", std::string(1, '\0'), "<", ">", "&",
                                "\xc3\xa9", "\xe2\x80\xa8", "\xe2\x80\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80",
                                "\xff", "\x80", "\xe4\xb8", "\xed\xa0\x80"};
  for (int round = 0; round < 400; ++round) {
    std::string s;
    const size_t want = std::uniform_int_distribution<size_t>(0, 300)(rng);
    // Mostly valid text, sometimes with a bad byte somewhere, so both the checked and the unchecked way run.
    const size_t kinds = round % 3 == 0 ? std::size(pieces) : std::size(pieces) - 4;
    while (s.size() < want) s += pieces[std::uniform_int_distribution<size_t>(0, kinds - 1)(rng)];
    for (bool script : {false, true}) {
      std::string out;
      AppendString(out, s, {.script = script});
      ASSERT_EQ(out, referenceString(s, script)) << "round " << round << " script " << script;
    }
  }
}

// Text is scanned many bytes at a time: a byte that needs more than a copy is found wherever it falls.
TEST(JsonWriteTest, ABytePastAPlainRunIsWrittenByTheRulesWhereverItFalls) {
  // The odd piece is placed after 0 to 159 plain bytes with plain bytes after it, so the total
  // plain length stays at 159. It therefore falls at every offset within the first 160 bytes,
  // whatever block width the writer scans with.
  for (size_t at = 0; at < 160; ++at) {
    for (const char* odd : {"\"", "\x1f", "<", "&", "\xe2\x80\xa8", "\xc3\xa9", "\xff"}) {
      const std::string s = std::string(at, 'a') + odd + std::string(159 - at, 'b');
      for (bool script : {false, true}) {
        std::string out;
        AppendString(out, s, {.script = script});
        ASSERT_EQ(out, referenceString(s, script)) << at << " script " << script;
      }
    }
  }
}

// AppendStrict refuses NaN and either infinity wherever they sit, at the top, inside an array or
// under a key, with messages that name the value.
TEST(JsonWriteTest, StrictWritingRefusesWhatJSONCannotCarry) {
  struct Case {
    JSON value;
    std::string want;
  };
  const Case cases[] = {
      {JSON(std::numeric_limits<double>::quiet_NaN()), "json: unsupported value: NaN"},
      {JSON::array({1, std::numeric_limits<double>::infinity()}), "json: unsupported value: +Inf"},
      {JSON::object({{"x", -std::numeric_limits<double>::infinity()}}), "json: unsupported value: -Inf"},
  };
  for (const Case& c : cases) {
    // Because out starts as "kept" and must still be exactly that afterwards, a refused value
    // appends nothing at all, not even the text written before the bad number.
    std::string out = "kept";
    Error err = AppendStrict(out, c.value);
    ASSERT_TRUE(err) << c.want;
    EXPECT_EQ(err.Message(), c.want);
    EXPECT_EQ(out, "kept");
  }
  std::string ok;
  // A false Error means success; the whole value is then appended, with null and a string inside
  // the array.
  EXPECT_FALSE(AppendStrict(ok, JSON::object({{"a", JSON::array({1.5, "s", nullptr})}})));
  EXPECT_EQ(ok, R"({"a":[1.5,"s",null]})");
}

// depth nested arrays around 1, built without copying.
JSON nestedArrays(int depth) {
  // Each pass moves the value built so far into a new one-element array, so depth 2 gives [[1]],
  // and no level is copied.
  JSON v = 1;
  for (int i = 0; i < depth; ++i) {
    JSON outer = JSON::array();
    outer.push_back(std::move(v));
    v = std::move(outer);
  }
  return v;
}

TEST(JsonWriteTest, DepthIsBoundedWhenWriting) {
  std::string out;
  // Exactly kMaxDepth arrays around 1 are written in full: the limit is inclusive when writing, as
  // it is when parsing.
  EXPECT_FALSE(AppendStrict(out, nestedArrays(kMaxDepth)));
  EXPECT_EQ(out, std::string(kMaxDepth, '[') + "1" + std::string(kMaxDepth, ']'));
  out.clear();
  Error err = AppendStrict(out, nestedArrays(kMaxDepth + 1));
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "json: nested deeper than 1000 levels");
  // Going one level too deep leaves out empty, so the strict writer also appends nothing on this
  // error.
  EXPECT_EQ(out, "");
  // The lenient writer puts null where the limit is passed, however deep the value goes.
  EXPECT_EQ(Write(nestedArrays(kMaxDepth + 1)), std::string(kMaxDepth, '[') + "null" + std::string(kMaxDepth, ']'));
  // 200000 levels still give kMaxDepth brackets on each side around "null", so the output is 2 *
  // kMaxDepth + 4 bytes, which is 2004 for a limit of 1000.
  const std::string deep = Write(nestedArrays(200000));
  EXPECT_EQ(deep.size(), 2u * kMaxDepth + 4);
}

TEST(JsonParseTest, TheFastParserAgreesWithTheReferenceParser) {
  const std::string long64 = std::string(61, 'x') + "\\n" + std::string(70, 'y') + "\\u00e9\\ud83d\\ude00z";
  const std::string texts[] = {
      R"({})",
      R"([])",
      R"( [ 1 , -2 , 3.5 , -0 , 0.0 , 1e3 , -1E-2 , 18446744073709551615 , -9223372036854775808 ] )",
      R"([9223372036854775807, 9223372036854775808, 123456789012345678901234567890, 1.7976931348623157e308])",
      R"({"b":1,"a":{"c":[true,false,null]},"d":"x"})",
      R"({"a":1,"b":2,"a":3})",
      R"(["\"\\\/\b\f\n\r\t", "\u0041\u00e9\u4e16\ud83d\ude00", "h\u00e9llo", ""])",
      "[\"h\xc3\xa9 \xe4\xb8\x96 \xf0\x9f\x98\x80\"]",
      "{\"k\\u00e9y\":\"v\",\"\xc3\xa9\":2}",
      "[\"" + long64 + "\",\"" + long64 + "\"]",
      "[[[[[]]],{}],{\"a\":[{}]}]",
  };
  for (const std::string& text : texts) {
    // Parse<JSON> is the fast parser under test, and JSON::parse is nlohmann's own parser, used as
    // the reference.
    Result<JSON> fast = Parse<JSON>(text);
    ASSERT_TRUE(fast.Ok()) << text << ": " << fast.Err().Message();
    const JSON reference = JSON::parse(text);
    EXPECT_EQ(*fast, reference) << text;
    // Comparing the written text as well checks key order and number layout, not only equality of
    // the values.
    EXPECT_EQ(Write(*fast), Write(reference)) << text;
    // Integers keep their kind: a number without a sign is unsigned, as the reference parser has it.
    if (reference.is_array()) {
      for (size_t i = 0; i < reference.size(); ++i) EXPECT_EQ((*fast)[i].type(), reference[i].type()) << text;
    }
  }
  // A repeated key keeps its first place and its last value.
  EXPECT_EQ(Write(*Parse<JSON>(R"({"a":1,"b":2,"a":3})")), R"({"a":3,"b":2})");
}

TEST(JsonParseTest, TheFastParserRefusesWhatTheReferenceRefuses) {
  const std::string texts[] = {
      R"(["\ud800"])",    R"(["\udc00x"])", R"(["\ud800\u0041"])", R"(["\x"])",  "[\"a\x01\"]",
      R"([1,])",          R"({"a":1,})",    R"([1] x)",            R"([1]])",   R"([1)",
      R"({"a" 1})",       R"([01])",        R"([1.])",             R"([-])",    R"([+1])",
      R"([NaN])",         R"([1e400])",     R"({"\ud800":1})",     "[\"\xff\"]", R"([tru])",
      R"({"a":[1}})",     R"([1 2])",       R"({1:2})",            R"(["a)",
  };
  for (const std::string& text : texts) {
    Result<JSON> fast = Parse<JSON>(text);
    EXPECT_FALSE(fast.Ok()) << text;
    if (fast.Ok()) continue;
    // Each text must make the reference parser throw one of nlohmann's exceptions too. A text it
    // accepts is reported along with what it read.
    bool refused = false;
    try {
      const JSON parsed = JSON::parse(text);
      ADD_FAILURE() << "the reference parser took " << text << " as " << parsed.dump();
    } catch (const nlohmann::json::exception&) {
      refused = true;
    }
    EXPECT_TRUE(refused) << text;
    EXPECT_TRUE(fast.Err().Message().starts_with("invalid JSON: ")) << fast.Err().Message();
  }
  // The reference parser's words, also for a fault deep inside a document.
  auto bad = Parse<JSON>("{\"a\":[1,2,\"\x01\"]}");
  ASSERT_FALSE(bad.Ok());
  EXPECT_EQ(bad.Err().Message(),
            "invalid JSON: at line 1, column 12: syntax error while parsing value - invalid string: control "
            "character U+0001 (SOH) must be escaped to \\u0001; last read: '\"<U+0001>'");
  // The depth limit holds inside objects as well as lists.
  std::string objects;
  // kMaxDepth nested {"k": levels around 1 parse. Wrapping them in one array makes kMaxDepth + 1
  // and is refused with the same message as for lists.
  for (int i = 0; i < kMaxDepth; ++i) objects += "{\"k\":";
  EXPECT_TRUE(Parse<JSON>(objects + "1" + std::string(kMaxDepth, '}')).Ok());
  auto deeper = Parse<JSON>("[" + objects + "1" + std::string(kMaxDepth, '}') + "]");
  ASSERT_FALSE(deeper.Ok());
  EXPECT_EQ(deeper.Err().Message(), "invalid JSON: nested deeper than 1000 levels");
}

// DecodeIntegerText decides from the digits themselves, never through a double, so ranges and
// fractions are exact.
TEST(JsonDecodeTest, IntegerTextIsDecidedExactly) {
  struct Case {
    std::string text;
    std::optional<std::int64_t> want;
  };
  // "-922337203685477580.8e1" moves the point one place to give exactly -9223372036854775808, the
  // int64 minimum. "0.0e999999999999" is zero despite its exponent. "9007199254740993.5" would
  // round to an integer as a double but is refused as a fraction. Each refusal repeats the input
  // text in its message.
  const Case cases[] = {
      {"0", 0},
      {"-0", 0},
      {"12", 12},
      {"2.0", 2},
      {"1e2", 100},
      {"1.5e1", 15},
      {"150e-1", 15},
      {"0.0e999999999999", 0},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"-922337203685477580.8e1", std::numeric_limits<std::int64_t>::min()},
      // Outside the range, also where a double would round into it.
      {"-9223372036854775809", std::nullopt},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775808.5", std::nullopt},
      {"-9.2233720368547758081e18", std::nullopt},
      {"123456789012345678901234567890", std::nullopt},
      {"1e999999999999", std::nullopt},
      // Fractions, also one a double cannot tell from an integer.
      {"2.5", std::nullopt},
      {"9007199254740993.5", std::nullopt},
      {"1e-1", std::nullopt},
  };
  for (const Case& c : cases) {
    Result<std::int64_t> got = DecodeIntegerText<std::int64_t>(c.text);
    if (c.want) {
      ASSERT_TRUE(got.Ok()) << c.text << ": " << got.Err().Message();
      EXPECT_EQ(*got, *c.want) << c.text;
    } else {
      ASSERT_FALSE(got.Ok()) << c.text << " gave " << *got;
      EXPECT_EQ(got.Err().Message(),
                "expected integer in range [-9223372036854775808, 9223372036854775807], got " + c.text);
    }
  }
  EXPECT_EQ(*DecodeIntegerText<std::uint64_t>("18446744073709551615"), std::numeric_limits<std::uint64_t>::max());
  EXPECT_FALSE(DecodeIntegerText<std::uint64_t>("18446744073709551616").Ok());
  EXPECT_FALSE(DecodeIntegerText<std::uint64_t>("-1").Ok());
  // "-0" is zero, so an unsigned target takes it, while "-1" is refused.
  EXPECT_EQ(*DecodeIntegerText<std::uint64_t>("-0"), 0U);
  EXPECT_EQ(*DecodeIntegerText<std::int8_t>("-128"), -128);
  EXPECT_FALSE(DecodeIntegerText<std::int8_t>("-129").Ok());
  // A fraction as small as 1e-11 is still a fraction, so int32 max with those digits after it is
  // refused.
  EXPECT_FALSE(DecodeIntegerText<std::int32_t>("2147483647.00000000001").Ok());
}

// Wraps a list so that it sits at args.args under the root object, next to the sibling fields
// "object" and "call-id".
std::string wrapped(std::string_view list) { return R"({"object":0,"args":{"call-id":"c","args":)" + std::string(list) + "}}"; }

// The keys from the root down to the list whose elements ParseDeferring keeps as text.
constexpr std::string_view kPath[] = {"args", "args"};

TEST(JsonParseTest, DeferredElementsAreCheckedAndKeptAsText) {
  const std::string list = R"([ 1 , "a\u00e9\n" , {"k":[true,null]}, -9223372036854775809, [[]] ])";
  // Each element at the path is checked, kept as its own text with the spaces around it trimmed,
  // and replaced by null in Value. The out-of-range -9223372036854775809 is kept as text and not
  // refused.
  Result<Deferred> got = ParseDeferring(wrapped(list), kPath);
  ASSERT_TRUE(got.Ok()) << got.Err().Message();
  EXPECT_EQ(Write(got->Value), R"({"object":0,"args":{"call-id":"c","args":[null,null,null,null,null]}})");
  const std::vector<std::string_view> want = {"1", R"("a\u00e9\n")", R"({"k":[true,null]})", "-9223372036854775809",
                                              "[[]]"};
  EXPECT_EQ(got->Texts, want);
  // Texts are string_views, so the test also checks that a Buffer is held beside them.
  ASSERT_NE(got->Buffer, nullptr);
  // Without the array there is nothing to defer, and the value is whole.
  Result<Deferred> plain = ParseDeferring(R"({"args":{"args":5}})", kPath);
  ASSERT_TRUE(plain.Ok());
  EXPECT_TRUE(plain->Texts.empty());
  EXPECT_EQ(Write(plain->Value), R"({"args":{"args":5}})");
  // A deferred element is checked as parsing checks it, with the same words.
  const std::string bad[] = {R"(["\ud800"])", R"(["\x"])", "[\"a\x01\"]", R"([01])", R"([1.])", R"([tru])",
                             R"([{"\ud800":1}])", R"([1e400])", R"([{"a":[1}}])"};
  for (const std::string& text : bad) {
    Result<Deferred> deferred = ParseDeferring(wrapped(text), kPath);
    Result<JSON> whole = Parse<JSON>(wrapped(text));
    ASSERT_FALSE(deferred.Ok()) << text;
    ASSERT_FALSE(whole.Ok()) << text;
    // A bad element must be refused with the very message a whole Parse of the same document
    // gives.
    EXPECT_EQ(deferred.Err().Message(), whole.Err().Message()) << text;
  }
  // The depth limit counts from the document's root, through deferred elements too.
  const int around = kMaxDepth - 3;  // the body, its args and the list
  for (int depth : {around, around + 1}) {
    const std::string list = "[" + std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']') + "]";
    Result<Deferred> deep = ParseDeferring(wrapped(list), kPath);
    EXPECT_EQ(deep.Ok(), depth == around) << depth;
    if (!deep.Ok()) {
      EXPECT_EQ(deep.Err().Message(), "invalid JSON: nested deeper than 1000 levels");
    }
  }
}

TEST(JsonParseTest, DocumentsTheFastParserLeavesStillKeepTheirElementsAsText) {
  // Deeper than the fast parser goes, an integer past 64 bits outside the list, a repeated key (the last
  // counts, as in the value), escaped keys and spaces everywhere.
  const std::string deep = std::string(60, '[') + std::string(60, ']');
  // Each case pairs a document with its expected texts joined by '|'. Where "args" repeats, the
  // last one counts at both levels, so [4] is the list. An escaped key still matches the path, and
  // a "]" inside a string does not end the list.
  const std::string cases[][2] = {
      {wrapped(R"([ -9223372036854775809 , )" + deep + R"(, "a\"]" ])"), "-9223372036854775809|" + deep + R"(|"a\"]")"},
      {R"({"big":18446744073709551616,"args":{"args":[1,{"x":[2]}]}})", R"(1|{"x":[2]})"},
      {R"({"args":{"args":[1]},"args":{"args":[2,3],"args":[4]}})", "4"},
      {R"( { "\u0061rgs" : { "x" : "]" , "args" : [ true , null ] } } )", "true|null"},
  };
  for (const auto& c : cases) {
    Result<Deferred> got = ParseDeferring(c[0], kPath);
    ASSERT_TRUE(got.Ok()) << c[0] << ": " << got.Err().Message();
    std::string texts;
    for (std::string_view t : got->Texts) texts += (texts.empty() ? "" : "|") + std::string(t);
    EXPECT_EQ(texts, c[1]) << c[0];
    ASSERT_NE(got->Buffer, nullptr) << c[0];
    // The deferred places hold null, the rest is whole.
    const JSON& list = got->Value["args"]["args"];
    // Every deferred position holds null, one per kept text, so the list equals an array of that
    // many nulls.
    EXPECT_EQ(list, JSON(std::vector<JSON>(got->Texts.size()))) << c[0];
  }
  // A list elsewhere, or none, leaves the value whole.
  Result<Deferred> none = ParseDeferring(R"({"big":18446744073709551616,"args":{"x":[1]}})", kPath);
  ASSERT_TRUE(none.Ok());
  EXPECT_TRUE(none->Texts.empty());
  EXPECT_EQ(none->Value["args"]["x"], JSON::array({1}));
}

TEST(JsonReadTest, ValuesAreReadInOrderFromTheirText) {
  const std::string list = R"([{"b":[1,2.5e0,"x\"y"],"a":null}, true, -7])";
  Result<Deferred> parsed = ParseDeferring(wrapped(list), kPath);
  ASSERT_TRUE(parsed.Ok());
  ASSERT_EQ(parsed->Texts.size(), 3U);
  std::string seen;
  // Read walks the kept text through callbacks. Fields gives each key with its value, and Elements
  // gives each item. Returning a null Error continues, and any other Error stops the walk and
  // comes back from Read.
  Error err = Read(parsed->Texts[0], [&](Reading& root) -> Error {
    return root.Fields([&](std::string_view key, Reading& v) -> Error {
      seen += std::string(key) + "=";
      if (v.kind() == Reading::Kind::Null) {
        seen += "null;";
        return nullptr;
      }
      return v.Elements([&](Reading& item) -> Error {
        if (item.kind() == Reading::Kind::String) {
          std::string s;
          if (Error e = item.String(s)) return e;
          seen += "s:" + s + ",";
        } else {
          Result<double> d = item.Double();
          if (!d) return d.Err();
          // Found gives the number's text exactly as written ("2.5e0"), while Double gives its
          // value, which writes as "2.5".
          seen += "n:" + item.Found() + "=" + Write(JSON(*d)) + ",";
        }
        return nullptr;
      });
    });
  });
  EXPECT_FALSE(err) << err.Message();
  EXPECT_EQ(seen, R"(b=n:1=1,n:2.5e0=2.5,s:x"y,a=null;)");
  const Error boolean = Read(parsed->Texts[1], [](Reading& v) -> Error {
    Result<bool> b = v.Bool();
    // The Bool result is read only after checking that it holds a value; anything but true becomes
    // an error.
    return b && *b ? nullptr : NewError("not true");
  });
  EXPECT_FALSE(boolean) << boolean.Message();
  // A callback's error stops the reading and comes back; a kind that does not fit is named.
  Error mismatch = Read(parsed->Texts[2], [](Reading& v) -> Error {
    std::string s;
    return v.String(s);
  });
  ASSERT_TRUE(mismatch);
  // Asking for a string from a number fails with a message that names the text found, here "-7".
  EXPECT_EQ(mismatch.Message(), "expected string, got -7");
  EXPECT_EQ(parsed->Texts[2], "-7");
}

TEST(JsonOrderedMapTest, LargeObjectsKeepOrderAndFindEveryKey) {
  JSON obj = JSON::object();
  constexpr int kKeys = 20000;
  // 7919 is prime and shares no factor with 20000, so (i * 7919) % 20000 visits every key once, in
  // scrambled order. That is far past kIndexFrom (12), so lookups go through the hashed slots.
  for (int i = 0; i < kKeys; ++i) obj[fmt::format("k{}", (i * 7919) % kKeys)] = i;
  ASSERT_EQ(obj.size(), static_cast<size_t>(kKeys));
  int expect = 0;
  for (auto it = obj.begin(); it != obj.end(); ++it, ++expect) {
    ASSERT_EQ(it.key(), fmt::format("k{}", (expect * 7919) % kKeys));
    ASSERT_EQ(it.value(), expect);
  }
  for (int i = 0; i < kKeys; ++i) ASSERT_TRUE(obj.contains(fmt::format("k{}", i))) << i;
  EXPECT_FALSE(obj.contains("k-1"));
  // Assigning to a present key changes its value in place; erasing keeps the order of the rest.
  obj["k0"] = "first";
  EXPECT_EQ(obj.begin().value(), "first");
  // k7919 was second (from i = 1). Erasing it moves k15838 (from i = 2) up to second, and rebuilds
  // the slot table so that later finds still hit.
  EXPECT_EQ(obj.erase("k7919"), 1u);
  EXPECT_EQ(obj.erase("k7919"), 0u);
  EXPECT_EQ(std::next(obj.begin()).key(), fmt::format("k{}", (2 * 7919) % kKeys));
  EXPECT_FALSE(obj.contains("k7919"));
  for (int i = 0; i < kKeys; i += 97) {
    if (i != 7919) {
      EXPECT_TRUE(obj.contains(fmt::format("k{}", i))) << i;
    }
  }
  // Copies and moves keep the lookup in step with the entries.
  JSON copy = obj;
  JSON moved = std::move(obj);
  EXPECT_EQ(copy, moved);
  EXPECT_EQ(copy.at("k5"), moved.at("k5"));
  // copy held 19999 entries after the erase. Dropping the first 100 leaves 19899, which is kKeys -
  // 101. The 101st entry of moved becomes copy's first.
  copy.erase(copy.begin(), std::next(copy.begin(), 100));
  EXPECT_EQ(copy.size(), kKeys - 101u);
  EXPECT_FALSE(copy.contains("k0"));
  EXPECT_TRUE(copy.contains(std::next(moved.begin(), 100).key()));
  // clear empties both the entries and the slots, so no stale position survives to be found.
  copy.clear();
  EXPECT_FALSE(copy.contains("k5"));
  copy["again"] = 1;
  EXPECT_EQ(Write(copy), R"({"again":1})");
  // Small objects, searched in place, behave the same.
  JSON small = JSON::object({{"b", 1}, {"a", 2}});
  small["b"] = 3;
  EXPECT_EQ(Write(small), R"({"b":3,"a":2})");
}

// Text is scanned many bytes at a time: an escape or a forbidden byte is found wherever it falls in a block.
TEST(JsonReadTest, StringsAreUnescapedWhereverTheEscapeFalls) {
  auto read = [](const std::string& token, std::string& out) {
    // The token is passed as a view with kReadPadding spaces after it in the same buffer, since
    // Read's input is padded past the view's end.
    const std::string padded = token + std::string(kReadPadding, ' ');
    return Read(std::string_view(padded.data(), token.size()), [&](Reading& v) { return v.String(out); });
  };
  for (size_t at = 0; at < 160; ++at) {
    const std::string before(at, 'a'), after(159 - at, 'b');
    std::string out;
    ASSERT_FALSE(read("\"" + before + "\\n" + after + "\"", out)) << at;
    EXPECT_EQ(out, before + "\n" + after) << at;
    ASSERT_FALSE(read("\"" + before + "\\u00e9" + after + "\"", out)) << at;
    EXPECT_EQ(out, before + "\xc3\xa9" + after) << at;
    // A raw control byte (0x01, 0x1f), an unknown escape and a lone surrogate must each make
    // String return an error, wherever they fall.
    for (const char* bad : {"\x01", "\x1f", "\\x", "\\ud800"}) {
      EXPECT_TRUE(read("\"" + before + bad + after + "\"", out)) << at << " " << bad;
    }
  }
}

}  // namespace
}  // namespace tolvy::base::json
