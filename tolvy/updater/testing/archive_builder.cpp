/*
 * Collects archive entries in call order and writes them with libarchive as zip, gzipped tar or
 * plain tar. Each adder appends one Entry and returns the builder for chaining. Write is const and
 * leaves the list as it is; it walks the list once, setting each header's type, size, link target
 * and mode. It then streams the body: File content comes from memory, Large bodies come through
 * FillGenerated in 1 MiB pieces, and the other kinds get no body.
 */
#include "tolvy/updater/testing/archive_builder.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <memory>
#include <stdexcept>

#include "tolvy/updater/testing/generated.hpp"

namespace tolvy::updater::testing {

ArchiveBuilder& ArchiveBuilder::File(std::string name, std::string content, unsigned mode) {
  entries_.push_back({Kind::File, std::move(name), std::move(content), 0, 0, mode});
  return *this;
}
ArchiveBuilder& ArchiveBuilder::LargeFile(std::string name, std::uint64_t size, std::uint64_t seed, unsigned mode) {
  entries_.push_back({Kind::Large, std::move(name), {}, size, seed, mode});
  return *this;
}
ArchiveBuilder& ArchiveBuilder::Dir(std::string name, unsigned mode) {
  entries_.push_back({Kind::Dir, std::move(name), {}, 0, 0, mode});
  return *this;
}
ArchiveBuilder& ArchiveBuilder::Symlink(std::string name, std::string target) {
  // Symlinks get the fixed mode 0777 and hardlinks 0644; the link target is kept in content.
  entries_.push_back({Kind::Symlink, std::move(name), std::move(target), 0, 0, 0777});
  return *this;
}
ArchiveBuilder& ArchiveBuilder::Hardlink(std::string name, std::string target) {
  entries_.push_back({Kind::Hardlink, std::move(name), std::move(target), 0, 0, 0644});
  return *this;
}
ArchiveBuilder& ArchiveBuilder::CharDevice(std::string name) {
  entries_.push_back({Kind::CharDevice, std::move(name), {}, 0, 0, 0644});
  return *this;
}
ArchiveBuilder& ArchiveBuilder::Fifo(std::string name) {
  entries_.push_back({Kind::Fifo, std::move(name), {}, 0, 0, 0644});
  return *this;
}
ArchiveBuilder& ArchiveBuilder::Store() {
  store_ = true;
  return *this;
}

void ArchiveBuilder::Write(const std::string& path) const {
  std::unique_ptr<archive, decltype(&archive_write_free)> a(archive_write_new(), &archive_write_free);
  // Any status below ARCHIVE_WARN is a failure and becomes a runtime_error carrying libarchive's
  // message; warnings pass. The unique_ptr frees the writer as the exception leaves.
  auto check = [&](int r, const char* what) {
    if (r < ARCHIVE_WARN) {
      const char* text = archive_error_string(a.get());
      throw std::runtime_error(std::string("archive builder: ") + what + ": " + (text ? text : "?"));
    }
  };
  if (format_ == Format::Zip) {
    check(archive_write_set_format_zip(a.get()), "zip");
    if (store_) check(archive_write_set_options(a.get(), "zip:compression=store"), "store");
  } else if (format_ == Format::Tar) {
    // Tar and TarGz share the pax restricted format; only TarGz adds the gzip filter, at level 1
    // to keep builds quick.
    check(archive_write_set_format_pax_restricted(a.get()), "tar");
  } else {
    check(archive_write_set_format_pax_restricted(a.get()), "tar");
    check(archive_write_add_filter_gzip(a.get()), "gzip");
    check(archive_write_set_options(a.get(), "gzip:compression-level=1"), "gzip level");
  }
  check(archive_write_open_filename(a.get(), path.c_str()), "open");
  std::unique_ptr<archive_entry, decltype(&archive_entry_free)> e(archive_entry_new(), &archive_entry_free);
  std::string buffer(1 << 20, '\0');
  for (const Entry& entry : entries_) {
    // The single entry object is cleared each time, so no field of the previous entry leaks into
    // this header.
    archive_entry_clear(e.get());
    archive_entry_set_pathname(e.get(), entry.name.c_str());
    // A fixed mtime keeps every build identical from run to run.
    archive_entry_set_mtime(e.get(), 1700000000, 0);
    switch (entry.kind) {
      case Kind::File:
        archive_entry_set_filetype(e.get(), AE_IFREG);
        archive_entry_set_size(e.get(), static_cast<la_int64_t>(entry.content.size()));
        break;
      case Kind::Large:
        archive_entry_set_filetype(e.get(), AE_IFREG);
        archive_entry_set_size(e.get(), static_cast<la_int64_t>(entry.size));
        break;
      case Kind::Dir:
        archive_entry_set_filetype(e.get(), AE_IFDIR);
        break;
      case Kind::Symlink:
        archive_entry_set_filetype(e.get(), AE_IFLNK);
        archive_entry_set_symlink(e.get(), entry.content.c_str());
        break;
      // A hardlink header gets no size, so no body is written for it.
      case Kind::Hardlink:
        archive_entry_set_filetype(e.get(), AE_IFREG);
        archive_entry_set_hardlink(e.get(), entry.content.c_str());
        break;
      case Kind::CharDevice:
        archive_entry_set_filetype(e.get(), AE_IFCHR);
        archive_entry_set_rdev(e.get(), makedev(1, 3));
        break;
      case Kind::Fifo:
        archive_entry_set_filetype(e.get(), AE_IFIFO);
        break;
    }
    archive_entry_set_perm(e.get(), entry.mode);
    // The permission setter keeps only the low bits; special bits go through the full mode.
    archive_entry_set_mode(e.get(), archive_entry_filetype(e.get()) | entry.mode);
    check(archive_write_header(a.get(), e.get()), "header");
    if (entry.kind == Kind::File && !entry.content.empty()) {
      // libarchive reports a failed write as a negative count; check(ARCHIVE_FATAL) turns that
      // into the same exception with the writer's error text. An empty File writes no body at all.
      if (archive_write_data(a.get(), entry.content.data(), entry.content.size()) < 0) check(ARCHIVE_FATAL, "data");
    } else if (entry.kind == Kind::Large) {
      for (std::uint64_t at = 0; at < entry.size;) {
        // Each piece is the smaller of the buffer and the bytes left. FillGenerated gets the
        // absolute offset, so a 2.5 MiB file goes out as pieces of 1, 1 and 0.5 MiB that join into
        // one continuous body.
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), entry.size - at));
        FillGenerated(entry.seed, at, buffer.data(), n);
        if (archive_write_data(a.get(), buffer.data(), n) < 0) check(ARCHIVE_FATAL, "data");
        at += n;
      }
    }
  }
  // Closing finishes the archive's trailing data; a failure here throws like any other step.
  check(archive_write_close(a.get()), "close");
}

}  // namespace tolvy::updater::testing
