/*
 * Checks the decoding, encoding and type texts of binding_values.hpp against fixed expectations.
 * The first test runs each case on both decoding roads: decodeValue on a parsed JSON value, and
 * decodeText on the argument's own text as a call hands it over. Where the roads agree, a case
 * names one message; where they differ, it names both. The other tests check that decoded values
 * stay exact, that the text road gives the same values as the value road, how results encode, and
 * the type texts of the parameter records.
 */
#include "tolvy/application/services/binding_values.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace app_test_values {

// An application type with JSON conversions of its own, so decodeAt takes its OwnFromJSON branch
// and typeText names it through qualifiedTypeName.
struct Person {
  std::string name;
  int age = 0;
};
// The generated from_json reads each member with at(), so a missing key or a value that is not an
// object throws. decodeAt turns that exception into an error without nlohmann's tag, as the
// "struct" cases below expect.
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(Person, name, age)

}  // namespace app_test_values

namespace tolvy::application::detail {
namespace {

using app_test_values::Person;

// Decodes text as a T, once from its parsed value and once straight from its text as a call's argument,
// and reports "ok" or the error's text; "value: ... | text: ..." where the two ways differ.
template <typename T>
std::string outcome(std::string_view text) {
  // Text that does not parse is a fault of the table, not a decoding failure, so it is reported
  // apart from any decoding message.
  base::Result<base::JSON> json = base::json::Parse<base::JSON>(text);
  if (!json) return "bad test input";
  base::Result<T> value = decodeValue<T>(*json);
  const std::string fromValue = value ? "ok" : value.Err().Message();
  // Wrapping the text as the only element of "args" and deferring that path yields the element's
  // own checked text, which is the form decodeText takes. A size other than one means the input
  // was not a single value; for example, "1,2" would give two texts.
  constexpr std::string_view path[] = {"args"};
  base::Result<base::json::Deferred> call =
      base::json::ParseDeferring(R"({"args":[)" + std::string(text) + "]}", path);
  if (!call || call->Texts.size() != 1) return "bad test input";
  base::Result<T> read = decodeText<T>(call->Texts[0]);
  const std::string fromText = read ? "ok" : read.Err().Message();
  // For "1e39", the value road prints the double as 1e+39 and the text road prints the digits as
  // sent, so that case lists both.
  return fromValue == fromText ? fromValue : "value: " + fromValue + " | text: " + fromText;
}

// decode is an instantiation of outcome, which lets one table mix target types.
struct DecodeCase {
  std::string name;
  std::function<std::string(std::string_view)> decode;
  std::string input;
  std::string want;
};

TEST(BindingValues, DecodingIsStrictAndSaysWhereAndWhy) {
  // Past the int64 range, the parsed value holds a double, so its message shows the rounded
  // number: -9223372036854775809 prints as -9223372036854776000. The text road shows the sent
  // digits because DecodeIntegerText judges the text itself.
  const std::vector<DecodeCase> cases = {
      {"string", outcome<std::string>, R"("World")", "ok"},
      {"number for string", outcome<std::string>, "3", "expected string, got 3"},
      {"null for string", outcome<std::string>, "null", "expected string, got null"},
      {"int", outcome<int>, "42", "ok"},
      {"integral float for int", outcome<int>, "2.0", "ok"},
      {"fraction for int", outcome<int>, "2.5", "expected integer in range [-2147483648, 2147483647], got 2.5"},
      {"int8 out of range", outcome<int8_t>, "200", "expected integer in range [-128, 127], got 200"},
      {"negative for unsigned", outcome<unsigned>, "-1", "expected integer in range [0, 4294967295], got -1"},
      {"text for int", outcome<int>, R"("2")", "expected integer in range [-2147483648, 2147483647], got string"},
      {"bool", outcome<bool>, "true", "ok"},
      {"number for bool", outcome<bool>, "1", "expected boolean, got 1"},
      {"double", outcome<double>, "1.5", "ok"},
      {"float", outcome<float>, "1.5", "ok"},
      {"float overflow", outcome<float>, "1e39",
       "value: expected float32, got 1e+39 | text: expected float32, got 1e39"},
      // Outside the type's range, on either road; a parsed value holds a double there, which names it.
      {"below int64", outcome<int64_t>, "-9223372036854775809",
       "value: expected integer in range [-9223372036854775808, 9223372036854775807], got -9223372036854776000 | "
       "text: expected integer in range [-9223372036854775808, 9223372036854775807], got -9223372036854775809"},
      {"above int64", outcome<int64_t>, "9223372036854775808",
       "expected integer in range [-9223372036854775808, 9223372036854775807], got 9223372036854775808"},
      {"widest uint64", outcome<uint64_t>, "18446744073709551615", "ok"},
      {"above uint64", outcome<uint64_t>, "18446744073709551616",
       "value: expected integer in range [0, 18446744073709551615], got 18446744073709552000 | "
       "text: expected integer in range [0, 18446744073709551615], got 18446744073709551616"},
      {"fraction rounded to the lowest int64", outcome<int64_t>, "-9223372036854775808.5",
       "value: expected integer in range [-9223372036854775808, 9223372036854775807], got -9223372036854776000 | "
       "text: expected integer in range [-9223372036854775808, 9223372036854775807], got -9223372036854775808.5"},
      {"fraction rounded to 2^53", outcome<int64_t>, "9007199254740992.5",
       "value: expected integer in range [-9223372036854775808, 9223372036854775807], got 9007199254740992 | "
       "text: expected integer in range [-9223372036854775808, 9223372036854775807], got 9007199254740992.5"},
      {"integral double below 2^53", outcome<int64_t>, "9007199254740991.0", "ok"},
      // From 2^53 on a double cannot tell an exact text from a rounded one: only the text road takes it.
      {"exact exponent past 2^53", outcome<int64_t>, "1e18",
       "value: expected integer in range [-9223372036854775808, 9223372036854775807], got 1000000000000000000 | "
       "text: ok"},
      // Only the text shows what a double rounds away.
      {"fraction a double loses", outcome<int>, "2147483646.00000000001",
       "value: ok | text: expected integer in range [-2147483648, 2147483647], got 2147483646.00000000001"},
      {"escaped text", outcome<std::string>, R"("a\u00e9\n")", "ok"},
      {"map of lists", outcome<std::map<std::string, std::vector<std::optional<int>>>>, R"({"a":[1,null],"b":[]})",
       "ok"},
      {"bad element deep in a map", outcome<std::map<std::string, std::vector<int>>>, R"({"a":[1,null]})",
       R"(["a"][1]: expected integer in range [-2147483648, 2147483647], got null)"},
      {"any value", outcome<base::JSON>, R"({"a":[1,null]})", "ok"},
      {"list", outcome<std::vector<std::string>>, R"(["a","b"])", "ok"},
      {"bad element", outcome<std::vector<std::string>>, R"(["a",2])", "[1]: expected string, got 2"},
      {"object for list", outcome<std::vector<int>>, "{}", "expected array, got object"},
      {"nested", outcome<std::vector<std::map<std::string, int>>>, R"([{"x":1},{"y":true}])",
       R"([1]["y"]: expected integer in range [-2147483648, 2147483647], got boolean)"},
      {"map", outcome<std::map<std::string, double>>, R"({"pi":3.14})", "ok"},
      {"list for map", outcome<std::map<std::string, double>>, "[]", "expected object, got array"},
      {"optional null", outcome<std::optional<int>>, "null", "ok"},
      {"optional value", outcome<std::optional<int>>, "7", "ok"},
      {"optional wrong", outcome<std::optional<int>>, R"("7")",
       "expected integer in range [-2147483648, 2147483647], got string"},
      {"variadic", outcome<Variadic<int>>, "[1,2,3]", "ok"},
      {"variadic not a list", outcome<Variadic<int>>, "1", "expected array, got 1"},
      {"struct", outcome<Person>, R"({"name":"Ada","age":36})", "ok"},
      {"struct missing key", outcome<Person>, R"({"name":"Ada"})", "key 'age' not found"},
      {"struct wrong type", outcome<Person>, R"({"name":1,"age":2})", "type must be string, but is number"},
      {"struct in list", outcome<std::vector<Person>>, R"([{"name":"Ada","age":36},3])",
       "[1]: cannot use at() with number"},
  };
  // The case name is printed with a failure because the table runs inside one test.
  for (const auto& c : cases) {
    EXPECT_EQ(c.decode(c.input), c.want) << c.name;
  }
}

// -9007199254740993 is 2^53 + 1 with the sign flipped, which no double holds. It can only compare
// equal if the parsed value kept it as an integer.
TEST(BindingValues, DecodedValuesKeepWhatThePageSent) {
  auto json = [](std::string_view text) { return *base::json::Parse<base::JSON>(text); };
  EXPECT_EQ(*decodeValue<std::vector<std::string>>(json(R"(["a","b"])")), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(*decodeValue<int64_t>(json("-9007199254740993")), -9007199254740993LL);
  EXPECT_EQ(*decodeValue<std::optional<int>>(json("null")), std::nullopt);
  Person p = *decodeValue<Person>(json(R"({"name":"Ada","age":36})"));
  EXPECT_EQ(p.name, "Ada");
  EXPECT_EQ(p.age, 36);
  // The keys arrive as b then a. The end hint of insert_or_assign is only a hint, so the map still
  // ends up in key order.
  auto flags = decodeValue<std::map<std::string, bool>>(json(R"({"b":true,"a":false})"));
  EXPECT_EQ(*flags, (std::map<std::string, bool>{{"a", false}, {"b", true}}));
}

// Five arguments of one call, each decoded from its own deferred text by the road its type allows.
TEST(BindingValues, ArgumentTextsDecodeToTheSameValues) {
  constexpr std::string_view path[] = {"args"};
  // The lowest int64 is read exactly here because integer types go through DecodeIntegerText on
  // the number's text.
  base::Result<base::json::Deferred> call = base::json::ParseDeferring(
      R"({"args":[{"b":[1,2],"a":[]}, "h\u00e9", -9223372036854775808, [true,false], null]})", path);
  ASSERT_TRUE(call.Ok());
  ASSERT_EQ(call->Texts.size(), 5U);
  EXPECT_EQ((*decodeText<std::map<std::string, std::vector<int>>>(call->Texts[0])),
            (std::map<std::string, std::vector<int>>{{"a", {}}, {"b", {1, 2}}}));
  EXPECT_EQ(*decodeText<std::string>(call->Texts[1]), "h\xc3\xa9");
  EXPECT_EQ(*decodeText<int64_t>(call->Texts[2]), std::numeric_limits<int64_t>::min());
  // Variadic reads a JSON list exactly as std::vector does.
  EXPECT_EQ(*decodeText<Variadic<bool>>(call->Texts[3]), (Variadic<bool>{true, false}));
  // The optional branch of readAt meets Kind::Null and resets the optional.
  EXPECT_EQ(*decodeText<std::optional<std::string>>(call->Texts[4]), std::nullopt);
  // Types read through a value: the any value and the application's own.
  EXPECT_EQ(*decodeText<base::JSON>(call->Texts[0]), *base::json::Parse<base::JSON>(R"({"b":[1,2],"a":[]})"));
}

// The std::string temporary takes the moving overload, and the empty optional takes the null
// branch.
TEST(BindingValues, ResultsEncodeAsJSON) {
  EXPECT_EQ(encodeValue(std::string("hi")), base::JSON("hi"));
  EXPECT_EQ(encodeValue(std::optional<int>()), base::JSON(nullptr));
  // age comes before name in the output although Person declares name first, so base::JSON objects
  // dump in key order.
  EXPECT_EQ(encodeValue(std::vector<Person>{{"Ada", 36}}).dump(), R"([{"age":36,"name":"Ada"}])");
  EXPECT_EQ(encodeValue(std::map<std::string, std::optional<int>>{{"a", 1}, {"b", std::nullopt}}).dump(),
            R"({"a":1,"b":null})");
}

// int and unsigned have bare names, and other integers carry their bit width: uint8_t is 1 byte
// times 8, giving "uint8".
TEST(BindingValues, TypeTextsFollowThePageSideNames) {
  EXPECT_EQ(typeText<std::string>(), "string");
  EXPECT_EQ(typeText<int>(), "int");
  EXPECT_EQ(typeText<unsigned>(), "uint");
  EXPECT_EQ(typeText<int64_t>(), "int64");
  EXPECT_EQ(typeText<uint8_t>(), "uint8");
  EXPECT_EQ(typeText<double>(), "float64");
  EXPECT_EQ(typeText<base::Error>(), "error");
  EXPECT_EQ(typeText<base::Context>(), "context.Context");
  // The text builds from the outside in: "[]" for the vector, "map[string]" for the map, "*" for
  // the optional, then "bool".
  EXPECT_EQ((typeText<std::vector<std::map<std::string, std::optional<bool>>>>()), "[]map[string]*bool");
  // Variadic shows as a plain list, the same as std::vector.
  EXPECT_EQ(typeText<Variadic<std::string>>(), "[]string");
  // An application type shows as its namespace and name joined by a dot.
  EXPECT_EQ(typeText<Person>(), "app_test_values.Person");
}

}  // namespace
}  // namespace tolvy::application::detail
