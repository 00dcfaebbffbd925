// File trees built into the executable. The CMake function tolvy_embed_tree(target NAME PATH) puts every
// file under the directory PATH (or the one file PATH) into target and generates the accessor
//
//   #include "tolvy/embedded/NAME.hpp"
//   base::EmbedFS tree = tolvy::embedded::NAME();
//
// The bytes are assembled into the executable's read-only data; reading a file hands out a view of them,
// never a copy.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "tolvy/base/fs.hpp"

namespace tolvy::base {

// One file of a tree as the generated code lists it: its path in the tree and its bytes. Every file's bytes
// are followed by a NUL that the size does not count.
struct EmbeddedFile {
  std::string_view name;
  const char* data;
  std::uint64_t size;
};

class EmbedFS final : public FS {
 public:
  // An empty tree: the root directory alone.
  EmbedFS();
  // Indexes the files once; directories are implied by the paths. The names are copied, the bytes are not:
  // they must outlive every use of the tree (static storage, as for the generated table). Throws
  // std::invalid_argument for a name that breaks ValidPath, is "." or clashes with another entry (a
  // duplicate, or a file where another path needs a directory): a broken table is a build fault.
  explicit EmbedFS(std::span<const EmbeddedFile> files);

  Result<File> Open(std::string_view name) const override;
  Result<FileInfo> Stat(std::string_view name) const override;
  Result<std::vector<FileInfo>> ReadDir(std::string_view name) const override;
  Result<std::shared_ptr<const FS>> Sub(std::string_view dir) const override;

  // The bytes of a regular file, valid for the life of the process.
  Result<std::string_view> ReadFile(std::string_view name) const;

  struct Tree;

 private:
  EmbedFS(std::shared_ptr<const Tree> tree, std::uint32_t root) : tree_(std::move(tree)), root_(root) {}
  // The node of name below root_, or the error for op.
  Result<std::uint32_t> find(std::string_view op, std::string_view name) const;
  FileInfo info(std::uint32_t node) const;

  std::shared_ptr<const Tree> tree_;
  std::uint32_t root_ = 0;
};

}  // namespace tolvy::base
