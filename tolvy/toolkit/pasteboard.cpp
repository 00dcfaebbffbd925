#include "tolvy/toolkit/pasteboard.hpp"

#include "tolvy/base/utf8.hpp"
#include "tolvy/toolkit/fault.hpp"

namespace tolvy::toolkit {

Pasteboard& Pasteboard::General() {
  static auto* board = new Pasteboard;
  return *board;
}

void Pasteboard::ClearContents() {
  RequireMainThread("Pasteboard::ClearContents");
  ++accesses_;
  holds_ = Holds::Nothing;
  string_.clear();
  otherType_.clear();
}

bool Pasteboard::SetString(std::string_view text) {
  RequireMainThread("Pasteboard::SetString");
  ++accesses_;
  if (!base::utf8::Valid(text)) return false;
  holds_ = Holds::String;
  string_.assign(text);
  otherType_.clear();
  return true;
}

std::optional<std::string> Pasteboard::String() const {
  RequireMainThread("Pasteboard::String");
  ++accesses_;
  if (holds_ != Holds::String) return std::nullopt;
  return string_;
}

void Pasteboard::SetNonText(std::string_view type) {
  RequireMainThread("Pasteboard::SetNonText");
  ++accesses_;
  holds_ = Holds::Other;
  string_.clear();
  otherType_.assign(type);
}

}  // namespace tolvy::toolkit
