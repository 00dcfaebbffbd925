#include "tolvy/errs/errs.hpp"

namespace tolvy::errs {

std::string tolvyError::Message() const {
  std::string out = base::Sprintf("%s: %s", errorType_, msg_);
  if (cause_) {
    out += ": ";
    out += cause_.Message();
  }
  return out;
}

std::vector<base::Error> tolvyError::Causes() const {
  if (!cause_) return {};
  return {cause_};
}

ErrorType KindOf(const base::Error& err) {
  const auto* e = base::As<tolvyError>(err);
  return e == nullptr ? ErrorType{} : e->ErrorType();
}

}  // namespace tolvy::errs
