/*
 * Every public call checks for the main thread, counts the access and then hands the work to the
 * face's virtual method; SetString first refuses text that is not valid UTF-8. ModelPasteboard
 * keeps exactly one of nothing, a string or another type.
 */
#include "tolvy/toolkit/pasteboard.hpp"

#include "tolvy/base/utf8.hpp"
#include "tolvy/toolkit/fault.hpp"
#include "tolvy/toolkit/integration.hpp"

namespace tolvy::toolkit {

Pasteboard& Pasteboard::General() { return CurrentIntegration().GeneralPasteboard(); }

void Pasteboard::ClearContents() {
  RequireMainThread("Pasteboard::ClearContents");
  ++accesses_;
  clear();
}

bool Pasteboard::SetString(std::string_view text) {
  RequireMainThread("Pasteboard::SetString");
  // The access is counted before the validity check, so a refused SetString still counts.
  ++accesses_;
  if (!base::utf8::Valid(text)) return false;
  setString(text);
  return true;
}

std::optional<std::string> Pasteboard::String() {
  RequireMainThread("Pasteboard::String");
  ++accesses_;
  return string();
}

void Pasteboard::SetNonText(std::string_view type) {
  RequireMainThread("Pasteboard::SetNonText");
  ++accesses_;
  setNonText(type);
}

void ModelPasteboard::clear() {
  holds_ = Holds::Nothing;
  string_.clear();
  otherType_.clear();
}

void ModelPasteboard::setString(std::string_view text) {
  holds_ = Holds::String;
  string_.assign(text);
  otherType_.clear();
}

std::optional<std::string> ModelPasteboard::string() {
  // After clear or setNonText this gives nothing; an empty string that was set comes back as "".
  if (holds_ != Holds::String) return std::nullopt;
  return string_;
}

void ModelPasteboard::setNonText(std::string_view type) {
  holds_ = Holds::Other;
  string_.clear();
  otherType_.assign(type);
}

}  // namespace tolvy::toolkit
