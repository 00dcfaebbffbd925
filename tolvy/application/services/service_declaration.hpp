// The declaration of a service's callable methods, written once next to the class in the class's own
// namespace:
//
//   class GreetService {
//    public:
//     std::string Greet(const std::string& name);
//   };
//   TOLVY_SERVICE(GreetService, Greet);   // global namespace: main.GreetService.Greet
//
// The macro defines tolvyDescribeService(GreetService*) beside the class, where argument-dependent lookup
// finds it. From the member pointers it yields each method's parameter and result records and an invoker
// that decodes the page's arguments and calls the method. ServiceName, ServiceStartup, ServiceShutdown and
// ServeHTTP belong to the life cycle: they are found by concepts and never callable from a page, also when
// listed. A class template instance is declared through an alias (the macro splits its argument at commas).
#pragma once

#include <concepts>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "tolvy/application/services/binding_values.hpp"
#include "tolvy/application/services/service_instance.hpp"
#include "tolvy/application/services/type_name.hpp"
#include "tolvy/base/http/handler.hpp"

// Defines an inline tolvyDescribeService(Type*) that appends one declaration per listed name, in
// list order; with no names, __VA_OPT__ leaves a body that returns an empty vector. The trailing
// static_assert takes the semicolon written after the macro, so no stray empty declaration is left
// at namespace scope.
#define TOLVY_SERVICE(Type, ...)                                                          \
  inline ::std::vector<::tolvy::application::MethodDeclaration> tolvyDescribeService(Type*) { \
    ::std::vector<::tolvy::application::MethodDeclaration> tolvyMethods;                   \
    __VA_OPT__(TOLVY_DETAIL_FOR_EACH(TOLVY_DETAIL_DECLARE_METHOD, Type, __VA_ARGS__))    \
    return tolvyMethods;                                                                   \
  }                                                                                        \
  static_assert(true, "TOLVY_SERVICE ends with a semicolon")

// #name becomes the methodName template argument, so the life-cycle check runs on the literal at
// compile time.
#define TOLVY_DETAIL_DECLARE_METHOD(Type, name) \
  ::tolvy::application::detail::declareMethod<Type, &Type::name, #name>(tolvyMethods);

// Applies macro(Type, name) to every name (up to 256).
#define TOLVY_DETAIL_PARENS ()
// Each nesting level multiplies the number of rescans. Each rescan lets one pending FOR_EACH_AGAIN
// step run, so this depth bounds how many names one macro use can take.
#define TOLVY_DETAIL_EXPAND(...) TOLVY_DETAIL_EXPAND3(TOLVY_DETAIL_EXPAND3(TOLVY_DETAIL_EXPAND3(TOLVY_DETAIL_EXPAND3(__VA_ARGS__))))
#define TOLVY_DETAIL_EXPAND3(...) TOLVY_DETAIL_EXPAND2(TOLVY_DETAIL_EXPAND2(TOLVY_DETAIL_EXPAND2(TOLVY_DETAIL_EXPAND2(__VA_ARGS__))))
#define TOLVY_DETAIL_EXPAND2(...) TOLVY_DETAIL_EXPAND1(TOLVY_DETAIL_EXPAND1(TOLVY_DETAIL_EXPAND1(TOLVY_DETAIL_EXPAND1(__VA_ARGS__))))
#define TOLVY_DETAIL_EXPAND1(...) __VA_ARGS__
#define TOLVY_DETAIL_FOR_EACH(macro, Type, ...) \
  __VA_OPT__(TOLVY_DETAIL_EXPAND(TOLVY_DETAIL_FOR_EACH_STEP(macro, Type, __VA_ARGS__)))
// FOR_EACH_AGAIN is separated from its parentheses by PARENS, so it is not expanded in the same
// scan. The next rescan by EXPAND turns it into FOR_EACH_STEP with the remaining names, and
// __VA_OPT__ ends the recursion after the last name.
#define TOLVY_DETAIL_FOR_EACH_STEP(macro, Type, first, ...) \
  macro(Type, first) __VA_OPT__(TOLVY_DETAIL_FOR_EACH_AGAIN TOLVY_DETAIL_PARENS(macro, Type, __VA_ARGS__))
