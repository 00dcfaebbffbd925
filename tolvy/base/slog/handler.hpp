// Records and the handler interface that turns them into output.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tolvy/base/error.hpp"
#include "tolvy/base/slog/level.hpp"
#include "tolvy/base/slog/value.hpp"

namespace tolvy::base::slog {

struct Record {
  // When the record was made; the zero time point means "no time" and handlers leave it out.
  TimePoint Time;
  std::string Message;
  slog::Level Level = slog::Level::Info;
  std::vector<Attr> Attrs;
};

// Handlers are immutable and shared between threads: WithAttrs and WithGroup make new handlers, and
// Handle may be called concurrently.
class Handler {
 public:
  virtual ~Handler() = default;
  // Whether records of this level are handled; loggers ask before building a record.
  virtual bool Enabled(slog::Level level) const = 0;
  // Writes the record; the error is the output's, which loggers ignore.
  virtual base::Error Handle(const Record& record) const = 0;
  // A handler whose output carries these attributes (inside the groups open now) before the record's own.
  virtual std::shared_ptr<const Handler> WithAttrs(std::vector<Attr> attrs) const = 0;
  // A handler that puts the keys of later attributes inside group name.
  virtual std::shared_ptr<const Handler> WithGroup(std::string_view name) const = 0;
};

// Drops everything; Enabled is false for every level, so loggers format nothing.
class DiscardHandler final : public Handler {
 public:
  bool Enabled(slog::Level) const override { return false; }
  base::Error Handle(const Record&) const override { return nullptr; }
  std::shared_ptr<const Handler> WithAttrs(std::vector<Attr>) const override {
    return std::make_shared<DiscardHandler>();
  }
  std::shared_ptr<const Handler> WithGroup(std::string_view) const override {
    return std::make_shared<DiscardHandler>();
  }
};

}  // namespace tolvy::base::slog
