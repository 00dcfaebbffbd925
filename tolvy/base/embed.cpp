/*
 * Builds a read-only file tree from a flat table of embedded files and answers lookups on it. The
 * constructor inserts each path into a map-based pending tree, which rejects bad names, duplicates
 * and file/directory clashes. That tree is then flattened breadth first into one node array in
 * which each directory's children are contiguous and sorted. Every query goes through find, which
 * checks the path rule and binary-searches one segment at a time from root_. Sub shares the same
 * array through the shared pointer and only changes root_, so a subtree copies nothing.
 */
#include "tolvy/base/embed.hpp"

#include <algorithm>
#include <deque>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>

namespace tolvy::base {

// The tree as one array of nodes, each directory's children contiguous and in name order, so that a lookup
// is a binary search per path segment and a subtree is just another root index.
struct EmbedFS::Tree {
  struct Node {
    std::string name;
    // Views the embedded bytes without owning them; stays empty for directories.
    std::string_view data;
    std::uint32_t first = 0;  // children, for a directory
    // Number of children starting at first; zero for a file and for an empty directory.
    std::uint32_t count = 0;
    bool isDir = false;
  };
  std::vector<Node> nodes;
};

namespace {

using Tree = EmbedFS::Tree;

// The tree while it is being indexed; std::map keeps children in byte order.
struct PendingNode {
  // Keyed by one path segment; the map's byte order is the order that find's binary search relies
  // on later.
  std::map<std::string, PendingNode, std::less<>> children;
  std::string_view data;
  // Starts true so that operator[] on an intermediate segment creates a directory; insert turns
  // only the last segment into a file.
  bool isDir = true;
};

// Walks file.name segment by segment, creating or reusing directories, then adds the last segment
// as a file: "a/y/deep" reuses or creates "a" and "a/y", then adds "deep".
void insert(PendingNode& root, const EmbeddedFile& file) {
  if (!ValidPath(file.name) || file.name == ".") {
    throw std::invalid_argument("embedded tree: invalid file name " + std::string(file.name));
  }
  PendingNode* dir = &root;
  std::string_view rest = file.name;
  for (size_t slash; (slash = rest.find('/')) != std::string_view::npos; rest.remove_prefix(slash + 1)) {
    // A file already under this segment (table "a" then "a/b") is left as a file and caught on the
    // next line.
    PendingNode& child = dir->children[std::string(rest.substr(0, slash))];
    if (!child.isDir) {
      throw std::invalid_argument("embedded tree: a file stands where a directory is needed: " +
                                  std::string(file.name));
    }
    dir = &child;
  }
  // Fails when the last segment already exists, whether as a file or as a directory implied by an
  // earlier path (table "a/b" then "a").
  auto [it, added] = dir->children.try_emplace(std::string(rest));
  if (!added) throw std::invalid_argument("embedded tree: duplicate name " + std::string(file.name));
  it->second.isDir = false;
  it->second.data = std::string_view(file.data, static_cast<size_t>(file.size));
}

std::shared_ptr<const Tree> build(std::span<const EmbeddedFile> files) {
  PendingNode root;
  for (const EmbeddedFile& file : files) insert(root, file);

  // Breadth first, so that each directory's children land next to each other.
  auto tree = std::make_shared<Tree>();
  tree->nodes.push_back(Tree::Node{".", {}, 0, 0, true});
  std::deque<std::pair<const PendingNode*, std::uint32_t>> queue{{&root, 0}};
  while (!queue.empty()) {
    auto [pending, index] = queue.front();
    queue.pop_front();
    // Every node dequeued earlier has already appended its children, so this node's children go in
    // consecutively from the current end. For root children B, a, a-b, b at 1..4, "B" gets first 5
    // and count 0, then "a" gets first 5 and count 2.
    tree->nodes[index].first = static_cast<std::uint32_t>(tree->nodes.size());
    tree->nodes[index].count = static_cast<std::uint32_t>(pending->children.size());
    for (const auto& [name, child] : pending->children) {
      // The current size is the index this child is about to get on the next line.
      queue.emplace_back(&child, static_cast<std::uint32_t>(tree->nodes.size()));
      tree->nodes.push_back(Tree::Node{name, child.data, 0, 0, child.isDir});
    }
  }
  return tree;
}

const std::shared_ptr<const Tree>& emptyTree() {
  // Allocated once and never deleted, so every default EmbedFS shares one empty tree and it
  // outlives static destruction.
  static const auto* const tree = new std::shared_ptr<const Tree>(build({}));
  return *tree;
}

}  // namespace

EmbedFS::EmbedFS() : tree_(emptyTree()) {}

EmbedFS::EmbedFS(std::span<const EmbeddedFile> files) : tree_(build(files)) {}

Result<std::uint32_t> EmbedFS::find(std::string_view op, std::string_view name) const {
  if (!ValidPath(name)) return MakePathError(std::string(op), name, ErrInvalid());
  std::uint32_t node = root_;
  // For a subtree this returns its own directory node, not node 0.
  if (name == ".") return node;
  const auto& nodes = tree_->nodes;
  std::string_view rest = name;
  while (true) {
    const size_t slash = rest.find('/');
    const std::string_view segment = rest.substr(0, slash);
    const Tree::Node& dir = nodes[node];
    const auto begin = nodes.begin() + dir.first;
    const auto end = begin + dir.count;
    // Children are sorted by std::string order, which matches the string_view comparison used
    // here, so lower_bound lands on the segment if it is present.
    const auto it = std::lower_bound(begin, end, segment,
                                     [](const Tree::Node& n, std::string_view s) { return n.name < s; });
    // A file has no children, so "README.md/x" ends here as not existing rather than invalid.
    if (!dir.isDir || it == end || it->name != segment) {
      return MakePathError(std::string(op), name, ErrNotExist());
    }
    node = static_cast<std::uint32_t>(it - nodes.begin());
    if (slash == std::string_view::npos) return node;
    rest.remove_prefix(slash + 1);
  }
}

FileInfo EmbedFS::info(std::uint32_t node) const {
  const Tree::Node& n = tree_->nodes[node];
  return FileInfo{n.name, static_cast<std::int64_t>(n.data.size()), n.isDir, {}};
}

Result<File> EmbedFS::Open(std::string_view name) const {
  auto node = find("open", name);
  if (!node) return node.Err();
  return File(info(*node), tree_->nodes[*node].data);
}

Result<FileInfo> EmbedFS::Stat(std::string_view name) const {
  auto node = find("stat", name);
  if (!node) return node.Err();
  return info(*node);
}

Result<std::vector<FileInfo>> EmbedFS::ReadDir(std::string_view name) const {
  // A missing name reports the "open" op, while a non-directory reports "read", as the tests
  // expect.
  auto node = find("open", name);
  if (!node) return node.Err();
  const Tree::Node& dir = tree_->nodes[*node];
  if (!dir.isDir) return MakePathError("read", name, NewError("not a directory"));
  std::vector<FileInfo> entries;
  entries.reserve(dir.count);
  for (std::uint32_t i = dir.first; i < dir.first + dir.count; ++i) entries.push_back(info(i));
  return entries;
}

Result<std::shared_ptr<const FS>> EmbedFS::Sub(std::string_view dir) const {
  auto node = find("sub", dir);
  if (!node) return node.Err();
  if (!tree_->nodes[*node].isDir) return MakePathError("sub", dir, NewError("not a directory"));
  // The new tree shares tree_ and is rooted at the found directory, so paths below it cannot name
  // anything outside.
  return std::shared_ptr<const FS>(std::make_shared<const EmbedFS>(EmbedFS(tree_, *node)));
}

Result<std::string_view> EmbedFS::ReadFile(std::string_view name) const {
  auto node = find("open", name);
  if (!node) return node.Err();
  const Tree::Node& file = tree_->nodes[*node];
  if (file.isDir) return MakePathError("read", name, NewError("is a directory"));
  return file.data;
}

}  // namespace tolvy::base