#define TOLVY_DETAIL_FOR_EACH_AGAIN() TOLVY_DETAIL_FOR_EACH_STEP

namespace tolvy::application {

// The optional operations of a service object.
template <typename T>
concept OffersServiceName = requires(T& t) {
  { t.ServiceName() } -> std::convertible_to<std::string>;
};
template <typename T>
concept OffersServiceStartup = requires(T& t, const base::Context& ctx, const ServiceOptions& options) {
  { t.ServiceStartup(ctx, options) } -> std::convertible_to<base::Error>;
};
template <typename T>
concept OffersServiceShutdown = requires(T& t) {
  { t.ServiceShutdown() } -> std::convertible_to<base::Error>;
};
template <typename T>
concept OffersServeHTTP = requires(T& t, base::http::ResponseWriter& w, base::http::Request& r) {
  // Any ServeHTTP accepting a writer and a request counts; its result type is ignored.
  t.ServeHTTP(w, r);
};

namespace detail {

// Only the declarations that the macro writes are found, by argument-dependent lookup.
void tolvyDescribeService() = delete;

// True only when argument-dependent lookup finds a tolvyDescribeService for T* that returns
// exactly a vector of MethodDeclaration. The deleted zero-argument overload here never matches a
// pointer argument.
template <typename T>
concept Declared = requires(T* p) {
  { tolvyDescribeService(p) } -> std::same_as<std::vector<MethodDeclaration>>;
};

// Exact, case-sensitive comparison; a method whose name differs only in case is bound.
constexpr bool isLifeCycleName(std::string_view name) {
  return name == "ServiceName" || name == "ServiceStartup" || name == "ServiceShutdown" || name == "ServeHTTP";
}

// A method's name as a template argument, so that life-cycle names are left out before anything about
// the method is instantiated.
template <size_t N>
struct methodName {
  char text[N]{};
  // Copies the literal with its terminating null, so N counts it and view() drops it: "Greet"
  // gives N = 6 and a view of 5 characters.
  constexpr methodName(const char (&s)[N]) {  // NOLINT: built from the literal the macro writes
    for (size_t i = 0; i < N; ++i) text[i] = s[i];
  }
  constexpr std::string_view view() const { return std::string_view(text, N - 1); }
};

// Left undefined, so a member pointer of a form with no specialization below, such as a
// reference-qualified one, does not compile in declareMethod.
template <typename M>
struct methodTraits;
template <typename R, typename C, typename... A>
struct methodTraits<R (C::*)(A...)> {
  using Result = R;
  using Params = std::tuple<A...>;
};
template <typename R, typename C, typename... A>
struct methodTraits<R (C::*)(A...) const> : methodTraits<R (C::*)(A...)> {};
template <typename R, typename C, typename... A>
struct methodTraits<R (C::*)(A...) noexcept> : methodTraits<R (C::*)(A...)> {};
template <typename R, typename C, typename... A>
struct methodTraits<R (C::*)(A...) const noexcept> : methodTraits<R (C::*)(A...)> {};

// Strips cv and references, so a const std::string& parameter is decoded and held as a
// std::string.
template <typename Params, size_t I>
using paramAt = std::remove_cvref_t<std::tuple_element_t<I, Params>>;

// A Context counts by value or by reference, since paramAt strips both.
template <typename Params>
constexpr bool takesContext() {
  // The if constexpr keeps paramAt<Params, 0> from being formed for a method without parameters;
  // takesVariadic does the same for the last index.
  if constexpr (std::tuple_size_v<Params> == 0) return false;
  else return std::same_as<paramAt<Params, 0>, base::Context>;
}

template <typename Params>
constexpr bool takesVariadic() {
  if constexpr (std::tuple_size_v<Params> == 0) return false;
  else return isVariadic<paramAt<Params, std::tuple_size_v<Params> - 1>>::value;
}

template <typename T>
struct isResult : std::false_type {};
template <typename T>
struct isResult<base::Result<T>> : std::true_type {
  using Value = T;
};
template <typename T>
struct isTupleLike : std::false_type {};
template <typename... T>
struct isTupleLike<std::tuple<T...>> : std::true_type {};
template <typename A, typename B>
struct isTupleLike<std::pair<A, B>> : std::true_type {};

template <typename T>
Parameter parameterOf() {
  return Parameter{{}, typeText<T>(), &typeid(T)};
}

// Every declared parameter is listed, the context included: Check(Context, int) has two inputs
// although the page sends one value.
template <typename Params, size_t... I>
std::vector<Parameter> inputsOf(std::index_sequence<I...>) {
  return {parameterOf<paramAt<Params, I>>()...};
}

// One record per declared result: a tuple or pair lists its elements, Result<T> is (T, error).
template <typename R>
std::vector<Parameter> outputsOf() {
  using T = std::remove_cvref_t<R>;
  // A void method has no outputs; Result<std::string> gives two records, the string and
  // base::Error; a pair or tuple gives one per element, in order.
  if constexpr (std::is_void_v<T>) {
    return {};
  } else if constexpr (isResult<T>::value) {
    return {parameterOf<std::remove_cvref_t<typename isResult<T>::Value>>(), parameterOf<base::Error>()};
  } else if constexpr (isTupleLike<T>::value) {
    return []<size_t... I>(std::index_sequence<I...>) {
      return std::vector<Parameter>{parameterOf<std::remove_cvref_t<std::tuple_element_t<I, T>>>()...};
    }(std::make_index_sequence<std::tuple_size_v<T>>{});
  } else {
    return {parameterOf<T>()};
  }
}

// Splits what a method returned into value results and error results; values are encoded only when no
// error result is set. A result the method handed over by value is moved, not copied, into its JSON.
template <typename R>
MethodResults collectResults(R&& result) {
  using T = std::remove_cvref_t<R>;
  // R comes from a forwarding reference. A prvalue result makes R a plain type and its parts are
  // moved; a method returning an lvalue reference makes R a reference and its parts are copied.
  constexpr bool kOwned = !std::is_lvalue_reference_v<R>;
  MethodResults out;
  if constexpr (std::same_as<T, base::Error>) {
    // A null error adds nothing, so a method that returned no error yields empty results.
    if (result) out.Errors.push_back(result);
  } else if constexpr (isResult<T>::value) {
    // A Result holding a value yields one value, one holding an error yields one error, and one
    // with neither yields one JSON null.
    if (result.Ok()) {
      if constexpr (kOwned) {
        out.Values.push_back(encodeValue(std::move(result).Value()));
      } else {
        out.Values.push_back(encodeValue(result.Value()));
      }
    } else if (result.Err()) {
      out.Errors.push_back(result.Err());
    } else {
      out.Values.push_back(nullptr);
    }
  } else if constexpr (isTupleLike<T>::value) {
    // each visits the elements in order. Set errors are gathered first, and values are encoded in
    // a second pass only when none was set. For example, tuple<int, Error> with an error gives one
    // error and no values; with a null error it gives one value.
    auto each = [&](auto&& visit) { std::apply([&](auto&... item) { (visit(item), ...); }, result); };
    each([&](const auto& item) {
      if constexpr (std::same_as<std::remove_cvref_t<decltype(item)>, base::Error>) {
        if (item) out.Errors.push_back(item);
      }
    });
    if (out.Errors.empty()) {
      each([&](auto& item) {
        using Item = std::remove_cvref_t<decltype(item)>;
        if constexpr (!std::same_as<Item, base::Error>) {
          // Elements declared const are copied even from an owned result, since they cannot be
          // moved from.
          if constexpr (kOwned && !std::is_const_v<std::remove_reference_t<decltype(item)>>) {
            out.Values.push_back(encodeValue(std::move(item)));
          } else {
            out.Values.push_back(encodeValue(std::as_const(item)));
          }
        }
      });
    }
  } else if constexpr (kOwned) {
    out.Values.push_back(encodeValue(std::move(result)));
  } else {
    out.Values.push_back(encodeValue(std::as_const(result)));
  }
  return out;
}

template <typename C, auto M, typename Params, size_t kSkip, size_t... I>
base::Result<MethodResults> invokeWith(C* self, const base::Context& ctx, const CallArguments& args,
                                       std::index_sequence<I...>) {
  // One optional per JSON argument holds each decoded value until all have succeeded, so parameter
  // types need no default constructor. The attributes cover methods whose only parameter is the
  // context, where the pack is empty.
  [[maybe_unused]] std::tuple<std::optional<paramAt<Params, I + kSkip>>...> decoded;
  [[maybe_unused]] base::Error failure;
  [[maybe_unused]] auto decodeOne = [&]<size_t K>(std::integral_constant<size_t, K>) {
    using P = paramAt<Params, K + kSkip>;
    // Texts is either empty or one per value, as CallArguments ensures, so index K is in range
    // once the count has been checked.
    base::Result<P> value = args.Texts.empty() ? decodeValue<P>(args.Values[K]) : decodeText<P>(args.Texts[K]);
    if (!value) {
      // K counts the JSON arguments from 0 without the context: Check(Context, int) reports a bad
      // int as argument #0.
      failure = base::MakeError<ArgumentDecodeError>(K, value.Err());
      return false;
    }
    std::get<K>(decoded).emplace(std::move(value).Value());
    return true;
  };
  // The fold stops at the first argument that fails, left to right, and the method then does not
  // run; an empty pack folds to true.
  if (!(decodeOne(std::integral_constant<size_t, I>{}) && ...)) return failure;

  // decltype(auto) keeps a reference result a reference, which collectResults then copies instead
  // of moving.
  auto call = [&]() -> decltype(auto) {
    if constexpr (kSkip == 1) {
      // The const context is copied into a local, so methods taking base::Context by value or by
      // non-const reference both accept it.
      base::Context callCtx = ctx;
      // Forwarding as each declared parameter type moves the decoded value into by-value and
      // rvalue-reference parameters, and binds lvalue-reference parameters to the stored value.
      return (self->*M)(callCtx, std::forward<std::tuple_element_t<I + kSkip, Params>>(*std::get<I>(decoded))...);
    } else {
      return (self->*M)(std::forward<std::tuple_element_t<I + kSkip, Params>>(*std::get<I>(decoded))...);
    }
  };
  using R = typename methodTraits<decltype(M)>::Result;
  if constexpr (std::is_void_v<R>) {
    call();
    return MethodResults{};
  } else {
    return collectResults(call());
  }
}

// The type-erased entry stored as MethodDeclaration::invoke. object is the service object as
// void*, cast back to C*, and fqn is used only in the count error.
template <typename C, auto M>
base::Result<MethodResults> invokeMethod(void* object, std::string_view fqn, const base::Context& ctx,
                                         CallArguments args) {
  using Params = typename methodTraits<decltype(M)>::Params;
  constexpr size_t kDeclared = std::tuple_size_v<Params>;
  constexpr size_t kSkip = takesContext<Params>() ? 1 : 0;
  // The counts include the context. Greet declares one parameter, so two values fail as "expects 1
  // arguments, got 2"; Check declares two parameters and takes one value.
  if (args.size() + kSkip != kDeclared) {
    return base::MakeError<ArgumentCountError>(std::string(fqn), kDeclared, args.size() + kSkip);
  }
  return invokeWith<C, M, Params, kSkip>(static_cast<C*>(object), ctx, args,
                                         std::make_index_sequence<kDeclared - kSkip>{});
}

template <typename C, auto M, methodName Name>
void declareMethod(std::vector<MethodDeclaration>& out) {
  // Life-cycle names add nothing; a name listed twice is declared twice, which Add then refuses.
  if constexpr (!isLifeCycleName(Name.view())) {
    using Traits = methodTraits<decltype(M)>;
    using Params = typename Traits::Params;
    out.push_back(MethodDeclaration{
        .Name = Name.view(),
        .Inputs = inputsOf<Params>(std::make_index_sequence<std::tuple_size_v<Params>>{}),
        .Outputs = outputsOf<typename Traits::Result>(),
        .needsContext = takesContext<Params>(),
        .isVariadic = takesVariadic<Params>(),
        .invoke = &invokeMethod<C, M>,
    });
  }
}

template <typename T>
class serviceHTTPHandler final : public base::http::Handler {
 public:
  // Holding the shared pointer keeps the service object alive as long as the handler exists.
  explicit serviceHTTPHandler(std::shared_ptr<T> object) : object_(std::move(object)) {}
  void ServeHTTP(base::http::ResponseWriter& w, base::http::Request& r) override { object_->ServeHTTP(w, r); }

