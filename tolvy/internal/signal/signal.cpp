/*
 * Turns SIGINT and SIGTERM into one logged quit through a self-pipe. onSignal writes the signal's
 * number as one byte. The pipe's write end, the count of bytes waiting and the count allowed live
 * in process-wide atomics that the first Start sets. The task Start launches waits in
 * ReadSignalByte and takes one byte, then logs through its copy of the logger and runs its copy of
 * the clean-up. Later signals are still caught, but no task reads them.
 */
#include "tolvy/internal/signal/signal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "tolvy/base/go.hpp"
#include "tolvy/base/slog/text_handler.hpp"
#include "tolvy/base/slog/writer.hpp"
#include "tolvy/base/sprintf.hpp"

namespace tolvy::internal::signal {
namespace {

// The self-pipe: the signal handler only writes the signal's number into it; the reading task does the rest
// outside signal context.
std::atomic<int> pipeWrite{-1};
// queued counts the bytes written and not yet taken; capacity is the most that may wait, taken
// from MaxSignal.
std::atomic<int> queued{0};
std::atomic<int> capacity{0};

void onSignal(int sig) {
  // The write may change errno, so it is saved here and restored for the code the signal
  // interrupted.
  const int saved = errno;
  // Signals beyond the queue's capacity are dropped, as a full queue drops them.
  if (queued.fetch_add(1) < capacity.load()) {
    const unsigned char byte = static_cast<unsigned char>(sig);
    (void)::write(pipeWrite.load(), &byte, 1);
  } else {
    queued.fetch_sub(1);
  }
  errno = saved;
}

}  // namespace

bool ReadSignalByte(int fd, unsigned char& byte) {
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    // Waits with no timeout; a poll that a signal interrupts is started again.
    if (::poll(&p, 1, -1) < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    const ssize_t n = ::read(fd, &byte, 1);
    if (n == 1) return true;
    // A read of 0 means every write end is closed. EAGAIN covers a non-blocking pipe that is still
    // empty, and the loop polls again.
    if (n == 0 || (errno != EINTR && errno != EAGAIN)) return false;
  }
}

std::string SignalName(int sig) {
  switch (sig) {
    case SIGINT:
      return "interrupt";
    case SIGTERM:
      return "terminated";
    default:
      return base::Sprintf("signal %d", sig);
  }
}

SignalHandler NewSignalHandler(std::function<void()> cleanup) {
  SignalHandler h;
  h.cleanup = std::move(cleanup);
  h.ExitMessage = [](int sig) { return base::Sprintf("Received signal: %v. Quitting...\n", SignalName(sig)); };
  h.MaxSignal = 3;
  h.Logger = std::make_shared<base::slog::Logger>(
      base::slog::NewTextHandler(std::make_shared<base::slog::FdWriter>(STDERR_FILENO)));
  h.LogLevel = base::slog::Level::Info;
  return h;
}

void SignalHandler::Start() {
  int fds[2];
  // A second Start in the process, or a pipe that cannot be made, leaves the first subscription as
  // it stands.
  if (pipeWrite.load() >= 0 || ::pipe2(fds, O_CLOEXEC) != 0) return;
  // A negative MaxSignal is stored as 0, so onSignal drops every signal.
  capacity.store(MaxSignal > 0 ? MaxSignal : 0);
  pipeWrite.store(fds[1]);
  struct sigaction sa {};
  sa.sa_handler = &onSignal;
  sigemptyset(&sa.sa_mask);
  // SA_RESTART makes system calls that the handler interrupts resume rather than fail with EINTR.
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);

  if (MaxSignal < 1) return;
  // The task captures copies of the fields, so it does not depend on the SignalHandler after Start
  // returns.
  base::Go([readFd = fds[0], exitMessage = ExitMessage, logger = Logger, level = LogLevel, cleanup = cleanup] {
    unsigned char byte = 0;
    if (!ReadSignalByte(readFd, byte)) return;
    // Gives back the slot that the taken byte held in the queue count.
    queued.fetch_sub(1);
    if (logger && exitMessage) logger->Log(level, exitMessage(byte));
    if (cleanup) cleanup();
  });
}

}  // namespace tolvy::internal::signal
