/*
 * Tests the registry of bound service methods. Each test declares small service classes with
 * TOLVY_SERVICE, adds them to a fresh Bindings through NewService and checks the results. The
 * checks cover lookups by name and by ID, the JSON a method describes itself with, and calls
 * through the bound handle. They also cover the refusals for duplicates, hash collisions and
 * objects that cannot be bound, one-step alias resolution and the order in which error marshallers
 * are asked.
 */
#include "tolvy/application/services/bindings.hpp"

#include <gtest/gtest.h>

#include "tolvy/base/sprintf.hpp"
#include "tolvy/internal/hash/fnv.hpp"

namespace {

namespace base = tolvy::base;
using tolvy::application::ServiceOptions;

class GreetService {
 public:
  std::string Greet(const std::string& name) { return "Hello " + name + "!"; }
};
TOLVY_SERVICE(GreetService, Greet);

// Declared out of name order; bound in name order.
class Unsorted {
 public:
  int Zeta() { return 0; }
  int Alpha() { return 0; }
  int Mid() { return 0; }
};
// Listed out of name order: the second Add of this type fails on Alpha, the first name in order,
// not on Zeta, the first listed.
TOLVY_SERVICE(Unsorted, Zeta, Alpha, Mid);

class LifeCycleOnly {
 public:
  base::Error ServiceStartup(const base::Context&, const ServiceOptions&) { return nullptr; }
  base::Error ServiceShutdown() { return nullptr; }
};
// Life-cycle names listed in the macro are dropped when the methods are declared, so this service
// adds cleanly with no bound methods.
TOLVY_SERVICE(LifeCycleOnly, ServiceStartup, ServiceShutdown);

class Twice {
 public:
  std::string Greet(const std::string& name) { return name; }
};
// Greet is listed twice, so one Add carries two declarations of the same name and the second
// clashes with the first.
TOLVY_SERVICE(Twice, Greet, Greet);

class WithContext {
 public:
  bool Check(base::Context ctx, int) { return ctx.Done(); }
};
TOLVY_SERVICE(WithContext, Check);

// main.CollideA.PingiNBTl and main.CollideB.PongbfxtD have the same FNV-1a hash.
class CollideA {
 public:
  void PingiNBTl() {}
};
TOLVY_SERVICE(CollideA, PingiNBTl);
class CollideB {
 public:
  // Aaa has no clash of its own; the collision test checks that it is still not registered once
  // its sibling is refused.
  void Aaa() {}
  void PongbfxtD() {}
};
TOLVY_SERVICE(CollideB, Aaa, PongbfxtD);
// Fails the build if these two names stop hashing alike, which the collision test depends on.
static_assert(tolvy::internal::hash::Fnv("main.CollideA.PingiNBTl") ==
              tolvy::internal::hash::Fnv("main.CollideB.PongbfxtD"));

template <typename T>
struct Box {
  T Get() { return T{}; }
};
using IntBox = Box<int>;
// Declared through the alias, as the macro needs for a template instance; the refusal test expects
// it to be rejected as generic all the same.
TOLVY_SERVICE(IntBox, Get);

// A free function, handed over by value in the refusal test.
int twice(int n) { return 2 * n; }

}  // namespace

