/*
 * Implements the fallback error marshaller and the chaining of marshallers, the messages of the
 * two argument errors, and the JSON shape of parameters and bound methods.
 */
#include "tolvy/application/services/bound_method.hpp"

#include "tolvy/base/panic.hpp"
#include "tolvy/base/sprintf.hpp"

namespace tolvy::application {

std::optional<std::string> DefaultMarshalError(const base::Error& err) {
  if (!err) return "null";
  // Only the error's own value is asked; a wrapped JSONMarshaler is not looked for.
  const auto* own = dynamic_cast<const JSONMarshaler*>(err.Value());
  if (own == nullptr) return "{}";
  try {
    base::Result<base::JSON> value = own->MarshalJSON();
    // A failed MarshalJSON yields nothing, which a chain treats as no answer.
    if (!value) return std::nullopt;
    return base::json::Write(*value);
  } catch (const base::PanicError&) {
    throw;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

MarshalErrorFunc ChainMarshalError(MarshalErrorFunc first, MarshalErrorFunc next) {
  return [first = std::move(first), next = std::move(next)](const base::Error& err) -> std::optional<std::string> {
    // first's text wins; next is called only when first returns nothing.
    if (std::optional<std::string> out = first(err)) return out;
    return next(err);
  };
}

std::string ArgumentCountError::Message() const {
  return base::Sprintf("%s expects %d arguments, got %d", fqn_, expected_, got_);
}

std::string ArgumentDecodeError::Message() const {
  return base::Sprintf("could not parse argument #%d: %s", index_, cause_.Message());
}

void to_json(base::JSON& j, const Parameter& p) {
  j = base::JSON::object();
  if (!p.Name.empty()) j["name"] = p.Name;
  j["type"] = p.TypeName;
}

void to_json(base::JSON& j, const BoundMethod& m) {
  j = base::JSON::object();
  j["name"] = m.Name;
  if (!m.Comments.empty()) j["comments"] = m.Comments;
  if (!m.Inputs.empty()) j["inputs"] = m.Inputs;
  if (!m.Outputs.empty()) j["outputs"] = m.Outputs;
  j["id"] = m.ID;
}

}  // namespace tolvy::application
