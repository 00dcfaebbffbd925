/*
 * Implements the Error handle's members and the two built-in error types: TextError behind
 * NewError and WrapError, and JoinError behind Join. Is walks Causes recursively and compares
 * handles by identity, never by text.
 */
#include "tolvy/base/error.hpp"

namespace tolvy::base {

std::vector<Error> ErrorValue::Causes() const { return {}; }

std::string Error::Message() const { return value_ ? value_->Message() : std::string("<nil>"); }

// Only the first cause is returned; for a joined error that is the first joined error.
Error Error::Unwrap() const {
  if (!value_) return nullptr;
  auto causes = value_->Causes();
  return causes.empty() ? Error() : causes.front();
}

std::vector<Error> Error::Causes() const { return value_ ? value_->Causes() : std::vector<Error>{}; }

namespace {

class TextError final : public ErrorValue {
 public:
  TextError(std::string text, std::vector<Error> causes) : text_(std::move(text)), causes_(std::move(causes)) {}
  std::string Message() const override { return text_; }
  std::vector<Error> Causes() const override { return causes_; }

 private:
  std::string text_;
  std::vector<Error> causes_;
};

class JoinError final : public ErrorValue {
 public:
  explicit JoinError(std::vector<Error> errs) : errs_(std::move(errs)) {}
  // Puts newlines between messages, with none at the end.
  std::string Message() const override {
    std::string out;
    for (size_t i = 0; i < errs_.size(); ++i) {
      if (i) out += '\n';
      out += errs_[i].Message();
    }
    return out;
  }
  std::vector<Error> Causes() const override { return errs_; }

 private:
  std::vector<Error> errs_;
};

}  // namespace

Error NewError(std::string text) { return MakeError<TextError>(std::move(text), std::vector<Error>{}); }

Error WrapError(std::string text, std::vector<Error> causes) {
  return MakeError<TextError>(std::move(text), std::move(causes));
}

bool Is(const Error& err, const Error& target) {
  // When either side is null, the answer is true only if both are null.
  if (!err || !target) return err == target;
  if (err == target) return true;
  for (const Error& cause : err.Causes()) {
    // Depth first: each cause's whole chain is searched before the next cause.
    if (Is(cause, target)) return true;
  }
  return false;
}

Error Join(std::vector<Error> errs) {
  // Nulls are dropped first, so a list holding only nulls gives no error, and a single error still
  // gets wrapped in a JoinError.
  std::erase_if(errs, [](const Error& e) { return !e; });
  if (errs.empty()) return nullptr;
  return MakeError<JoinError>(std::move(errs));
}

}  // namespace tolvy::base
