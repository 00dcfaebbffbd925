/*
 * Tests the error handle, Result, Go-style Sprintf and GoQuote. The error tests check that %w
 * records a cause that Is and As can find while %v only prints it, that identity rather than text
 * decides Is, and that Join drops nulls. The formatting tables pin Go's output for width,
 * precision, flags, floats, containers and misuse of verbs.
 */
#include "tolvy/base/error.hpp"

#include <gtest/gtest.h>

#include "tolvy/base/quote.hpp"
#include "tolvy/base/result.hpp"
#include "tolvy/base/sprintf.hpp"

namespace tolvy::base {
namespace {

TEST(ErrorTest, NullMeansNoError) {
  Error none;
  EXPECT_FALSE(none);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(none.Message(), "<nil>");
  EXPECT_FALSE(none.Unwrap());
}

TEST(ErrorTest, WrapKeepsCauseAndTextAsGoPrintsIt) {
  Error sentinel = NewError("disk full");
  // %w both prints the cause's text and records it as the cause, so Unwrap returns the same
  // handle.
  Error wrapped = Errorf("error starting service '%s': %w", "B", sentinel);
  EXPECT_EQ(wrapped.Message(), "error starting service 'B': disk full");
  EXPECT_EQ(wrapped.Unwrap(), sentinel);
  Error outer = Errorf("run: %w", wrapped);
  EXPECT_TRUE(Is(outer, sentinel));
  // A fresh error with the same text is a different value, so Is fails.
  EXPECT_FALSE(Is(outer, NewError("disk full")));  // identity, not text
  // %v only prints the text and records no cause.
  EXPECT_FALSE(Is(Errorf("no cause: %v", sentinel), sentinel));
}

// A typed error with an extra field that As can recover.
struct CodeError final : ErrorValue {
  explicit CodeError(int c) : code(c) {}
  std::string Message() const override { return "code " + std::to_string(code); }
  int code;
};

TEST(ErrorTest, AsFindsTypedErrorAlongChain) {
  Error typed = MakeError<CodeError>(42);
  // Two Errorf layers, so As has to go down two causes to reach the typed value.
  Error outer = Errorf("a: %w", Errorf("b: %w", typed));
  const CodeError* found = As<CodeError>(outer);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->code, 42);
  EXPECT_EQ(As<CodeError>(NewError("x")), nullptr);
  EXPECT_EQ(outer.Message(), "a: b: code 42");
}

TEST(ErrorTest, JoinSkipsNullAndJoinsByNewline) {
  Error a = NewError("a"), b = NewError("b");
  EXPECT_FALSE(Join({nullptr, nullptr}));
  Error j = Join({a, nullptr, b});
  EXPECT_EQ(j.Message(), "a\nb");
  // Is reaches b through the JoinError's causes.
  EXPECT_TRUE(Is(j, b));
}

TEST(ResultTest, HoldsValueOrError) {
  Result<int> ok = 3;
  ASSERT_TRUE(ok.Ok());
  EXPECT_EQ(*ok, 3);
  Result<int> bad = NewError("nope");
  EXPECT_FALSE(bad.Ok());
  EXPECT_EQ(bad.Err().Message(), "nope");
  EXPECT_EQ(bad.ValueOr(7), 7);
}

TEST(SprintfTest, GoVerbs) {
  struct Case {
    std::string got, want;
  };
  // The last rows pin Go's markers for misuse: a missing argument, an extra argument and a verb
  // that does not match the argument type.
  const Case cases[] = {
      {Sprintf("%s|%v|%d", "x", 12, -7), "x|12|-7"},
      {Sprintf("%q", "a\"b\n"), R"("a\"b\n")"},
      {Sprintf("%5d|%-5d|%05d", 42, 42, -42), "   42|42   |-0042"},
      {Sprintf("%x %X %#x %o %b", 255, 255, 255, 8, 5), "ff FF 0xff 10 101"},
      {Sprintf("%.3d|%.3d|%+.3d|%#.4x|%-6.3d|", 5, -5, 5, 255, -5), "005|-005|+005|0x00ff|-005  |"},
      {Sprintf("%t %v", true, false), "true false"},
      {Sprintf("%v %v %v %v", 1.0, 3.25, 1e21, 1e-7), "1 3.25 1e+21 1e-07"},
      {Sprintf("%v %g", 1000000.0, 123456.0), "1e+06 123456"},
      {Sprintf("%.2f %f %e", 3.14159, 1.5, 1234.5), "3.14 1.500000 1.234500e+03"},
      {Sprintf("%c %q %U", 0x4E16, 'x', 0x41), "\xe4\xb8\x96 'x' U+0041"},
      {Sprintf("%.3s|%8s|%-4s|", "abcdef", "r", "l"), "abc|       r|l   |"},
      {Sprintf("100%%"), "100%"},
      {Sprintf("%d %d", 1), "1 %!d(MISSING)"},
      {Sprintf("%d", 1, "x"), "1%!(EXTRA string=x)"},
      {Sprintf("%d", "x"), "%!d(string=x)"},
      {Sprintf("%v", std::vector<int>{1, 2, 3}), "[1 2 3]"},
      {Sprintf("%v", Error()), "<nil>"},
      {Sprintf("%v", nlohmann::json::parse(R"({"b":[1,"x"],"a":null})")), "map[a:<nil> b:[1 x]]"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(GoQuoteTest, EscapesLikeGo) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"plain", R"("plain")"},
      {"tab\there\\", R"("tab\there\\")"},
      {"\x01\x7f", R"("\x01\x7f")"},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
      {"bad\xff", R"("bad\xff")"},
      {"\xe2\x80\xa8", R"("\u2028")"},
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},
      {"\xc2\xa0", R"("\u00a0")"},
      // Unassigned before the specials: escaped; their assigned neighbours print.
      {"\xef\xbf\xaf\xef\xbf\xb0\xef\xbf\xb8", R"("\uffef\ufff0\ufff8")"},
      {"\xef\xbf\xae\xef\xbf\xbc\xef\xbf\xbd", "\"\xef\xbf\xae\xef\xbf\xbc\xef\xbf\xbd\""},
  };
  for (const auto& c : cases) EXPECT_EQ(GoQuote(c.in), c.want) << c.in;
  EXPECT_EQ(GoQuoteRune('\''), R"('\'')");
  EXPECT_EQ(GoQuoteRune('"'), R"('"')");
  EXPECT_EQ(GoQuoteRune(0xD800), "'\xef\xbf\xbd'");
}

}  // namespace
}  // namespace tolvy::base
