/*
 * Tests how TOLVY_SERVICE declarations become method descriptions and how their invokers run
 * calls. Calc declares one method for each parameter and result shape. Web only offers HTTP
 * serving and a name. Deep and Hidden sit in named namespaces to check package paths. The call
 * helper parses a JSON argument list, finds the method by name through the method helper, and
 * renders either the invoker's error or the returned values followed by each returned error.
 */
#include "tolvy/application/services/service_declaration.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "tolvy/application/services/service.hpp"
#include "tolvy/base/http/recorder.hpp"

namespace {

using tolvy::application::ServiceOptions;
using tolvy::application::Variadic;
namespace base = tolvy::base;

// Decoded from and encoded to a JSON object with keys x and y; the Move cases show that decoding
// needs both keys.
struct Point {
  int x = 0;
  int y = 0;
};
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(Point, x, y)

// Every parameter and result form a bound method may have.
class Calc {
 public:
  int Add(int a, int b) { return a + b; }
  // The declared parameters are context, separator and variadic part, so callers send two JSON
  // values and the second must be an array: ["-",["a","b","c"]] gives "a-b-c".
  std::string Join(base::Context ctx, const std::string& sep, Variadic<std::string> parts) {
    // A cancelled context makes the result "cancelled", which is how the context test sees that
    // the caller's context was handed through.
    if (ctx.Done()) return "cancelled";
    std::string out;
    // The separator goes before every part but the first; with no parts the result is empty.
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? sep : "") + parts[i];
    return out;
  }
  // Counts runs so the invoker test can check that only the one well-formed Nothing call reached
  // the method.
  void Nothing() { ++calls; }
  base::Error Fail(bool fail) { return fail ? base::NewError("failed") : nullptr; }
  base::Result<int> Half(int n) const {
    if (n % 2 != 0) return base::NewError("odd");
    return n / 2;
  }
  std::tuple<std::string, int, base::Error> Pair(const std::string& s) { return {s, int(s.size()), nullptr}; }
  // Both errors are reported in order and the int value is left out of the results, as the "[] !a
  // !b" case shows.
  std::tuple<int, base::Error, base::Error> TwoErrors() { return {1, base::NewError("a"), base::NewError("b")}; }
  Point Move(Point p, std::map<std::string, int> by) {
    // by is a copy, so a missing key is inserted as 0 and leaves that coordinate unchanged:
    // {"x":10} moves (1,2) to (11,2).
    return {p.x + by["x"], p.y + by["y"]};
  }
  std::optional<int> Maybe(std::optional<int> v) noexcept { return v; }
  base::JSON Echo(base::JSON v) { return v; }
  void Throw() { throw std::runtime_error("boom"); }
  base::Error ServiceStartup(const base::Context&, const ServiceOptions&) { return nullptr; }

  int calls = 0;
};
// ServiceStartup is listed here but is kept out of Methods and only reported through
// HasServiceStartup.
TOLVY_SERVICE(Calc, Add, Join, Nothing, Fail, Half, Pair, TwoErrors, Move, Maybe, Echo, Throw, ServiceStartup);

// A service whose HTTP face is its own.
class Web {
 public:
  void ServeHTTP(base::http::ResponseWriter& w, base::http::Request&) {
    w.WriteHeader(201);
    (void)w.Write("served");
  }
  std::string ServiceName() const { return "web"; }
};
// Neither ServeHTTP nor ServiceName becomes a callable method, so Web's method list is empty.
TOLVY_SERVICE(Web, ServeHTTP, ServiceName);

}  // namespace

namespace app_test_outer::inner {
class Deep {
 public:
  int Zero() { return 0; }
};
TOLVY_SERVICE(Deep, Zero);
namespace {
// Lives in an anonymous namespace, which packagePath skips, so its path is still
// app_test_outer.inner.
struct Hidden {};
}  // namespace
}  // namespace app_test_outer::inner

