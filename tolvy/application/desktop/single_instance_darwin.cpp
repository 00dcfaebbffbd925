/*
 * Implements the macOS lock. acquire checks the unique ID, builds the lock path in the temporary
 * directory and takes an exclusive, non-blocking flock through createLockFile. notify posts
 * through the native layer and then exits. release removes the path before unlocking. The
 * descriptor in file_ is the shared state, with -1 meaning nothing is held, so release does
 * nothing after a failed acquire or a second release.
 */
#include "tolvy/application/desktop/single_instance_darwin.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tolvy/application/desktop/single_instance_darwin_native.hpp"
#include "tolvy/base/exit.hpp"
#include "tolvy/base/quote.hpp"
#include "tolvy/base/sprintf.hpp"

namespace tolvy::application {
bool validUniqueID(const std::string& id) {
  return !id.empty() && id != "." && id != ".." && id.find('/') == std::string::npos &&
         id.find('\0') == std::string::npos;
}

base::Result<int> createLockFile(const std::string& path) {
  // A releasing instance deletes the file while it holds the lock: a file locked after that deletion is
  // no longer the one at the path, and the next open finds the new one.
  for (int attempt = 0; attempt < 16; ++attempt) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return base::Errorf("open %s: %s", path, std::strerror(errno));
    // Without LOCK_NB a second launch would block until the first one quits instead of handing
    // over. EWOULDBLOCK is the only errno mapped to alreadyRunningError; every other lock failure
    // is reported as an ordinary error.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int code = errno;
      ::close(fd);
      if (code == EWOULDBLOCK) return alreadyRunningError();
      return base::Errorf("lock %s: %s", path, std::strerror(code));
    }
    // Comparing the device and inode of the locked descriptor with lstat of the path catches a
    // file that was deleted, and perhaps recreated, between open and flock. On a mismatch the loop
    // retries, up to 16 times.
    struct stat held {}, named {};
    if (::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      return fd;
    }
    ::close(fd);
  }
  return base::Errorf("lock %s: the file keeps being replaced", path);
}

base::Error darwinLock::acquire(const std::string& uniqueID) {
  // Stored before the ID is checked, so a later notify posts under it even when acquire returned
  // an error.
  uniqueID_ = uniqueID;
  if (!validUniqueID(uniqueID)) return base::Errorf("invalid unique ID %s", base::GoQuote(uniqueID));
  base::Result<std::string> dir = native::getMacOSTempDir();
  if (!dir) return dir.Err();
  // The directory already ends in "/", so an ID "com.app" gives "<dir>com.app.lock".
  path_ = *dir + uniqueID + ".lock";
  base::Result<int> fd = createLockFile(path_);
  if (!fd) return fd.Err();
  file_ = *fd;
  return nullptr;
}

base::Error darwinLock::notify(const std::string& payload) {
  if (base::Error err = native::SendDataToFirstInstance(uniqueID_, payload)) return err;
  base::Exit(manager_->options().ExitCode);
}

void darwinLock::release() {
  if (file_ < 0) return;
  ::unlink(path_.c_str());
  ::flock(file_, LOCK_UN);
  ::close(file_);
  file_ = -1;
}

}  // namespace tolvy::application
