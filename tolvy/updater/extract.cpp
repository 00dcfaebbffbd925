/*
 * Unpacks a staged zip or tar.gz update into a scratch directory beside it and promotes its single
 * top-level entry in the archive's place. Each entry name is cleaned and checked by entryRel and
 * safeJoin, then written through rootDir, which walks down from a descriptor of the root and opens
 * each component with O_NOFOLLOW, so a symlink inside the tree is never traversed. Symlinks are
 * only collected while entries are read and are created after every file and directory, each
 * checked against the root. Limits cap the entry count (counted for zip in a first pass before
 * anything is written, for tar while reading) and the total uncompressed bytes.
 */
#include "tolvy/updater/extract.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <vector>

#include "tolvy/base/ascii.hpp"
#include "tolvy/base/defer.hpp"
#include "tolvy/base/path.hpp"
#include "tolvy/base/sprintf.hpp"
#include "tolvy/updater/syserror.hpp"

namespace tolvy::updater {
namespace {

// Link text longer than this is refused by checkLinkText, and linkText reads at most this many
// bytes.
constexpr std::size_t kMaxLinkText = 4096;
// One 1 MiB buffer is allocated per extraction and shared by all its entries.
constexpr std::size_t kCopyBuffer = 1 << 20;

base::Error archiveError(archive* a) {
  const char* text = archive_error_string(a);
  return base::NewError(text ? text : "unknown archive error");
}

// The entry's name cleaned and relative to the root ("." for the root itself), or the escape error.
base::Result<std::string> entryRel(std::string_view name) {
  std::string slashed(name);
  // Backslashes count as separators, so Windows-style names get the same checks.
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  std::string cleaned = base::CleanPath(slashed);
  if (cleaned == ".") return cleaned;
  // An absolute name such as "/etc/x" or one that starts with "..", such as "../x", is refused.
  if (cleaned.front() == '/' || cleaned.starts_with("..")) {
    return base::Errorf("updater: archive entry escapes root: %s", name);
  }
  return cleaned;
}

// rel of target beneath root, or nothing when target is not beneath it (both clean and absolute).
bool beneath(std::string_view root, std::string_view target) {
  // Root "/a/b" accepts "/a/b/c" but not "/a/bc", because the character after the prefix must be a
  // slash; root "/" accepts any target.
  if (target == root) return true;
  if (root == "/") return true;
  return target.size() > root.size() && target.starts_with(root) && target[root.size()] == '/';
}

// A move-only owner of a descriptor: it closes on destruction and on reassignment, and a
// moved-from fd holds -1.
struct fd {
  int value = -1;
  fd() = default;
  explicit fd(int v) : value(v) {}
  fd(fd&& o) noexcept : value(std::exchange(o.value, -1)) {}
  fd& operator=(fd&& o) noexcept {
    if (this != &o) {
      reset();
      value = std::exchange(o.value, -1);
    }
    return *this;
  }
  ~fd() { reset(); }
  void reset() {
    if (value >= 0) ::close(value);
    value = -1;
  }
};

// The extraction root, reached through its descriptor: every entry, link and parent is created beneath it
// and no component on the way is followed if it is a link, so links made by earlier entries cannot carry
// later ones out of the root.
class rootDir {
 public:
  explicit rootDir(std::string path) : path_(std::move(path)) {}