 private:
  std::shared_ptr<T> object_;
};

// A service object of type T. Handed is the type that was handed over, for the text of refusals.
template <typename T, typename Handed>
class typedServiceInstance final : public ServiceInstance {
 public:
  // Methods are described only for a declared class handed over as a shared object; a class handed
  // by value keeps an empty list.
  typedServiceInstance(std::shared_ptr<T> object, ServiceShape shape) : object_(std::move(object)), shape_(shape) {
    if constexpr (Declared<T>) {
      if (shape_ == ServiceShape::PointerToNamed) methods_ = tolvyDescribeService(static_cast<T*>(nullptr));
    }
  }

  ServiceShape Shape() const override { return shape_; }
  std::string_view PackagePath() const override {
    if constexpr (std::is_class_v<T>) return packagePath<T>();
    else return {};
  }
  std::string_view TypeName() const override {
    if constexpr (std::is_class_v<T>) return typeName<T>();
    else return cppTypeName<T>();
  }
  // For a non-class T the text is the handed-over type's C++ name: std::make_shared<int>(1)
  // reports std::shared_ptr<int>, and 42 reports int.
  std::string TypeText() const override {
    if constexpr (std::is_class_v<T>) return qualifiedTypeName<T>();
    else return std::string(cppTypeName<Handed>());
  }
  std::span<const MethodDeclaration> Methods() const override { return methods_; }
  // Shares ownership of the object; Service::Instance<T> checks Type() before casting it back.
  std::shared_ptr<void> Object() const override { return object_; }
  const std::type_info& Type() const override { return typeid(T); }

