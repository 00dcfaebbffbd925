// A log handler for tests that keeps every record as "message k=v k=v".
#pragma once

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tolvy/base/slog/handler.hpp"
#include "tolvy/base/slog/logger.hpp"

namespace tolvy::application {

// Handed out through shared_from_this by WithAttrs, WithGroup and Logger, so an instance must
// already be owned by a std::shared_ptr before any of them is called.
class logRecorder final : public base::slog::Handler, public std::enable_shared_from_this<logRecorder> {
 public:
  // Accepts every level, so nothing is filtered before Handle.
  bool Enabled(base::slog::Level) const override { return true; }
  base::Error Handle(const base::slog::Record& record) const override {
    std::string line = record.Message;
    for (const auto& attr : record.Attrs) line += " " + attr.String();
    std::lock_guard lock(mu_);
    lines_.push_back(std::move(line));
    return nullptr;
  }
  // Returns the same recorder, so attributes and groups added to a derived logger never reach the
  // lines; only a record's own Attrs do.
  std::shared_ptr<const base::slog::Handler> WithAttrs(std::vector<base::slog::Attr>) const override {
    return shared_from_this();
  }
  std::shared_ptr<const base::slog::Handler> WithGroup(std::string_view) const override {
    return shared_from_this();
  }

  std::vector<std::string> Lines() const {
    std::lock_guard lock(mu_);
    return lines_;
  }
  bool Saw(std::string_view line) const {
    std::lock_guard lock(mu_);
    return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
  }
  std::shared_ptr<base::slog::Logger> Logger() { return std::make_shared<base::slog::Logger>(shared_from_this()); }

 private:
  // Mutable so the const Handle can append under the lock.
  mutable std::mutex mu_;
  mutable std::vector<std::string> lines_;
};

}  // namespace tolvy::application
