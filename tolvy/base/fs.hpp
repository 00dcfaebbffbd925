// Read-only file trees: the interface that the tree built into the executable (EmbedFS) and a tree over an
// operating-system directory (DirFS) share, the path rule every tree enforces, and the errors they report.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tolvy/base/error.hpp"
#include "tolvy/base/result.hpp"

namespace tolvy::base {

// "file does not exist": the name is not in the tree.
const Error& ErrNotExist();
// "invalid argument": the name breaks the path rule (ValidPath).
const Error& ErrInvalid();

// The path rule of every tree: slash-separated names relative to the tree's root, with no empty, "." or
// ".." segment, no leading or trailing "/" and no NUL byte; "." alone names the root. No valid name can
// leave the tree.
bool ValidPath(std::string_view name);

// An operation on a path that failed, printed "op path: cause" ("open ../x: invalid argument").
class PathError final : public ErrorValue {
 public:
  PathError(std::string op, std::string path, Error err)
      : op(std::move(op)), path(std::move(path)), err(std::move(err)) {}
  std::string Message() const override;
  std::vector<Error> Causes() const override { return {err}; }

  std::string op;
  std::string path;
  Error err;
};

Error MakePathError(std::string op, std::string_view path, Error err);

struct FileInfo {
  std::string name;  // the last segment of the path; "." for a tree's root
  std::int64_t size = 0;
  bool isDir = false;
  // The zero time point when the tree does not know it (always so for embedded files).
  std::chrono::system_clock::time_point modTime{};
};

// An open file or directory of a tree. Data() is the whole content of a regular file (empty for a
// directory): embedded files view the executable's own bytes, which stay valid for the life of the process;
// a file of a directory tree holds what was read at open, valid as long as a copy of the File lives.
class File {
 public:
  File(FileInfo info, std::string_view data, std::shared_ptr<const std::string> owned = nullptr)
      : info_(std::move(info)), data_(data), owned_(std::move(owned)) {}

  const FileInfo& Stat() const noexcept { return info_; }
  std::string_view Data() const noexcept { return data_; }

 private:
  FileInfo info_;
  std::string_view data_;
  std::shared_ptr<const std::string> owned_;
};

// A read-only tree of files. Every operation checks the name with ValidPath first and fails with a
// PathError wrapping ErrInvalid() when it breaks the rule; a missing name wraps ErrNotExist(). Safe to use
// from any thread.
class FS {
 public:
  virtual ~FS() = default;

  virtual Result<File> Open(std::string_view name) const = 0;
  virtual Result<FileInfo> Stat(std::string_view name) const = 0;
  // The directory's entries in name order (byte-wise).
  virtual Result<std::vector<FileInfo>> ReadDir(std::string_view name) const = 0;
  // The tree rooted at the directory dir ("." gives this tree).
  virtual Result<std::shared_ptr<const FS>> Sub(std::string_view dir) const = 0;
};

}  // namespace tolvy::base
