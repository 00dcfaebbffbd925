// Levels of the structured logger: signed integers, so that levels between the named ones are possible.
#pragma once

#include <atomic>
#include <memory>
#include <string>

namespace tolvy::base::slog {

enum class Level : int { Debug = -4, Info = 0, Warn = 4, Error = 8 };

// "DEBUG", "INFO", "WARN", "ERROR", with the distance from the level below for others ("INFO+2", "DEBUG-1").
std::string LevelString(Level level);

// A level that can change while loggers use it.
class LevelVar {
 public:
  explicit LevelVar(Level level = Level::Info) noexcept : level_(static_cast<int>(level)) {}
  Level Get() const noexcept { return static_cast<Level>(level_.load(std::memory_order_relaxed)); }
  void Set(Level level) noexcept { level_.store(static_cast<int>(level), std::memory_order_relaxed); }

 private:
  std::atomic<int> level_;
};

// A source of the minimum level: a fixed level or a shared LevelVar. The default is Info.
class Leveler {
 public:
  Leveler() noexcept = default;
  Leveler(Level level) noexcept : fixed_(level) {}                               // NOLINT: implicit by design
  Leveler(std::shared_ptr<LevelVar> var) noexcept : var_(std::move(var)) {}  // NOLINT
  Level Get() const noexcept { return var_ ? var_->Get() : fixed_; }

 private:
  Level fixed_ = Level::Info;
  std::shared_ptr<LevelVar> var_;
};

}  // namespace tolvy::base::slog