namespace tolvy::application {
namespace {

// A registry with the application's default marshaller (no option given) and the given aliases.
Bindings registry(std::map<uint32_t, uint32_t> aliases = {}) {
  return Bindings(applicationMarshalError(nullptr), std::move(aliases));
}

// Turns Add's result into text: the error's message, or "ok" when Add returned no error.
std::string addError(Bindings& b, const Service& s) {
  base::Error err = b.Add(s);
  return err ? err.Message() : "ok";
}

TEST(Bindings, FilesMethodsUnderTheirNameAndIDAndCallsThroughTheObject) {
  Bindings b = registry();
  auto greeter = std::make_shared<GreetService>();
  ASSERT_FALSE(b.Add(NewService(greeter)));
  const BoundMethod* m = b.Get("main.GreetService.Greet");
  ASSERT_NE(m, nullptr);
  // The ID is fixed for this name, so a change to the hashing shows here; the JSON below carries
  // the same number in decimal.
  EXPECT_EQ(m->ID, 0x541c9805u);
  EXPECT_EQ(m->String(), "main.GreetService.Greet");
  EXPECT_EQ(b.GetByID(0x541c9805u), m);
  // Lookup by name is exact and case-sensitive.
  EXPECT_EQ(b.Get("main.GreetService.greet"), nullptr);
  EXPECT_EQ(b.GetByID(1), nullptr);
  // The parameter record has no name and the method has no comments, so neither key appears.
  EXPECT_EQ(base::JSON(*m).dump(),
            R"({"name":"Greet","inputs":[{"type":"string"}],"outputs":[{"type":"string"}],"id":1411160069})");

  base::JSON args = base::JSON::array({"World"});
  // A bare JSON array converts to CallArguments with no texts, so each value is decoded from JSON.
  auto r = m->Method(base::Background(), args.get_ref<const base::JSON::array_t&>());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Values, std::vector<base::JSON>{"Hello World!"});
  args = base::JSON::array({"World", "again"});
  r = m->Method(base::Background(), args.get_ref<const base::JSON::array_t&>());
  ASSERT_FALSE(r);
  // The count is checked before any decoding: one declared parameter against two values.
  EXPECT_EQ(r.Err().Message(), "main.GreetService.Greet expects 1 arguments, got 2");
}

TEST(Bindings, AContextFirstIsTheCallsContext) {
  Bindings b = registry();
  ASSERT_FALSE(b.Add(NewService(std::make_shared<WithContext>())));
  const BoundMethod* m = b.Get("main.WithContext.Check");
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(m->needsContext);
  EXPECT_FALSE(m->isVariadic);
  // Check declares a Context and an int; Inputs keeps both, though the page sends only the int.
  EXPECT_EQ(m->Inputs.size(), 2u);
}

TEST(Bindings, LifeCycleOperationsAreNeverBound) {
  Bindings b = registry();
  EXPECT_EQ(addError(b, NewService(std::make_shared<LifeCycleOnly>())), "ok");
  EXPECT_EQ(b.Get("main.LifeCycleOnly.ServiceStartup"), nullptr);
  EXPECT_EQ(b.Get("main.LifeCycleOnly.ServiceShutdown"), nullptr);
  EXPECT_EQ(b.GetByID(internal::hash::Fnv("main.LifeCycleOnly.ServiceStartup")), nullptr);
}

TEST(Bindings, ASecondServiceOfOneTypeFailsOnTheFirstMethodInNameOrder) {
  Bindings b = registry();
  ASSERT_EQ(addError(b, NewService(std::make_shared<Unsorted>())), "ok");
  // The message names one method only: the check stops at the first clash.
  EXPECT_EQ(addError(b, NewService(std::make_shared<Unsorted>())),
            "bound method 'main.Unsorted.Alpha' is already registered. Please note that you can register at most one "
            "service of each type; additional instances must be wrapped in dedicated structs");
  EXPECT_EQ(addError(b, NewService(std::make_shared<Twice>())),
            "bound method 'main.Twice.Greet' is already registered. Please note that you can register at most one "
            "service of each type; additional instances must be wrapped in dedicated structs");
  // The refused Twice leaves nothing behind, not even its first Greet.
  EXPECT_EQ(b.Get("main.Twice.Greet"), nullptr);
}

TEST(Bindings, AHashCollisionRefusesTheWholeService) {
  Bindings b = registry();
  ASSERT_EQ(addError(b, NewService(std::make_shared<CollideA>())), "ok");
  // PongbfxtD collides with the method CollideA already registered, so all of CollideB is refused.
  EXPECT_EQ(addError(b, NewService(std::make_shared<CollideB>())),
            "oh wow, we're sorry about this! Amazingly, a hash collision was detected for method "
            "'main.CollideB.PongbfxtD' (it generates the same hash as 'main.CollideA.PingiNBTl'). To use this "
            "method, please rename it. Sorry :(");
  // Aaa passed its check, but a failing service registers none of its methods.
  EXPECT_EQ(b.Get("main.CollideB.Aaa"), nullptr);
  EXPECT_EQ(b.GetByID(internal::hash::Fnv("main.CollideA.PingiNBTl"))->FQN, "main.CollideA.PingiNBTl");
}

TEST(Bindings, OnlyASharedObjectOfAClassCanBeBound) {
  Bindings b = registry();
  // A class handed by value is not a shared object; the refusal uses its qualified name.
  EXPECT_EQ(addError(b, NewService(GreetService{})),
            "main.GreetService is a named type, not a pointer to named type");
  EXPECT_EQ(addError(b, NewService(42)), "int is not a pointer to named type");
  // For a non-class type the text is the type that was handed over, the shared pointer itself.
  EXPECT_EQ(addError(b, NewService(std::make_shared<int>(1))), "std::shared_ptr<int> is not a pointer to named type");
  EXPECT_EQ(addError(b, NewService(twice)),
            "int (*)(int) is a function, not a pointer to named type. Tolvy v2 has deprecated the binding of "
            "functions. Please define your functions as methods on a struct and bind a pointer to that struct");
  // The lambda's type text depends on the compiler, so only the common part of the message is
  // checked.
  const std::string lambda = addError(b, NewService([](int n) { return n; }));
  EXPECT_NE(lambda.find(" is a function, not a pointer to named type."), std::string::npos) << lambda;
  EXPECT_EQ(addError(b, NewService(std::make_shared<IntBox>())),
            "main.Box<int> is a generic type. Generic bound types are not supported");
  // An empty Service has no instance and reports as <nil>.
  EXPECT_EQ(addError(b, Service()), "<nil> is not a pointer to named type");
}

TEST(Bindings, AnAliasResolvesOneStep) {
  const uint32_t greet = internal::hash::Fnv("main.GreetService.Greet");
  // Alias 1 leads to the real ID; alias 2 leads only to alias 1.
  Bindings b = registry({{1, greet}, {2, 1}});
  ASSERT_FALSE(b.Add(NewService(std::make_shared<GreetService>())));
  EXPECT_EQ(b.GetByID(1), b.Get("main.GreetService.Greet"));
  EXPECT_EQ(b.GetByID(greet), b.Get("main.GreetService.Greet"));
  // Only one step is followed: 2 leads to 1, which is not looked up again as an alias, so nothing
  // is found.
  EXPECT_EQ(b.GetByID(2), nullptr);
}

// An error value with its own JSON; a negative code makes its MarshalJSON fail.
class CodedError final : public base::ErrorValue, public JSONMarshaler {
 public:
  explicit CodedError(int code) : code_(code) {}
  std::string Message() const override { return "coded"; }
  base::Result<base::JSON> MarshalJSON() const override {
    if (code_ < 0) return base::NewError("cannot");
    return base::JSON{{"code", code_}};
  }