  // Each optional operation is chosen at compile time through its concept. A class without it gets
  // nothing, no error or no handler.
  std::optional<std::string> ServiceName() override {
    if constexpr (OffersServiceName<T>) return std::string(object_->ServiceName());
    else return std::nullopt;
  }
  bool HasServiceStartup() const override { return OffersServiceStartup<T>; }
  base::Error ServiceStartup(const base::Context& ctx, const ServiceOptions& options) override {
    if constexpr (OffersServiceStartup<T>) return object_->ServiceStartup(ctx, options);
    else return nullptr;
  }
  bool HasServiceShutdown() const override { return OffersServiceShutdown<T>; }
  base::Error ServiceShutdown() override {
    if constexpr (OffersServiceShutdown<T>) return object_->ServiceShutdown();
    else return nullptr;
  }
  base::http::HandlerPtr HTTPHandler() override {
    if constexpr (OffersServeHTTP<T>) return std::make_shared<serviceHTTPHandler<T>>(object_);
    else return nullptr;
  }

 private:
  std::shared_ptr<T> object_;
  ServiceShape shape_;
  std::vector<MethodDeclaration> methods_;
};

template <typename T>
struct isSharedPtr : std::false_type {};
template <typename T>
struct isSharedPtr<std::shared_ptr<T>> : std::true_type {};

template <typename T>
struct isStdFunction : std::false_type {};
template <typename F>
struct isStdFunction<std::function<F>> : std::true_type {};

// Functions cannot be bound: a function pointer, a std::function, or an undeclared class whose only
// purpose is its call operator (a lambda).
template <typename T>
constexpr bool isFunctionLike() {
  // A lambda is a class with operator() and no TOLVY_SERVICE declaration; a declared class with a
  // call operator is not treated as a function.
  if constexpr (std::is_pointer_v<T>) return std::is_function_v<std::remove_pointer_t<T>>;
  else if constexpr (isStdFunction<T>::value) return true;
  else if constexpr (std::is_class_v<T> && !Declared<T>) return requires { &T::operator(); };
  else return false;
}

template <typename T>
constexpr ServiceShape valueShape() {
  // Classes, unions and enums handed by value are NamedValue; anything else that is not
  // function-like, such as an int, is Unnamed.
  if constexpr (isFunctionLike<T>()) return ServiceShape::Function;
  else if constexpr (std::is_class_v<T> || std::is_union_v<T> || std::is_enum_v<T>) return ServiceShape::NamedValue;
  else return ServiceShape::Unnamed;
}

}  // namespace detail
}  // namespace tolvy::application
