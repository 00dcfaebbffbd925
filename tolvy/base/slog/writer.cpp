/*
 * Implements the output sinks. FdWriter keeps calling write until every byte is out, and
 * BufferWriter appends under its mutex. The standard-stream accessors hand out shared writers that
 * are created once per process.
 */
#include "tolvy/base/slog/writer.hpp"

#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "tolvy/base/sprintf.hpp"

namespace tolvy::base::slog {

base::Error FdWriter::Write(std::string_view data) {
  while (!data.empty()) {
    // A short write returns fewer bytes than were asked for; the loop drops those bytes and writes
    // the rest, and EINTR retries the same call.
    const ssize_t n = ::write(fd_, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Errorf("write %d: %s", fd_, std::error_code(errno, std::generic_category()).message());
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return nullptr;
}

base::Error BufferWriter::Write(std::string_view data) {
  std::lock_guard lock(mu_);
  buf_.append(data);
  return nullptr;
}

std::string BufferWriter::String() const {
  std::lock_guard lock(mu_);
  return buf_;
}

std::shared_ptr<Writer> StderrWriter() {
  // Allocated once and never freed, so the writer stays valid even during static destruction.
  static const auto* w = new std::shared_ptr<Writer>(std::make_shared<FdWriter>(STDERR_FILENO));
  return *w;
}

std::shared_ptr<Writer> StdoutWriter() {
  static const auto* w = new std::shared_ptr<Writer>(std::make_shared<FdWriter>(STDOUT_FILENO));
  return *w;
}

bool IsTerminal(int fd) noexcept { return ::isatty(fd) == 1; }

}  // namespace tolvy::base::slog
