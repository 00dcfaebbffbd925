// A service method that page script may call: its names, ID, parameter records and a callable handle that
// decodes the page's JSON arguments, calls the method on its service object and returns the results as
// JSON values and errors.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "tolvy/base/context.hpp"
#include "tolvy/base/error.hpp"
#include "tolvy/base/json.hpp"
#include "tolvy/base/result.hpp"

namespace tolvy::application {

// Turns a method's error into the JSON text of a call error's cause; nothing means "ask the next one".
using MarshalErrorFunc = std::function<std::optional<std::string>(const base::Error&)>;

// Implemented by error types that give their own JSON for a call error's cause; an error without it
// marshals as {}.
class JSONMarshaler {
 public:
  virtual ~JSONMarshaler() = default;
  virtual base::Result<base::JSON> MarshalJSON() const = 0;
};

// The JSON of the error value itself: its own JSON when its type offers one, otherwise {}; nothing when
// its JSON cannot be made.
std::optional<std::string> DefaultMarshalError(const base::Error& err);

// Asks first, and next only when first has nothing to say.
MarshalErrorFunc ChainMarshalError(MarshalErrorFunc first, MarshalErrorFunc next);

struct Parameter {
  // Parameter names are not recorded; always empty.
  std::string Name;
  // The type's text form: "string", "int", "error", "[]string", "main.Person".
  std::string TypeName;
  const std::type_info* ReflectType = nullptr;

  bool IsType(std::string_view typeName) const { return TypeName == typeName; }
  bool IsError() const { return TypeName == "error"; }
};

// What a method returned: the value results as JSON in declared order, and its error results that are not
// none. When there is an error the values are not encoded: a failed call reports only its errors.
struct MethodResults {
  std::vector<base::JSON> Values;
  std::vector<base::Error> Errors;
};

// The page sent a number of arguments that does not fit the method (counts include the context).
class ArgumentCountError final : public base::ErrorValue {
 public:
  ArgumentCountError(std::string fqn, size_t expected, size_t got)
      : fqn_(std::move(fqn)), expected_(expected), got_(got) {}
  std::string Message() const override;
  size_t Expected() const noexcept { return expected_; }
  size_t Got() const noexcept { return got_; }

 private:
  std::string fqn_;
  size_t expected_;
  size_t got_;
};

// A JSON argument could not be decoded into its parameter's type; the method did not run.
class ArgumentDecodeError final : public base::ErrorValue {
 public:
  ArgumentDecodeError(size_t index, base::Error cause) : index_(index), cause_(std::move(cause)) {}
  std::string Message() const override;
  std::vector<base::Error> Causes() const override { return {cause_}; }
  // The argument's index among the JSON arguments, from 0.
  size_t Index() const noexcept { return index_; }
  // The decoder's error.
  const base::Error& Cause() const noexcept { return cause_; }

 private:
  size_t index_;
  base::Error cause_;
};

// The page's arguments of a call: their JSON values, or, where the transport kept them as text, the texts
// (each value is then a null placeholder), which are decoded straight into the parameters' types.
struct CallArguments {
  std::span<const base::JSON> Values;
  // Empty, or one checked JSON text per value, padded as base::json::Read needs.
  std::span<const std::string_view> Texts;

  CallArguments() = default;
  template <typename R>
    requires std::convertible_to<R, std::span<const base::JSON>>
  CallArguments(R&& values) : Values(std::forward<R>(values)) {}  // NOLINT: values alone are arguments
  CallArguments(std::span<const base::JSON> values, std::span<const std::string_view> texts)
      : Values(values), Texts(texts.size() == values.size() ? texts : std::span<const std::string_view>()) {}

  size_t size() const { return Values.size(); }
};

// Calls a method with the call's context and the page's JSON arguments (one per parameter after the
// context; a variadic part is one JSON list). Fails with ArgumentCountError or ArgumentDecodeError before
// the method runs; otherwise returns what it returned. An exception thrown by the method passes through.
using MethodHandle =
    std::function<base::Result<MethodResults>(const base::Context& ctx, CallArguments args)>;

struct BoundMethod {
  // The method bound to its service object.
  MethodHandle Method;
  std::string Name;
  // "package.Type.Method", e.g. "main.GreetService.Greet".
  std::string FQN;
  // Always empty.
  std::string Comments;
  // Every declared parameter, the context included, in order.
  std::vector<Parameter> Inputs;
  // Every declared result, in order.
  std::vector<Parameter> Outputs;
  // The error marshaller for this method's errors: the service's, then the application's.
  MarshalErrorFunc marshalError;
  uint32_t ID = 0;
  // The first parameter is the call's context.
  bool needsContext = false;
  // The last parameter takes a variable number of values.
  bool isVariadic = false;

  const std::string& String() const { return FQN; }

  // Runtime calls (binding_call.cpp): runs the method with the page's JSON arguments. Failures, a panic of
  // the method included, are CallErrors; the result is nothing for no value, the value for one, the list
  // of values for several.
  base::Result<std::optional<base::JSON>> Call(const base::Context& ctx, CallArguments args) const;
};

// {"name", "comments" (when set), "inputs" (when any), "outputs" (when any), "id"}; a parameter is
// {"name" (when set), "type"}.
void to_json(base::JSON& j, const Parameter& p);
void to_json(base::JSON& j, const BoundMethod& m);

}  // namespace tolvy::application
