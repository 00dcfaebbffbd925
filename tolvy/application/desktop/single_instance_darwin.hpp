// The macOS single-instance lock: an advisory lock on "<temporary directory><unique ID>.lock", and the
// hand-over as a distributed notification named by the unique ID.
#pragma once

#include <string>

#include "tolvy/application/desktop/single_instance.hpp"

namespace tolvy::application {

class darwinLock final : public platformLock {
 public:
  explicit darwinLock(singleInstanceManager* manager) : manager_(manager) {}
  ~darwinLock() override = default;

  // alreadyRunningError() only when another process holds the lock; a unique ID that cannot name a file of
  // the temporary directory, and any other failure, is an error of its own.
  base::Error acquire(const std::string& uniqueID) override;
  // Posts the payload, then ends the process with the options' ExitCode; returns only a failure to post.
  base::Error notify(const std::string& payload) override;
  // Deletes the file while still holding it, then lets go, so that a starting instance never locks a file
  // that is about to vanish.
  void release() override;

  const std::string& path() const { return path_; }

 private:
  int file_ = -1;
  std::string uniqueID_;
  std::string path_;
  singleInstanceManager* manager_;
};

// Whether id can name a file of the temporary directory.
bool validUniqueID(const std::string& id);

// Opens path (write-only, created 0600, close-on-exec, never through a link) and locks it without waiting;
// the locked file must still be the one at path. Returns the descriptor.
base::Result<int> createLockFile(const std::string& path);

}  // namespace tolvy::application
