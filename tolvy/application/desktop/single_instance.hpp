// Single instance: with the SingleInstance option only one process of an application (by its unique ID)
// runs at a time. A second launch hands its command line, working directory and additional data to the
// running instance, optionally sealed with a shared key, and exits.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tolvy/base/error.hpp"
#include "tolvy/base/result.hpp"

namespace tolvy::application {

class App;

// What a second launch hands over.
struct SecondInstanceData {
  std::vector<std::string> Args;  // program path first; a launch URL last
  std::string WorkingDir;
  std::map<std::string, std::string> AdditionalData;
  friend bool operator==(const SecondInstanceData&, const SecondInstanceData&) = default;
};

struct SingleInstanceOptions {
  // Names the lock file and the notification: the same for every instance of one application.
  std::string UniqueID;
  // Called in the running instance for each hand-over, on a task of its own, one at a time.
  std::function<void(const SecondInstanceData&)> OnSecondInstanceLaunch;
  std::map<std::string, std::string> AdditionalData;
  // The exit status of a second instance after the hand-over.
  int ExitCode = 0;
  // All zero: hand-overs travel as plain JSON; otherwise sealed with AES-256-GCM under this key.
  std::array<uint8_t, 32> EncryptionKey{};
};

// "application is already running".
const base::Error& alreadyRunningError();

// The JSON text of a hand-over ("args", "workingDir", "additionalData" when not empty).
std::string encodeSecondInstanceData(const SecondInstanceData& data);
base::Result<SecondInstanceData> decodeSecondInstanceData(std::string_view json);

// Sealing: Base64 of a fresh 12-byte nonce followed by the AES-256-GCM ciphertext and its 16-byte tag.
base::Result<std::string> encrypt(const std::array<uint8_t, 32>& key, std::string_view plaintext);
// Fails with "invalid encrypted data" for a decoded payload shorter than 12 bytes.
base::Result<std::string> decrypt(const std::array<uint8_t, 32>& key, std::string_view payload);

// A sealed hand-over carries the time it was sealed ("sealedAt", Unix milliseconds) and a random "id" inside
// the seal, so that a captured payload cannot be posted again: a running instance admits each ID once,
// and only within kHandOverMaxAge of its time (either side).
inline constexpr std::chrono::seconds kHandOverMaxAge{60};

// The hand-over's JSON with the time and a fresh random ID, sealed under key.
base::Result<std::string> sealHandOver(const std::array<uint8_t, 32>& key, const SecondInstanceData& data,
                                       std::chrono::system_clock::time_point now);

// The IDs a running instance has admitted, each kept until its time is past kHandOverMaxAge; at most
// kMaxIDs (the oldest go first). With a file, they are kept there too (one "<sealed ms> <ID>" a line), so
// that an instance started again within kHandOverMaxAge still refuses them; only the instance holding the
// lock writes it.
class handOverGuard {
 public:
  static constexpr size_t kMaxIDs = 4096;
  explicit handOverGuard(std::string file = "") : file_(std::move(file)) {}
  // No error when the opened hand-over json is fresh and its ID unseen (it is then remembered).
  base::Error admit(std::string_view json, std::chrono::system_clock::time_point now);

 private:
  void load();
  void store() const;
  std::string file_;
  bool loaded_ = false;
  std::map<std::string, std::chrono::system_clock::time_point> seen_;  // ID -> its sealed time
};

// The lock and the channel to the running instance.
class platformLock {
 public:
  virtual ~platformLock() = default;
  virtual base::Error acquire(const std::string& uniqueID) = 0;
  virtual base::Error notify(const std::string& payload) = 0;
  virtual void release() = 0;
};

class singleInstanceManager {
 public:
  singleInstanceManager(App* app, std::shared_ptr<SingleInstanceOptions> options);
  const SingleInstanceOptions& options() const { return *options_; }
  platformLock& lock() { return *lock_; }
  // In a second instance: hands this launch to the running instance and ends the process with ExitCode;
  // returns only an error that prevented the hand-over.
  base::Error notifyFirstInstance();
  void cleanup();

 private:
  friend std::pair<std::shared_ptr<singleInstanceManager>, base::Error> newSingleInstanceManager(
      App* app, std::shared_ptr<SingleInstanceOptions> options);
  std::shared_ptr<SingleInstanceOptions> options_;
  std::unique_ptr<platformLock> lock_;
  App* app_;
};

// No manager for no options. With options: starts the process's hand-over reader (once) and acquires the
// lock; alreadyRunningError() when another instance holds it, beside the manager.
std::pair<std::shared_ptr<singleInstanceManager>, base::Error> newSingleInstanceManager(
    App* app, std::shared_ptr<SingleInstanceOptions> options);

// The running instance received a payload (from the notification handler on the main thread): queued for
// the reader without waiting; beyond the queue's bound it is dropped with a warning.
void handleSecondInstanceData(std::string payload);
// Payloads that may wait for the reader.
inline constexpr size_t kSecondInstanceQueue = 64;

// The URL the process was launched with, caught within 0.3 seconds of launching; "" without one.
std::string captureLaunchURL();

}  // namespace tolvy::application
