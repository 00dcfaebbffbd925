// Builds zip and tar.gz archives on libarchive's writer, including the hostile ones (escaping names, links
// out of the root, hard links, devices), with large file bodies generated as they are written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tolvy::updater::testing {

class ArchiveBuilder {
 public:
  enum class Format { Zip, TarGz, Tar };  // Tar: a plain tar, for refusal tests
  explicit ArchiveBuilder(Format format) : format_(format) {}

  ArchiveBuilder& File(std::string name, std::string content, unsigned mode = 0644);
  // A file of size bytes of the generated body with this seed.
  ArchiveBuilder& LargeFile(std::string name, std::uint64_t size, std::uint64_t seed, unsigned mode = 0644);
  ArchiveBuilder& Dir(std::string name, unsigned mode = 0755);
  ArchiveBuilder& Symlink(std::string name, std::string target);
  ArchiveBuilder& Hardlink(std::string name, std::string target);
  ArchiveBuilder& CharDevice(std::string name);
  ArchiveBuilder& Fifo(std::string name);
  // Zip entries are stored rather than deflated (faster to build big archives).
  ArchiveBuilder& Store();

  // Writes the archive; throws on failure.
  void Write(const std::string& path) const;

 private:
  enum class Kind { File, Large, Dir, Symlink, Hardlink, CharDevice, Fifo };
  struct Entry {
    Kind kind;
    std::string name;
    std::string content;  // file content or link target
    std::uint64_t size = 0;
    std::uint64_t seed = 0;
    unsigned mode = 0;
  };
  Format format_;
  bool store_ = false;
  std::vector<Entry> entries_;
};

}  // namespace tolvy::updater::testing
