// Output sinks for handlers. A handler builds each line whole and writes it with one Write call under its
// own lock, so writers need not be line-aware.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "tolvy/base/error.hpp"

namespace tolvy::base::slog {

class Writer {
 public:
  virtual ~Writer() = default;
  virtual base::Error Write(std::string_view data) = 0;
};

// Writes to a file descriptor it does not own, retrying short and interrupted writes.
class FdWriter final : public Writer {
 public:
  explicit FdWriter(int fd) noexcept : fd_(fd) {}
  base::Error Write(std::string_view data) override;
  int Fd() const noexcept { return fd_; }

 private:
  int fd_;
};

// Collects everything written; thread-safe. For tests and for capturing output.
class BufferWriter final : public Writer {
 public:
  base::Error Write(std::string_view data) override;
  std::string String() const;

 private:
  mutable std::mutex mu_;
  std::string buf_;
};

// The process's standard error and standard output (file descriptors 2 and 1).
std::shared_ptr<Writer> StderrWriter();
std::shared_ptr<Writer> StdoutWriter();

// Whether fd refers to a terminal.
bool IsTerminal(int fd) noexcept;

}  // namespace tolvy::base::slog
