// Logging off the caller's thread: records are queued for a writer thread of their own, so the caller
// never waits on output, and they are written in the order they were logged. base::Exit waits (bounded)
// for the queue to drain before the process ends.
#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <string_view>
#include <thread>

#include "tolvy/base/slog/logger.hpp"

namespace tolvy::base::slog {

class AsyncWriter {
 public:
  using Recover = std::function<void(std::exception_ptr)>;

  // recover receives, on the writer thread, any exception that escapes a handler; the writer goes on
  // with the next record.
  explicit AsyncWriter(Recover recover);
  // Writes what is queued, then stops the writer thread.
  ~AsyncWriter();
  AsyncWriter(const AsyncWriter&) = delete;
  AsyncWriter& operator=(const AsyncWriter&) = delete;

  // Queues a record for logger's handler; the level is checked here, before anything is converted.
  template <typename... Args>
  void Log(const Logger& logger, Level level, std::string_view msg, const Args&... args) {
    if (!logger.Enabled(level)) return;
    push(logger.Handler(), logger.NewRecord(level, msg, ArgsToAttrs(args...)));
  }

  void LogAttrs(const Logger& logger, Level level, std::string_view msg, std::vector<Attr> attrs) {
    if (!logger.Enabled(level)) return;
    push(logger.Handler(), logger.NewRecord(level, msg, std::move(attrs)));
  }

  // Waits until every record queued so far has been handled. False when the timeout passed first, and
  // at once on the writer thread itself (a handler's panic that ends the process must not wait for its
  // own record).
  bool Flush(std::chrono::nanoseconds timeout);

  // How long base::Exit waits for the queue.
  static constexpr std::chrono::seconds kExitDrainTimeout{2};

  struct State;

 private:
  void push(std::shared_ptr<const Handler> handler, Record record);

  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace tolvy::base::slog
