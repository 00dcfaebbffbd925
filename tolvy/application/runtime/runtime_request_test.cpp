/*
 * Tests Args and MapArgs through the text path. They pin which JSON types and number ranges each
 * getter takes, and check that non-object or malformed arguments give an empty table. They also
 * check how String reproduces text or rewrites decoded values, and that ToStruct reports missing
 * fields and absent or malformed input.
 */
#include "tolvy/application/runtime/runtime_request.hpp"

#include <gtest/gtest.h>

namespace tolvy::application {
namespace {

// Builds Args the way a transport holding undecoded text does, by calling UnmarshalJSON on a
// default instance.
Args raw(std::string_view text) {
  Args args;
  args.UnmarshalJSON(text);
  return args;
}

TEST(ArgsTest, GettersTakeOnlyTheirTypesAndNumbersThatFit) {
  const MapArgs m = raw(R"({"f":2.9,"n":-2.9,"big":1e12,"neg":-1,"byte":255.7,"t":true,"s":"true",
                            "three":3,"tenmillion":10000000,"null":null,"list":[1,"a"]})")
                        .AsMap();
  // 2.9 truncates to 2 and -2.9 to -2: toward zero, not down.
  EXPECT_EQ(m.Int("f"), 2);
  EXPECT_EQ(m.Int("n"), -2);
  EXPECT_EQ(m.Int("big"), std::nullopt);
  EXPECT_EQ(m.Int("s"), std::nullopt);
  EXPECT_EQ(m.UInt("neg"), std::nullopt);
  EXPECT_EQ(m.UInt("f"), 2u);
  // 255.7 truncates to 255 before the range check, so it fits a byte.
  EXPECT_EQ(m.UInt8("byte"), 255);
  EXPECT_EQ(m.UInt8("neg"), std::nullopt);
  EXPECT_EQ(m.Float64("f"), 2.9);
  EXPECT_EQ(m.Float64("s"), std::nullopt);
  EXPECT_EQ(m.Bool("t"), true);
  EXPECT_EQ(m.Bool("s"), std::nullopt);
  EXPECT_EQ(m.String("three"), "3");
  EXPECT_EQ(m.String("f"), "2.9");
  // Integral numbers still print as doubles, so ten million takes exponent form.
  EXPECT_EQ(m.String("tenmillion"), "1e+07");
  EXPECT_EQ(m.String("t"), "true");
  EXPECT_EQ(m.String("s"), "true");
  EXPECT_EQ(m.String("list"), "[1 a]");
  EXPECT_EQ(m.String("null"), std::nullopt);
  EXPECT_EQ(m.String("absent"), std::nullopt);
}

TEST(ArgsTest, ArgumentsThatAreNotAnObjectGiveAnEmptyTable) {
  for (std::string_view text : {"", "[1,2]", "null", "{bad", "5"}) {
    const MapArgs m = raw(text).AsMap();
    EXPECT_EQ(m.String("0"), std::nullopt) << text;
    EXPECT_EQ(m.Int("0"), std::nullopt) << text;
  }
}

TEST(ArgsTest, TextIsKeptAsGivenAndDecodedValuesPrintAsJSON) {
  EXPECT_EQ(raw(R"({ "a" : 1 })").String(), R"({ "a" : 1 })");
  EXPECT_EQ(raw("{bad").String(), "{bad");
  EXPECT_EQ(raw("{bad").Value(), nullptr);
  // A decoded value has no kept text, so it is written back and 1.0 loses its fraction.
  EXPECT_EQ(Args(base::JSON::parse(R"({"a":1.0})")).String(), R"({"a":1})");
  EXPECT_EQ(Args().String(), "");
}

struct point {
  int x = 0;
  int y = 0;
};
void from_json(const base::JSON& j, point& p) {
  j.at("x").get_to(p.x);
  j.at("y").get_to(p.y);
}

TEST(ArgsTest, ToStructDecodesOrSaysWhy) {
  point p;
  EXPECT_FALSE(raw(R"({"x":3,"y":4})").ToStruct(p));
  EXPECT_EQ(p.x, 3);
  EXPECT_EQ(p.y, 4);
  // The missing y makes at() throw, and ToStruct turns that into a returned error.
  EXPECT_TRUE(raw(R"({"x":3})").ToStruct(p));
  EXPECT_TRUE(raw("").ToStruct(p));
  EXPECT_TRUE(raw("{bad").ToStruct(p));
}

}  // namespace
}  // namespace tolvy::application