  base::Error open() {
    // O_NOFOLLOW also refuses a root that is itself a symlink.
    root_ = fd(::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (root_.value < 0) return pathError("open", path_, errno);
    return nullptr;
  }

  const std::string& path() const { return path_; }

  // The result of walking to an entry's directory.
  struct parent {
    int dir = -1;
    std::string leaf;
    base::Error escape;    // a link on the way
    base::Error mkdirErr;  // creating a directory failed
  };

  // Opens (creating with mode) every directory of rel but the last element.
  parent walkParent(const std::string& rel, mode_t mode) {
    parent out;
    // "a/b/c" splits into directory "a/b" and leaf "c"; "c" alone has no directory and uses the
    // root descriptor.
    const std::size_t slash = rel.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : rel.substr(0, slash);
    out.leaf = slash == std::string::npos ? rel : rel.substr(slash + 1);
    if (dir.empty()) {
      out.dir = root_.value;
      return out;
    }
    // Only one directory is cached, so consecutive entries in the same directory skip the walk;
    // forget must be called whenever a directory could have been removed, so that a stale
    // descriptor is not reused.
    if (dir == cachedRel_) {
      out.dir = cached_.value;
      return out;
    }
    fd opened = walk(dir, mode, out);
    // On failure the cache keeps its previous directory.
    if (out.escape || out.mkdirErr) return out;
    cached_ = std::move(opened);
    cachedRel_ = dir;
    out.dir = cached_.value;
    return out;
  }

  // Creates every directory of rel, the last one included, with mode.
  base::Error makeDirs(const std::string& rel, mode_t mode, base::Error& escape) {
    // "." is the root, which is already open.
    if (rel == ".") return nullptr;
    parent out;
    walk(rel, mode, out);
    escape = out.escape;
    return out.mkdirErr;
  }

  // Something at a path was removed: a cached directory may be gone with it.
  void forget() {
    cached_.reset();
    cachedRel_.clear();
  }

 private:
  fd walk(const std::string& rel, mode_t mode, parent& out) {
    fd current;
    int at = root_.value;
    std::string sofar;
    std::size_t start = 0;
    while (start <= rel.size()) {
      std::size_t end = rel.find('/', start);
      if (end == std::string::npos) end = rel.size();
      const std::string comp = rel.substr(start, end - start);
      sofar = sofar.empty() ? comp : sofar + "/" + comp;
      start = end + 1;
      // Each component is created if missing, EEXIST being accepted for ones already there.
      if (::mkdirat(at, comp.c_str(), mode) != 0 && errno != EEXIST) {
        out.mkdirErr = pathError("mkdir", base::JoinPath(path_, sofar), errno);
        return fd();
      }
      // With O_NOFOLLOW and O_DIRECTORY, a component that is a symlink or not a directory makes
      // the open fail instead of being entered.
      fd next(::openat(at, comp.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (next.value < 0) {
        const int err = errno;
        // A symlink found at the failing component is reported as an escape with its text;
        // anything else is a mkdir error, an ELOOP being reported as ENOTDIR.
        if (auto text = linkText(at, comp)) {
          out.escape = base::Errorf("updater: archive symlink escapes root: %s -> %s", base::JoinPath(path_, sofar),
                                    *text);
        } else {
          out.mkdirErr = pathError("mkdir", base::JoinPath(path_, sofar), err == ELOOP ? ENOTDIR : err);
        }
        return fd();
      }
      // Each step's descriptor replaces the previous one, closing it, so only the deepest
      // directory stays open.
      current = std::move(next);
      at = current.value;
    }
    return current;
  }

  static std::optional<std::string> linkText(int at, const std::string& name) {
    struct stat st {};
    // Gives nothing unless the name is a symlink; readlinkat does not add a NUL, so the returned
    // length n bounds the text, and a failed read yields empty text.
    if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) return std::nullopt;
    char buf[kMaxLinkText + 1];
    const ssize_t n = ::readlinkat(at, name.c_str(), buf, sizeof buf);
    return std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
  }

  std::string path_;
  fd root_;
  fd cached_;
  std::string cachedRel_;
};

struct pendingLink {
  std::string linkname;  // the link text as the archive holds it
  std::string rel;
  std::string target;  // the link's own path
};

mode_t permOr(mode_t mode, mode_t fallback) {
  // Only the permission bits are kept, so setuid, setgid and sticky bits are dropped: 0100755
  // gives 0755, while a mode with no permission bits gives the fallback.
  const mode_t perm = mode & 0777;
  return perm == 0 ? fallback : perm;
}

// Copies the current entry's data into a new file, at most what keeps the total one byte over the cap.
base::Error writeEntryFile(archive* a, rootDir& root, const std::string& rel, const std::string& dest, mode_t mode,
                           std::int64_t& total, const extractLimits& limits, std::string_view kind,
                           std::vector<char>& buffer) {
  auto parent = root.walkParent(rel, 0755);
  if (parent.escape) return parent.escape;
  if (parent.mkdirErr) return base::Errorf("updater: %s mkdir: %w", kind, parent.mkdirErr);
  // O_NOFOLLOW stops a write through a link already at the leaf; O_TRUNC overwrites a regular file
  // left by an earlier entry of the same name.
  fd file(::openat(parent.dir, parent.leaf.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                   permOr(mode, 0644)));
  if (file.value < 0) return base::Errorf("updater: %s create: %w", kind, pathError("open", dest, errno));

  // The bytes this entry may copy so that the running total reaches at most one over the cap: with
  // a cap of 100 and 90 already written, allowed is 11, a 20-byte entry copies 11, the total
  // becomes 101 and the size error below fires.
  const std::int64_t allowed = limits.maxTotalSize + 1 - total;
  std::int64_t copied = 0;
  base::Error copyErr;
  while (copied < allowed) {
    const la_ssize_t n = archive_read_data(a, buffer.data(), buffer.size());
    if (n == 0) break;
    if (n < 0) {
      copyErr = archiveError(a);
      break;
    }
    // Clips the chunk that crosses the allowance.
    const std::int64_t take = std::min<std::int64_t>(n, allowed - copied);
    std::int64_t done = 0;
    while (done < take) {
      const ssize_t w = ::write(file.value, buffer.data() + done, static_cast<std::size_t>(take - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        copyErr = pathError("write", dest, errno);
        break;
      }
      done += w;
    }
    copied += done;
    if (copyErr) break;
  }
  // errno is saved right after close, before other calls can change it; a copy error still takes
  // precedence over a close error.
  const int closing = std::exchange(file.value, -1);
  const bool closeFailed = ::close(closing) != 0;
  const int closeErrno = errno;
  if (copyErr) return base::Errorf("updater: %s copy: %w", kind, copyErr);
  if (closeFailed) return base::Errorf("updater: %s close: %w", kind, pathError("close", dest, closeErrno));
  // total runs across every entry of one archive.
  total += copied;
  if (total > limits.maxTotalSize) {
    return base::Errorf("updater: %s uncompressed size exceeds %d bytes", kind, limits.maxTotalSize);
  }
  return nullptr;
}

base::Error writeDirectory(rootDir& root, const std::string& rel, mode_t mode, std::string_view kind) {
  base::Error escape;
  auto err = root.makeDirs(rel, permOr(mode, 0755), escape);
  if (escape) return escape;
  if (err) return base::Errorf("updater: %s mkdir: %w", kind, err);
  return nullptr;
}

// Checks the link again and creates it beneath the root; the old entry at its path goes first if it is a
// file, a link or an empty directory.
base::Error writeSymlinkPath(rootDir& root, const pendingLink& link) {
  if (auto err = validateSymlinkPath(link.linkname, link.target, root.path())) return err;
  // A link whose name cleans to the root would replace the root itself.
  if (link.rel == ".") {
    return base::Errorf("updater: archive symlink escapes root: %s -> %s", link.target, link.linkname);
  }
  auto parent = root.walkParent(link.rel, 0755);
  if (parent.escape) return parent.escape;
  if (parent.mkdirErr) return base::Errorf("updater: archive symlink mkdir: %w", parent.mkdirErr);
  struct stat st {};
  // A regular file or link at the leaf is removed first; a directory only goes if it is empty,
  // otherwise symlinkat below fails because the name is taken.
  if (::fstatat(parent.dir, parent.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) {
      ::unlinkat(parent.dir, parent.leaf.c_str(), 0);
    } else if (S_ISDIR(st.st_mode) && ::unlinkat(parent.dir, parent.leaf.c_str(), AT_REMOVEDIR) == 0) {
      // forget closes the cached descriptor, which parent.dir may be, so the parent is walked
      // again.
      root.forget();
      parent = root.walkParent(link.rel, 0755);
      if (parent.escape) return parent.escape;
      if (parent.mkdirErr) return base::Errorf("updater: archive symlink mkdir: %w", parent.mkdirErr);
    }
  }
  // The link holds its text exactly as the archive gave it.
  if (::symlinkat(link.linkname.c_str(), parent.dir, parent.leaf.c_str()) != 0) {
    return base::Errorf("updater: archive symlink create: %w", pathError("symlink", link.target, errno));
  }
  return nullptr;
}

base::Error checkLinkText(std::string_view text, std::string_view kind) {
  // A 5000-byte link text, for example, is refused before the link is queued.
  if (text.size() > kMaxLinkText) {
    return base::Errorf("updater: %s symlink body: %w", kind,
                        base::Errorf("link text of %d bytes is longer than %d", text.size(), kMaxLinkText));
  }
  return nullptr;
}

using archivePtr = std::unique_ptr<archive, decltype(&archive_read_free)>;

// An archive without entries is only the end-of-central-directory record, which libarchive does not
// recognise as a zip.
bool emptyZip(const std::string& path) {
  // Exactly 22 bytes beginning with the end-of-central-directory signature counts as empty; any
  // other size goes to libarchive.
  fd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (f.value < 0 || ::fstat(f.value, &st) != 0 || st.st_size != 22) return false;
  char head[4];
  return ::pread(f.value, head, 4, 0) == 4 && std::string_view(head, 4) == std::string_view("PK\x05\x06", 4);
}

archivePtr openZip(const std::string& path, base::Error& err) {
  archivePtr a(archive_read_new(), &archive_read_free);
  archive_read_support_format_zip_seekable(a.get());
  // The handle is returned even when opening fails; err tells the caller.
  if (archive_read_open_filename(a.get(), path.c_str(), 1 << 16) != ARCHIVE_OK) {
    err = base::Errorf("updater: zip open: %w", archiveError(a.get()));
  }
  return a;
}

const char* entryName(archive_entry* e) {
  const char* name = archive_entry_pathname(e);
  // A null pathname becomes "", so a nameless entry goes through the same checks as any other.
  return name ? name : "";
}

}  // namespace

archiveKind detectArchive(std::string_view path) {
  const std::string lower = base::ToLowerASCII(path);
  // Matching ignores case, so "Update.ZIP" is a zip.
  if (lower.ends_with(".zip")) return archiveKind::archiveZip;
  if (lower.ends_with(".tar.gz") || lower.ends_with(".tgz")) return archiveKind::archiveTarGz;
  return archiveKind::archiveNone;
}

base::Result<std::string> safeJoin(std::string_view root, std::string_view name) {
  auto rel = entryRel(name);
  if (!rel.Ok()) return rel.Err();
  const std::string cleanRoot = base::CleanPath(root);
  // The root itself is returned as given, not cleaned.
  if (rel.Value() == ".") return std::string(root);
  std::string joined = base::CleanPath(cleanRoot + "/" + rel.Value());
  // Besides escapes, any other name that resolves back to the root is refused.
  if (!beneath(cleanRoot, joined) || joined == cleanRoot) {
    return base::Errorf("updater: archive entry escapes root: %s", name);
  }
  return joined;
}

base::Error validateSymlinkPath(std::string_view linkText, std::string_view linkPath, std::string_view root) {
  if (linkText.starts_with("/")) return base::Errorf("updater: archive symlink has absolute target: %s", linkText);
  // The text is resolved against the link's own directory: with root "/r", link "/r/a/b" and text
  // "../c" resolve to "/r/a/c" and pass; text "../../../x" resolves outside "/r" and is refused.
  const std::string resolved = base::CleanPath(base::PathDir(linkPath) + "/" + std::string(linkText));
  if (!beneath(base::CleanPath(root), resolved)) {
    return base::Errorf("updater: archive symlink escapes root: %s -> %s", linkPath, linkText);
  }
  return nullptr;
}

base::Error extractZip(const std::string& archivePath, const std::string& rootPath, const extractLimits& limits) {
  // An empty zip extracts nothing and succeeds here; maybeExtractInto then finds no top-level
  // entry and fails.
  if (emptyZip(archivePath)) return nullptr;
  base::Error err;
  {
    // Counted before anything is written.
    auto a = openZip(archivePath, err);
    if (err) return err;
    std::int64_t count = 0;
    archive_entry* e = nullptr;
    int r;
    while ((r = archive_read_next_header(a.get(), &e)) == ARCHIVE_OK || r == ARCHIVE_WARN) ++count;
    if (r != ARCHIVE_EOF) return base::Errorf("updater: zip open: %w", archiveError(a.get()));
    if (count > limits.maxEntries) {
      return base::Errorf("updater: zip has %d entries (cap %d)", count, limits.maxEntries);
    }
  }
  auto a = openZip(archivePath, err);
  if (err) return err;
  // The root is cleaned once, so safeJoin and validateSymlinkPath compare against the same form.
  rootDir root(base::CleanPath(rootPath));
  if (auto openErr = root.open()) return base::Errorf("updater: zip mkdir: %w", openErr);

  std::vector<char> buffer(kCopyBuffer);
  std::vector<pendingLink> links;
  std::int64_t total = 0;
  archive_entry* e = nullptr;
  for (;;) {
    const int r = archive_read_next_header(a.get(), &e);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return base::Errorf("updater: zip read: %w", archiveError(a.get()));
    const char* name = entryName(e);
    auto dest = safeJoin(root.path(), name);
    if (!dest.Ok()) return dest.Err();
    // Cannot fail here, since safeJoin just accepted the same name.
    const std::string rel = entryRel(name).Value();
    const mode_t mode = archive_entry_mode(e);
    // In a zip, everything other than a link or a directory is written as a file.
    switch (archive_entry_filetype(e)) {
      case AE_IFLNK: {
        const char* text = archive_entry_symlink(e);
        pendingLink link{.linkname = text ? text : "", .rel = rel, .target = dest.Value()};
        // Checked now so a bad link stops the extraction before more is written, but created only
        // after the loop, so no later entry meets it on its path.
        if (auto bad = checkLinkText(link.linkname, "zip")) return bad;
        if (auto bad = validateSymlinkPath(link.linkname, link.target, root.path())) return bad;
        links.push_back(std::move(link));
        break;
      }
      case AE_IFDIR:
        if (auto bad = writeDirectory(root, rel, mode, "zip")) return bad;
        break;
      default:
        if (auto bad = writeEntryFile(a.get(), root, rel, dest.Value(), mode, total, limits, "zip", buffer)) return bad;
        break;
    }
  }
  for (const auto& link : links) {
    if (auto bad = writeSymlinkPath(root, link)) return bad;
  }
  return nullptr;
}

base::Error extractTarGz(const std::string& archivePath, const std::string& rootPath, const extractLimits& limits) {
  {
    // libarchive would read a plain tar as well; only a gzip stream is accepted.
    fd probe(::open(archivePath.c_str(), O_RDONLY | O_CLOEXEC));
    if (probe.value < 0) return base::Errorf("updater: tar.gz open: %w", pathError("open", archivePath, errno));
    unsigned char magic[2] = {0, 0};
    if (::pread(probe.value, magic, 2, 0) != 2 || magic[0] != 0x1f || magic[1] != 0x8b) {
      return base::Errorf("updater: gzip: %w", base::NewError("gzip: invalid header"));
    }
  }
  archivePtr a(archive_read_new(), &archive_read_free);
  archive_read_support_filter_gzip(a.get());
  archive_read_support_format_tar(a.get());
  if (archive_read_open_filename(a.get(), archivePath.c_str(), 1 << 16) != ARCHIVE_OK) {
    return base::Errorf("updater: gzip: %w", archiveError(a.get()));
  }
  rootDir root(base::CleanPath(rootPath));
  if (auto openErr = root.open()) return base::Errorf("updater: tar mkdir: %w", openErr);

  std::vector<char> buffer(kCopyBuffer);
  std::vector<pendingLink> links;
  std::int64_t total = 0;
  std::int64_t count = 0;
  archive_entry* e = nullptr;
  for (;;) {
    const int r = archive_read_next_header(a.get(), &e);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return base::Errorf("updater: tar: %w", archiveError(a.get()));
    // Counted per header, before the entry is written.
    if (++count > limits.maxEntries) return base::Errorf("updater: tar has more than %d entries", limits.maxEntries);
    const char* name = entryName(e);
    auto dest = safeJoin(root.path(), name);
    if (!dest.Ok()) return dest.Err();
    const std::string rel = entryRel(name).Value();
    const mode_t mode = archive_entry_mode(e);
    // A hard link reads as a regular file of size zero: it is recognised by its target first.
    if (archive_entry_hardlink(e) != nullptr) continue;
    switch (archive_entry_filetype(e)) {
      case AE_IFREG:
        if (auto bad = writeEntryFile(a.get(), root, rel, dest.Value(), mode, total, limits, "tar", buffer)) return bad;
        break;
      case AE_IFDIR:
        if (auto bad = writeDirectory(root, rel, mode, "tar")) return bad;
        break;
      case AE_IFLNK: {
        const char* text = archive_entry_symlink(e);
        pendingLink link{.linkname = text ? text : "", .rel = rel, .target = dest.Value()};
        if (auto bad = checkLinkText(link.linkname, "tar")) return bad;
        if (auto bad = validateSymlinkPath(link.linkname, link.target, root.path())) return bad;
        links.push_back(std::move(link));
        break;
      }
      default:
        break;  // devices, pipes and the rest
    }
  }
  for (const auto& link : links) {
    if (auto bad = writeSymlinkPath(root, link)) return bad;
  }
  return nullptr;
}

base::Result<std::string> maybeExtractInto(const std::string& staged, const extractLimits& limits) {
  const archiveKind kind = detectArchive(staged);
  // A file that is not an archive is returned unchanged.
  if (kind == archiveKind::archiveNone) return staged;
  const std::string dir = base::PathDir(staged);
  // The scratch directory sits beside the staged file, so promoting out of it is a rename within
  // one file system.
  std::string pattern = dir + "/.payload-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) {
    return base::Errorf("updater: extract scratch dir: %w", pathError("mkdtemp", pattern, errno));
  }
  const std::string scratch(buf.data());
  // Whatever remains in scratch is removed on every return, success included, once the promoted
  // entry has been moved out.
  base::Defer removeScratch([&] {
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
  });

  base::Error err = kind == archiveKind::archiveZip ? extractZip(staged, scratch, limits)
                                                    : extractTarGz(staged, scratch, limits);
  if (err) return err;

  std::vector<std::string> names;
  DIR* d = ::opendir(scratch.c_str());
  if (!d) return base::Errorf("updater: extract: %w", pathError("open", scratch, errno));
  while (dirent* ent = ::readdir(d)) {
    const std::string_view n = ent->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
  }
  ::closedir(d);
  // An archive holding "App/" and "README" gives 2 and fails, as does one that produced nothing.
  if (names.size() != 1) {
    return base::Errorf("updater: archive must contain exactly one top-level entry, got %d", names.size());
  }
  const std::string from = scratch + "/" + names[0];
  // What is promoted is installed in the program's place: a link there would install whatever it names.
  struct stat top {};
  if (::lstat(from.c_str(), &top) != 0) return base::Errorf("updater: extract: %w", pathError("stat", from, errno));
  if (S_ISLNK(top.st_mode)) {
    return base::Errorf("updater: archive's top-level entry is a symbolic link: %s", names[0]);
  }
  // The archive goes first, so the promoted entry can take a name equal to the archive's own.
  if (::unlink(staged.c_str()) != 0) {
    return base::Errorf("updater: remove staged archive: %w", pathError("remove", staged, errno));
  }
  const std::string to = dir + "/" + names[0];
  if (::rename(from.c_str(), to.c_str()) != 0) {
    return base::Errorf("updater: promote extracted entry: %w", pathError("rename", from, errno));
  }
  // The promoted entry's path, in the staged file's directory.
  return to;
}

}  // namespace tolvy::updater
