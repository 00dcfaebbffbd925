// Turning an interrupt or termination signal into an orderly quit: a handler record that, once started,
// takes one such signal, logs it and runs its clean-up.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "tolvy/base/slog/level.hpp"
#include "tolvy/base/slog/logger.hpp"

namespace tolvy::internal::signal {

class SignalHandler {
 public:
  // Called once, for the first signal taken.
  std::function<void()> cleanup;
  // The text logged for a signal.
  std::function<std::string(int signal)> ExitMessage;
  // How many signals may wait to be taken; below 1 the handler takes none.
  int MaxSignal = 3;
  std::shared_ptr<base::slog::Logger> Logger;
  base::slog::Level LogLevel = base::slog::Level::Info;

  // Subscribes to SIGINT and SIGTERM and starts the task that takes the first of them. The signals are
  // caught from here on, for the rest of the process; only the first start in a process subscribes.
  void Start();
};

// A handler that runs cleanup on the first signal, after logging "Received signal: <name>. Quitting...\n"
// through a text logger on standard error.
SignalHandler NewSignalHandler(std::function<void()> cleanup);

// Waits for the byte a signal handler writes into the pipe read from fd and reads it; false when the pipe
// fails or its writing end is gone. The thread waits in poll, not in the read: a handler that lands on a
// thread blocked in a read, which the kernel restarts after the handler, may never run where a runtime
// holds handlers back until the thread leaves its call (the thread sanitizer's does), and nothing would
// ever be written.
bool ReadSignalByte(int fd, unsigned char& byte);

// The signal's name as logs print it ("interrupt", "terminated").
std::string SignalName(int signal);

}  // namespace tolvy::internal::signal
