#include "tolvy/base/dirfs.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "tolvy/base/defer.hpp"
#include "tolvy/base/path.hpp"

namespace tolvy::base {
namespace {

// A missing segment anywhere on the path (ENOTDIR: a file where a directory should be) is "does not
// exist", as it is for an embedded tree.
Error errnoError(std::string_view op, std::string_view name, int code) {
  if (code == ENOENT || code == ENOTDIR) return MakePathError(std::string(op), name, ErrNotExist());
  return MakePathError(std::string(op), name, NewError(std::generic_category().message(code)));
}

FileInfo makeInfo(std::string_view name, const struct stat& st) {
  const bool dir = S_ISDIR(st.st_mode);
  return FileInfo{std::string(name), dir ? 0 : static_cast<std::int64_t>(st.st_size), dir,
                  std::chrono::system_clock::from_time_t(st.st_mtime)};
}

int retryOpen(const char* path, int flags) {
  int fd;
  do {
    fd = ::open(path, flags);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Reads from fd until end of file; false with errno set on a read error.
bool readAll(int fd, std::string& out, size_t hint) {
  out.resize(std::max<size_t>(hint, 512));
  size_t used = 0;
  while (true) {
    if (used == out.size()) out.resize(out.size() * 2);
    const ssize_t n = ::read(fd, out.data() + used, out.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  out.resize(used);
  return true;
}

}  // namespace

std::string DirFS::path(std::string_view name) const {
  if (name == ".") return root_;
  std::string out = root_;
  out += '/';
  out += name;
  return out;
}

Result<File> DirFS::Open(std::string_view name) const {
  if (!ValidPath(name)) return MakePathError("open", name, ErrInvalid());
  // Non-blocking, so that opening a pipe cannot stall the caller before it is refused.
  const int fd = retryOpen(path(name).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errnoError("open", name, errno);
  Defer closeFd([fd] { ::close(fd); });
  struct stat st;
  if (::fstat(fd, &st) != 0) return errnoError("stat", name, errno);
  FileInfo info = makeInfo(PathBase(name), st);
  if (info.isDir) return File(std::move(info), {});
  if (!S_ISREG(st.st_mode)) return MakePathError("open", name, NewError("not a regular file"));
  auto data = std::make_shared<std::string>();
  if (!readAll(fd, *data, static_cast<size_t>(st.st_size))) return errnoError("read", name, errno);
  // The size is what was read: the file may have changed since fstat.
  info.size = static_cast<std::int64_t>(data->size());
  const std::string_view view = *data;
  return File(std::move(info), view, std::move(data));
}

Result<FileInfo> DirFS::Stat(std::string_view name) const {
  if (!ValidPath(name)) return MakePathError("stat", name, ErrInvalid());
  struct stat st;
  if (::stat(path(name).c_str(), &st) != 0) return errnoError("stat", name, errno);
  return makeInfo(PathBase(name), st);
}

Result<std::vector<FileInfo>> DirFS::ReadDir(std::string_view name) const {
  if (!ValidPath(name)) return MakePathError("open", name, ErrInvalid());
  const int fd = retryOpen(path(name).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errnoError("open", name, errno);
  Defer closeFd([fd] { ::close(fd); });
  struct stat st;
  if (::fstat(fd, &st) != 0) return errnoError("stat", name, errno);
  if (!S_ISDIR(st.st_mode)) return MakePathError("read", name, NewError("not a directory"));
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) return errnoError("open", name, errno);
  closeFd.Cancel();  // the directory stream owns the descriptor now
  Defer closeDir([dir] { ::closedir(dir); });

  std::vector<FileInfo> entries;
  while (true) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      if (errno != 0) return errnoError("read", name, errno);
      break;
    }
    const std::string_view child = entry->d_name;
    if (child == "." || child == "..") continue;
    // Links are described by what they point to, as Open sees them; a dangling one by the link itself.
    struct stat cst;
    if (::fstatat(::dirfd(dir), entry->d_name, &cst, 0) != 0 &&
        ::fstatat(::dirfd(dir), entry->d_name, &cst, AT_SYMLINK_NOFOLLOW) != 0) {
      continue;  // removed while listing
    }
    entries.push_back(makeInfo(child, cst));
  }
  std::sort(entries.begin(), entries.end(), [](const FileInfo& a, const FileInfo& b) { return a.name < b.name; });
  return entries;
}

Result<std::shared_ptr<const FS>> DirFS::Sub(std::string_view dir) const {
  auto info = Stat(dir);
  if (!info) {
    const auto* err = As<PathError>(info.Err());
    return MakePathError("sub", dir, err ? err->err : info.Err());
  }
  if (!info->isDir) return MakePathError("sub", dir, NewError("not a directory"));
  return std::shared_ptr<const FS>(std::make_shared<const DirFS>(path(dir)));
}

}  // namespace tolvy::base