 private:
  int code_;
};

TEST(Bindings, ErrorMarshallersAskServiceThenApplicationThenDefault) {
  const base::Error forService = base::NewError("service");
  const base::Error forApp = base::NewError("app");
  MarshalErrorFunc appOption = [&](const base::Error& e) -> std::optional<std::string> {
    if (e == forApp || e == forService) return R"("by app")";
    return std::nullopt;
  };
  ServiceOptions options{.MarshalError = [&](const base::Error& e) -> std::optional<std::string> {
    if (e == forService) return R"("by service")";
    return std::nullopt;
  }};
  Bindings b(applicationMarshalError(appOption), {});
  ASSERT_FALSE(b.Add(NewServiceWithOptions(std::make_shared<GreetService>(), options)));
  ASSERT_FALSE(b.Add(NewService(std::make_shared<Unsorted>())));
  // own is the service's marshaller chained before the application's; plain has only the
  // application's.
  const MarshalErrorFunc& own = b.Get("main.GreetService.Greet")->marshalError;
  const MarshalErrorFunc& plain = b.Get("main.Unsorted.Mid")->marshalError;

  EXPECT_EQ(own(forService), R"("by service")");
  // forApp gets nothing from the service's option and is answered by the application's.
  EXPECT_EQ(own(forApp), R"("by app")");
  // Neither option answers, and the default marshals an error without its own JSON as {}.
  EXPECT_EQ(own(base::NewError("other")), "{}");
  EXPECT_EQ(plain(forService), R"("by app")");
  EXPECT_EQ(plain(base::MakeError<CodedError>(7)), R"({"code":7})");
  // Only the error value itself is asked: wrapping hides its JSON, as it hides its fields.
  EXPECT_EQ(plain(base::Errorf("wrapped: %w", base::MakeError<CodedError>(7))), "{}");
  // A failing MarshalJSON gives nothing rather than text.
  EXPECT_EQ(DefaultMarshalError(base::MakeError<CodedError>(-1)), std::nullopt);
}

}  // namespace
}  // namespace tolvy::application
