// The structured logger: records of a level, a message and attributes, given Go-style as key/value
// pairs (logger.Info("saved", "path", p, "bytes", n)). The level is checked before any argument is
// converted or any record built, so a disabled level costs one call.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tolvy/base/slog/handler.hpp"
#include "tolvy/base/slog/level.hpp"
#include "tolvy/base/slog/value.hpp"

namespace tolvy::base::slog {

class Logger {
 public:
  // The time stamped on new records; tests give a fixed one. Null means the system clock.
  using Clock = TimePoint (*)();

  explicit Logger(std::shared_ptr<const slog::Handler> handler, Clock now = nullptr)
      : handler_(std::move(handler)), now_(now) {}

  const std::shared_ptr<const slog::Handler>& Handler() const noexcept { return handler_; }
  bool Enabled(slog::Level level) const { return handler_->Enabled(level); }

  // A logger whose records carry these attributes (key/value pairs or Attrs).
  template <typename... Args>
  Logger With(const Args&... args) const {
    if constexpr (sizeof...(Args) == 0) {
      return *this;
    } else {
      return Logger(handler_->WithAttrs(ArgsToAttrs(args...)), now_);
    }
  }
  // A logger whose later attributes sit inside group name; an empty name changes nothing.
  Logger WithGroup(std::string_view name) const {
    return name.empty() ? *this : Logger(handler_->WithGroup(name), now_);
  }

  template <typename... Args>
  void Log(slog::Level level, std::string_view msg, const Args&... args) const {
    if (!handler_->Enabled(level)) return;
    handle(NewRecord(level, msg, ArgsToAttrs(args...)));
  }
  void LogAttrs(slog::Level level, std::string_view msg, std::vector<Attr> attrs) const {
    if (!handler_->Enabled(level)) return;
    handle(NewRecord(level, msg, std::move(attrs)));
  }

  template <typename... Args>
  void Debug(std::string_view msg, const Args&... args) const {
    Log(slog::Level::Debug, msg, args...);
  }
  template <typename... Args>
  void Info(std::string_view msg, const Args&... args) const {
    Log(slog::Level::Info, msg, args...);
  }
  template <typename... Args>
  void Warn(std::string_view msg, const Args&... args) const {
    Log(slog::Level::Warn, msg, args...);
  }
  template <typename... Args>
  void Error(std::string_view msg, const Args&... args) const {
    Log(slog::Level::Error, msg, args...);
  }

  // A record stamped with this logger's clock, for handing to Handler() later or elsewhere.
  Record NewRecord(slog::Level level, std::string_view msg, std::vector<Attr> attrs) const;

 private:
  // Output errors are the handler's concern; a logger never fails its caller.
  void handle(const Record& r) const { (void)handler_->Handle(r); }

  std::shared_ptr<const slog::Handler> handler_;
  Clock now_;
};

// A logger that writes nothing, for callers that were given none.
inline std::shared_ptr<Logger> DiscardLogger() { return std::make_shared<Logger>(std::make_shared<DiscardHandler>()); }

}  // namespace tolvy::base::slog
