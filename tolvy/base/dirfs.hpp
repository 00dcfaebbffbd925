// A read-only tree over a directory of the operating system, with the same interface and path rule as the
// tree built into the executable, so that either can be served.
#pragma once

#include <string>

#include "tolvy/base/fs.hpp"

namespace tolvy::base {

// Names are checked with ValidPath before they reach the operating system, so no name leads outside root;
// symbolic links placed inside root are followed, as the directory's owner chose. Open reads a regular
// file whole; other kinds of file (devices, pipes, sockets) are refused.
class DirFS final : public FS {
 public:
  explicit DirFS(std::string root) : root_(std::move(root)) {}

  Result<File> Open(std::string_view name) const override;
  Result<FileInfo> Stat(std::string_view name) const override;
  Result<std::vector<FileInfo>> ReadDir(std::string_view name) const override;
  Result<std::shared_ptr<const FS>> Sub(std::string_view dir) const override;

 private:
  std::string path(std::string_view name) const;

  std::string root_;
};

}  // namespace tolvy::base