namespace tolvy::application {
namespace {

template <typename>
struct Box {};

TEST(ServiceDeclaration, PackagesComeFromTheNamespaces) {
  // A type in the file's top-level anonymous namespace gets the package path main.
  EXPECT_EQ(detail::packagePath<Calc>(), "main");
  EXPECT_EQ(detail::typeName<Calc>(), "Calc");
  EXPECT_EQ(detail::packagePath<app_test_outer::inner::Deep>(), "app_test_outer.inner");
  EXPECT_EQ(detail::typeName<app_test_outer::inner::Deep>(), "Deep");
  EXPECT_EQ(detail::packagePath<app_test_outer::inner::Hidden>(), "app_test_outer.inner");
  // Template arguments do not contribute: the path comes from Box's own namespaces, with the
  // anonymous one left out.
  EXPECT_EQ((detail::packagePath<Box<std::pair<int, int>>>()), "tolvy.application");
  EXPECT_EQ(detail::typeName<Box<int>>(), "Box<int>");
  // packagePath can be evaluated at compile time.
  static_assert(detail::packagePath<app_test_outer::inner::Deep>() == "app_test_outer.inner");
  // Both ways compilers spell a template's signature.
  EXPECT_EQ(detail::spelledType("constexpr std::string_view f() [with T = a::B<c::D>; std::string_view = x]"),
            "a::B<c::D>");
  // The spelling is what follows "T = " up to the closing bracket or a semicolon; brackets inside
  // the type, as in int[3], are kept.
  EXPECT_EQ(detail::spelledType("std::string_view f() [T = (anonymous namespace)::Q]"), "(anonymous namespace)::Q");
  EXPECT_EQ(detail::spelledType("f() [T = int[3]]"), "int[3]");
}

// Finds a declared method by name; an unknown name throws, which fails the test that asked for it.
const MethodDeclaration& method(const Service& s, std::string_view name) {
  for (const auto& m : s.Instance()->Methods()) {
    if (m.Name == name) return m;
  }
  throw std::logic_error("no method " + std::string(name));
}

std::vector<std::string> typeNames(const std::vector<Parameter>& params) {
  std::vector<std::string> out;
  for (const auto& p : params) out.push_back(p.TypeName);
  return out;
}

TEST(ServiceDeclaration, ListsTheDeclaredMethodsWithoutTheLifeCycle) {
  Service s = NewService(std::make_shared<Calc>());
  std::vector<std::string_view> names;
  for (const auto& m : s.Instance()->Methods()) names.push_back(m.Name);
  // Declaration order is kept, and ServiceStartup is dropped even though TOLVY_SERVICE listed it.
  EXPECT_EQ(names, (std::vector<std::string_view>{"Add", "Join", "Nothing", "Fail", "Half", "Pair", "TwoErrors",
                                                  "Move", "Maybe", "Echo", "Throw"}));
  const auto& join = method(s, "Join");
  EXPECT_TRUE(join.needsContext);
  EXPECT_TRUE(join.isVariadic);
  // Types are spelled in Go style: the context as context.Context, the variadic part as []string,
  // std::map<std::string, int> as map[string]int and Point as main.Point.
  EXPECT_EQ(typeNames(join.Inputs), (std::vector<std::string>{"context.Context", "string", "[]string"}));
  EXPECT_EQ(typeNames(join.Outputs), (std::vector<std::string>{"string"}));
  EXPECT_FALSE(method(s, "Add").needsContext);
  EXPECT_FALSE(method(s, "Add").isVariadic);
  // A base::Result<int> becomes two outputs, the value and an error.
  EXPECT_EQ(typeNames(method(s, "Half").Outputs), (std::vector<std::string>{"int", "error"}));
  EXPECT_EQ(typeNames(method(s, "Pair").Outputs), (std::vector<std::string>{"string", "int", "error"}));
  EXPECT_EQ(typeNames(method(s, "Nothing").Outputs), std::vector<std::string>{});
  EXPECT_EQ(typeNames(method(s, "Move").Inputs), (std::vector<std::string>{"main.Point", "map[string]int"}));
  EXPECT_TRUE(method(s, "Fail").Outputs[0].IsError());
  EXPECT_TRUE(s.Instance()->HasServiceStartup());
  EXPECT_FALSE(s.Instance()->HasServiceShutdown());
  // Calc has no ServiceName method, so no name is given.
  EXPECT_FALSE(s.Instance()->ServiceName().has_value());
  EXPECT_EQ(s.Instance()->HTTPHandler(), nullptr);

  Service web = NewService(std::make_shared<Web>());
  EXPECT_TRUE(web.Instance()->Methods().empty());
  EXPECT_EQ(web.Instance()->ServiceName(), "web");
}

TEST(ServiceDeclaration, AServiceWithServeHTTPIsItsOwnHandler) {
  Service web = NewService(std::make_shared<Web>());
  base::http::HandlerPtr handler = web.Instance()->HTTPHandler();
  ASSERT_NE(handler, nullptr);
  base::http::ResponseRecorder w;
  base::http::Request r;
  handler->ServeHTTP(w, r);
  EXPECT_EQ(w.Code(), 201);
  EXPECT_EQ(w.Body(), "served");
}

// The outcome of one call as text: the error, or the values and errors it returned.
std::string call(const Service& s, std::string_view name, std::string_view args,
                 const base::Context& ctx = base::Background()) {
  // Each test input is a valid JSON array, so the parse result is dereferenced directly.
  base::JSON list = *base::json::Parse<base::JSON>(args);
  const auto& m = method(s, name);
  // Matches the name the argument-count errors carry, such as main.Calc.Add.
  const std::string fqn = "main.Calc." + std::string(name);
  base::Result<MethodResults> r =
      m.invoke(s.Instance()->Object().get(), fqn, ctx, list.get_ref<const base::JSON::array_t&>());
  // Invoker failures come back as an error instead of results, whether from a wrong argument count
  // or from decoding.
  if (!r) return "error: " + r.Err().Message();
  std::string out = base::JSON(r->Values).dump();
  // Non-null returned errors follow the values, each prefixed with !; a null error adds nothing,
  // as Fail(false) shows.
  for (const auto& e : r->Errors) out += " !" + e.Message();
  return out;
}

TEST(ServiceDeclaration, TheInvokerDecodesEachArgumentAndCollectsTheResults) {
  Service s = NewService(std::make_shared<Calc>());
  struct Case {
    std::string_view method, args, want;
  };
  // Counts include the context parameter, so Join with ["-"] sends 1 value plus the context, 2 of
  // 3. Decode indices count only the sent values and start at 0. When a non-null error is returned
  // the values are left out, so Half(3) gives "[] !odd".
  const Case cases[] = {
      {"Add", "[1,2]", "[3]"},
      {"Add", "[1]", "error: main.Calc.Add expects 2 arguments, got 1"},
      {"Add", "[1,2,3]", "error: main.Calc.Add expects 2 arguments, got 3"},
      {"Add", R"([1,"2"])",
       "error: could not parse argument #1: expected integer in range [-2147483648, 2147483647], got string"},
      {"Add", "[1.5,2]",
       "error: could not parse argument #0: expected integer in range [-2147483648, 2147483647], got 1.5"},
      // The context is not sent but counts among the parameters; the variable part is one list.
      {"Join", R"(["-",["a","b","c"]])", R"(["a-b-c"])"},
      {"Join", R"(["-",[]])", R"([""])"},
      {"Join", R"(["-"])", "error: main.Calc.Join expects 3 arguments, got 2"},
      {"Join", R"(["-","a","b"])", "error: main.Calc.Join expects 3 arguments, got 4"},
      {"Join", R"(["-","a"])", "error: could not parse argument #1: expected array, got string"},
      {"Join", R"(["-",["a",1]])", "error: could not parse argument #1: [1]: expected string, got 1"},
      {"Nothing", "[]", "[]"},
      {"Fail", "[true]", "[] !failed"},
      {"Fail", "[false]", "[]"},
      {"Fail", "[null]", "error: could not parse argument #0: expected boolean, got null"},
      {"Half", "[4]", "[2]"},
      {"Half", "[3]", "[] !odd"},
      {"Pair", R"(["abc"])", R"(["abc",3])"},
      {"TwoErrors", "[]", "[] !a !b"},
      {"Move", R"([{"x":1,"y":2},{"x":10}])", R"([{"x":11,"y":2}])"},
      {"Move", R"([{"x":1},{}])", "error: could not parse argument #0: key 'y' not found"},
      {"Move", R"([{"x":1,"y":2},{"x":"far"}])",
       R"(error: could not parse argument #1: ["x"]: expected integer in range [-2147483648, 2147483647], got string)"},
      {"Maybe", "[null]", "[null]"},
      {"Maybe", "[5]", "[5]"},
      {"Echo", R"([{"b":1,"a":[true]}])", R"([{"b":1,"a":[true]}])"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call(s, c.method, c.args), c.want) << c.method << " " << c.args;
  }
  EXPECT_EQ(s.Instance<Calc>()->calls, 1);  // only the well-formed call of Nothing ran
}

TEST(ServiceDeclaration, TheInvokerHandsOverTheContextAndLetsExceptionsThrough) {
  Service s = NewService(std::make_shared<Calc>());
  auto [ctx, cancel] = base::WithCancel(base::Background());
  // Cancelled before the call, so Join sees Done and answers "cancelled".
  cancel();
  EXPECT_EQ(call(s, "Join", R"(["-",["a"]])", ctx), R"(["cancelled"])");
  // An exception from the method is not turned into an error result; it reaches the caller of
  // invoke.
  EXPECT_THROW(call(s, "Throw", "[]"), std::runtime_error);
}

TEST(ServiceDeclaration, ADecodeFailureCarriesTheIndexAndTheDecoderError) {
  Service s = NewService(std::make_shared<Calc>());
  base::JSON args = base::JSON::array({1, "x"});
  auto r = method(s, "Add").invoke(s.Instance()->Object().get(), "main.Calc.Add", base::Background(),
                                   args.get_ref<const base::JSON::array_t&>());
  ASSERT_FALSE(r);
  // The failure is an ArgumentDecodeError, reached through base::As, which keeps the 0-based index
  // of the failing sent value and the decoder's own error.
  const auto* decode = base::As<ArgumentDecodeError>(r.Err());
  ASSERT_NE(decode, nullptr);
  EXPECT_EQ(decode->Index(), 1u);
  EXPECT_EQ(decode->Cause().Message(), "expected integer in range [-2147483648, 2147483647], got string");
}

}  // namespace
}  // namespace tolvy::application
