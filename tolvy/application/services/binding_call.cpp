// The Call object (0) and the CancelCall object (10) of the runtime: a page calls a bound service method
// by name or ID under a call ID of its own, and may cancel it by that ID while it runs, or before it
// arrives.
#include "tolvy/application/services/binding_call.hpp"

#include <exception>
#include <string>

#include "tolvy/application/app/app.hpp"
#include "tolvy/application/services/call_error.hpp"
#include "tolvy/application/runtime/message_processor.hpp"
#include "tolvy/base/defer.hpp"
#include "tolvy/base/panic.hpp"
#include "tolvy/base/sprintf.hpp"
#include "tolvy/errs/errs.hpp"

namespace tolvy::application {
namespace {

// A missing or null field leaves the default.
template <typename T>
base::Error decodeField(const base::JSON& args, std::string_view key, T& out) {
  const auto it = args.find(key);
  if (it == args.end() || it->is_null()) return nullptr;
  base::Result<T> value = base::json::Decode<T>(*it);
  if (!value) return base::Errorf("field %s: %w", key, value.Err());
  out = std::move(value).Value();
  return nullptr;
}

std::optional<std::string> marshal(const BoundMethod& method, const base::Error& err) {
  return method.marshalError ? method.marshalError(err) : DefaultMarshalError(err);
}

// What a method's error results become: their texts joined by newlines, and the marshalled error (or the
// list of them) as the cause.
base::Error runtimeErrorOf(const BoundMethod& method, const std::vector<base::Error>& errors) {
  if (errors.size() == 1) {
    return base::MakeError<CallError>(errors.front().Message(), marshal(method, errors.front()), kRuntimeError);
  }
  std::string message;
  for (const base::Error& err : errors) {
    if (!message.empty()) message += '\n';
    message += err.Message();
  }
  base::JSON causes = base::JSON::array();
  for (const base::Error& err : errors) {
    std::optional<std::string> cause = marshal(method, err);
    base::Result<base::JSON> parsed =
        cause ? base::json::Parse<base::JSON>(*cause) : base::Result<base::JSON>(base::JSON(nullptr));
    // A marshaller's text that is not JSON makes the whole cause unencodable, as the single cause would be.
    if (!parsed) return base::MakeError<CallError>(std::move(message), *cause, kRuntimeError);
    causes.push_back(std::move(parsed).Value());
  }
  return base::MakeError<CallError>(std::move(message), base::json::Write(causes), kRuntimeError);
}

// A panic of the method: reported through the application, then the call's failure.
[[gnu::noinline]] base::Error panicked(const BoundMethod& method, const std::exception_ptr& panic) {
  const base::Error err = base::PanicValue(panic);
  if (App* app = globalApplication()) {
    base::PanicDetails details = base::NewPanicDetails(panic, 1, 5);
    if (const auto& handler = app->panicHandler()) {
      handler(details);
    } else {
      app->error("panic in bound method %s: %s\n%s", method.FQN, err.Message(), details.StackTrace);
    }
  }
  return base::MakeError<CallError>(base::Sprintf("%s: panic: %s", method.FQN, err.Message()), std::nullopt,
                                    kRuntimeError);
}

// The method's one value result is text: its C++ type is std::string.
bool returnsText(const BoundMethod& method) {
  const Parameter* value = nullptr;
  for (const Parameter& p : method.Outputs) {
    if (p.IsError()) continue;
    if (value != nullptr) return false;
    value = &p;
  }
  return value != nullptr && value->ReflectType != nullptr && *value->ReflectType == typeid(std::string);
}

// The arguments as the page sent them, for the log.
std::string argumentsText(const CallArguments& args) {
  if (args.Texts.empty()) return base::json::Write(base::JSON(base::JSON::array_t(args.Values.begin(), args.Values.end())));
  std::string out = "[";
  for (const std::string_view text : args.Texts) {
    if (out.size() > 1) out += ',';
    out += text;
  }
  return out + "]";
}

}  // namespace

base::JSON EncodedJSON(const base::JSON& value) {
  const std::string text = base::json::Write(value);
  return base::JSON::binary(base::JSON::binary_t::container_type(text.begin(), text.end()), kEncodedJSONSubtype);
}

std::optional<std::string_view> EncodedJSONText(const base::JSON& value) {
  if (!value.is_binary()) return std::nullopt;
  const base::JSON::binary_t& bytes = value.get_binary();
  if (!bytes.has_subtype() || bytes.subtype() != kEncodedJSONSubtype) return std::nullopt;
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

base::Result<CallOptions> decodeCallOptions(const base::JSON& args) {
  CallOptions out;
  if (args.is_null()) return out;
  if (!args.is_object()) return base::json::detail::Mismatch("object", base::json::detail::Found(args));
  if (base::Error err = decodeField(args, "methodName", out.MethodName)) return err;
  if (base::Error err = decodeField(args, "methodID", out.MethodID)) return err;
  if (const auto it = args.find("args"); it != args.end() && !it->is_null()) {
    if (!it->is_array()) {
      return base::Errorf("field args: %w", base::json::detail::Mismatch("array", base::json::detail::Found(*it)));
    }
    out.Args = *it->get_ptr<const base::JSON::array_t*>();
  }
  return out;
}

base::Result<std::optional<base::JSON>> BoundMethod::Call(const base::Context& ctx, CallArguments args) const {
  try {
    base::Result<MethodResults> results = Method(ctx, args);
    if (!results) {
      const base::Error& err = results.Err();
      if (base::As<ArgumentCountError>(err) != nullptr) {
        return base::MakeError<CallError>(err.Message(), std::nullopt, kTypeError);
      }
      if (const auto* decode = base::As<ArgumentDecodeError>(err)) {
        return base::MakeError<CallError>(err.Message(), marshal(*this, decode->Cause()), kTypeError);
      }
      return err;
    }
    if (!results->Errors.empty()) return runtimeErrorOf(*this, results->Errors);
    switch (results->Values.size()) {
      case 0:
        return std::optional<base::JSON>();
      case 1:
        return std::optional<base::JSON>(std::move(results->Values.front()));
      default:
        return std::optional<base::JSON>(base::JSON(std::move(results->Values)));
    }
  } catch (...) {
    return panicked(*this, std::current_exception());
  }
}

base::Result<RuntimeResult> MessageProcessor::processCallMethod(const base::Context& ctx, const RuntimeRequest& req,
                                                                const std::shared_ptr<Window>& window) {
  const std::optional<std::string> callID = req.Args->AsMap().String("call-id");
  if (!callID || callID->empty()) return errs::NewInvalidBindingCallErrorf("missing argument 'call-id'");
  if (req.Method != 0) return errs::NewInvalidBindingCallErrorf("unknown method: %d", req.Method);
  base::Result<CallOptions> options = decodeCallOptions(*req.Args->Value());
  if (!options) return errs::WrapInvalidBindingCallErrorf(options.Err(), "error parsing call options");

  const bool debug = logger_->Enabled(base::slog::Level::Debug);
  if (debug) {
    if (options->MethodName.empty()) {
      logger_->Debug("Binding call started:", "id", *callID, "method", options->MethodID);
    } else {
      logger_->Debug("Binding call started:", "id", *callID, "method", options->MethodName);
    }
  }

  // The request's values reach the method, its cancellation does not: only the page's cancel call
  // cancels a running method. Closing its window does not, so a call that saves data runs to its end.
  std::pair<base::Context, base::CancelFunc> cancellable = base::WithCancel(base::WithoutCancel(ctx));
  base::Context callCtx = cancellable.first;
  const base::CancelFunc cancel = cancellable.second;
  base::Defer cancelOnExit([&cancel] { cancel(); });
  auto call = std::make_shared<runningCall>(runningCall{cancel});
  if (!registerCall(*callID, call, window)) {
    return errs::NewInvalidBindingCallErrorf("ambiguous call id: %s", *callID);
  }
  base::Defer unregisterOnExit([&] { unregisterCall(*callID, call, window); });
  if (earlyCancels_.Take(req.WebviewWindowID, *callID)) {
    logger_->Debug("Binding call cancelled before it started:", "id", *callID);
    return errs::WrapBindingCallFailedErrorf(base::ErrCanceled(), "call %s was cancelled before it started", *callID);
  }

  App* app = globalApplication();
  const BoundMethod* method = nullptr;
  if (!options->MethodName.empty()) {
    if (app != nullptr) method = app->bindings().Get(options->MethodName);
    if (method == nullptr) {
      return errs::NewBindingCallFailedErrorf("unknown bound method name '%s'", options->MethodName);
    }
  } else {
    if (app != nullptr) method = app->bindings().GetByID(options->MethodID);
    if (method == nullptr) return errs::NewBindingCallFailedErrorf("unknown bound method id %d", options->MethodID);
  }

  if (window) callCtx = base::WithValue(callCtx, std::string(kWindowContextKey), window);
  const CallArguments args(options->Args, req.Args->ArgumentTexts());
  base::Result<std::optional<base::JSON>> result = method->Call(callCtx, args);
  if (debug) {
    const std::string resultText = result && result->has_value() ? base::json::Write(**result) : "null";
    logger_->Debug("Binding call complete:", "id", *callID, "method", method->FQN, "args", argumentsText(args),
                   "result", resultText);
  }
  if (!result) {
    const auto* callError = base::As<CallError>(result.Err());
    if (callError != nullptr && callError->Kind() == kRuntimeError) {
      return errs::WrapBindingCallFailedErrorf(result.Err(), "Bound method returned an error");
    }
    return errs::WrapBindingCallFailedErrorf(result.Err(), "failed to call binding");
  }
  std::optional<base::JSON>& value = *result;
  if (value && value->is_string() && !returnsText(*method)) return RuntimeResult(EncodedJSON(*value));
  return std::move(value);
}

base::Result<RuntimeResult> MessageProcessor::processCallCancelMethod(const RuntimeRequest& req) {
  const std::optional<std::string> callID = req.Args->AsMap().String("call-id");
  if (!callID || callID->empty()) return errs::NewInvalidBindingCallErrorf("missing argument 'call-id'");
  std::shared_ptr<runningCall> call = findCall(*callID);
  if (!call) {
    // The call may still be on its way, its request overtaken by this one: it finds the cancel kept when
    // it registers. Looking again after keeping it closes the gap in which it registered meanwhile.
    earlyCancels_.Remember(req.WebviewWindowID, *callID);
    call = findCall(*callID);
    if (call) earlyCancels_.Take(req.WebviewWindowID, *callID);
  }
  if (call) {
    call->cancel();
    logger_->Debug("Binding call cancelled:", "id", *callID);
  }
  return RuntimeResult(base::JSON::object());
}

}  // namespace tolvy::application
