/*
 * Lets only one instance per unique ID run: the manager tries a lock through darwinLock, and a
 * launch that finds it held sends its command line, working directory and extra data to the
 * holder, then exits. In the holder, payloads handed to handleSecondInstanceData wait in a bounded
 * queue. One detached thread drains that queue for the life of the process, decoding each payload
 * for OnSecondInstanceLaunch. With an encryption key set, the sender seals the JSON with
 * AES-256-GCM along with a seal time and a random ID. The reader opens it and lets handOverGuard
 * turn away stale or repeated IDs, which it records in a file.
 */
#include "tolvy/application/desktop/single_instance.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <mutex>
#include <thread>

#include "tolvy/application/app/app.hpp"
#include "tolvy/application/app/fatal.hpp"
#include "tolvy/application/desktop/single_instance_darwin.hpp"
#include "tolvy/application/desktop/single_instance_darwin_native.hpp"
#include "tolvy/base/base64.hpp"
#include "tolvy/base/exit.hpp"
#include "tolvy/base/json.hpp"
#include "tolvy/base/queue.hpp"

namespace tolvy::application {
namespace {

// AES-GCM layout: a 12-byte nonce before the ciphertext and a 16-byte tag after it.
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;

// Holds at most kSecondInstanceQueue payloads; never destroyed, so it stays valid for the detached
// reader thread at exit.
base::BoundedQueue<std::string>& secondInstanceBuffer() {
  static auto* queue = new base::BoundedQueue<std::string>(kSecondInstanceQueue);
  return *queue;
}

bool zeroKey(const std::array<uint8_t, 32>& key) {
  for (uint8_t b : key) {
    if (b != 0) return false;
  }
  return true;
}

// The process's command line as it was given, program path first.
std::vector<std::string> commandLine() {
  // Arguments end in NUL bytes: "a\0b\0" splits into "a" and "b" with no empty tail, while
  // "a\0\0b" keeps an empty middle argument.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

// When getcwd fails, for instance on a path over 4096 bytes, the result is empty.
std::string workingDirectory() {
  std::string buf(4096, '\0');
  if (::getcwd(buf.data(), buf.size()) == nullptr) return "";
  // Trims the buffer to the terminating NUL that getcwd wrote.
  buf.resize(std::char_traits<char>::length(buf.c_str()));
  return buf;
}

// Takes payloads one at a time, in arrival order, for the life of the process. A payload that fails to open
// or decode is dropped without a word (it may come from anyone on the user's session); a callback that
// panics is reported and the next payload is still taken.
void readHandOvers(std::shared_ptr<SingleInstanceOptions> options) {
  // The seen IDs sit beside the lock file, in the user's private folder.
  std::string seenFile;
  // Without a temp dir or a valid unique ID the path stays empty, and the guard keeps seen IDs in
  // memory only.
  if (base::Result<std::string> dir = native::getMacOSTempDir(); dir && validUniqueID(options->UniqueID)) {
    seenFile = *dir + options->UniqueID + ".handovers";
  }
  handOverGuard guard(std::move(seenFile));
  for (;;) {
    // Blocks until handleSecondInstanceData queues a payload.
    std::string payload = secondInstanceBuffer().Receive();
    std::string json;
    if (zeroKey(options->EncryptionKey)) {
      json = std::move(payload);
    } else {
      base::Result<std::string> opened = decrypt(options->EncryptionKey, payload);
      // admit returns an error for a stale, repeated or unstamped hand-over, and any error drops
      // it.
      if (!opened || guard.admit(*opened, std::chrono::system_clock::now())) continue;
      json = std::move(*opened);
    }
    base::Result<SecondInstanceData> data = decodeSecondInstanceData(json);
    // Data that decodes while no callback is set is discarded, though its ID was already recorded.
    if (!data || !options->OnSecondInstanceLaunch) continue;
    try {
      options->OnSecondInstanceLaunch(*data);
    } catch (...) {
      handlePanic(std::current_exception());
    }
  }
}

}  // namespace

// A single shared error object; App::setupSingleInstance compares a lock error against it.
const base::Error& alreadyRunningError() {
  static const base::Error err = base::NewError("application is already running");
  return err;
}

namespace {

// additionalData is left out when empty, and decodeSecondInstanceData reads a missing field back
// as empty.
base::JSON handOverObject(const SecondInstanceData& data) {
  base::JSON j = base::JSON::object();
  j["args"] = data.Args;
  j["workingDir"] = data.WorkingDir;
  if (!data.AdditionalData.empty()) {
    base::JSON extra = base::JSON::object();
    for (const auto& [k, v] : data.AdditionalData) extra[k] = v;
    j["additionalData"] = std::move(extra);
  }
  return j;
}

}  // namespace

// The plain form of the hand-over, without seal time or ID.
std::string encodeSecondInstanceData(const SecondInstanceData& data) {
  return base::json::Write(handOverObject(data), {.script = true});
}

// Adds a seal time in milliseconds and a random 16-byte ID to the same object, then encrypts it;
// the ID's Base64 text is 24 characters. decodeSecondInstanceData ignores these two keys, and
// handOverGuard::admit checks them.
base::Result<std::string> sealHandOver(const std::array<uint8_t, 32>& key, const SecondInstanceData& data,
                                       std::chrono::system_clock::time_point now) {
  std::array<unsigned char, 16> id{};
  if (RAND_bytes(id.data(), static_cast<int>(id.size())) != 1) return base::NewError("encrypt: no random ID");
  base::JSON j = handOverObject(data);
  j["sealedAt"] = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  j["id"] = base::Base64Encode(std::string_view(reinterpret_cast<const char*>(id.data()), id.size()));
  return encrypt(key, base::json::Write(j, {.script = true}));
}

// Admits a hand-over only once and only near now: its seal time must lie within kHandOverMaxAge on
// either side of now, and its ID must be new. The seen set is pruned by age and capped at kMaxIDs,
// and it is written back after each admission.
base::Error handOverGuard::admit(std::string_view json, std::chrono::system_clock::time_point now) {
  base::Result<nlohmann::json> parsed = base::json::Parse<nlohmann::json>(json);
  if (!parsed || !parsed->is_object()) return base::NewError("hand-over: not an object");
  auto at = parsed->find("sealedAt");
  auto id = parsed->find("id");
  if (at == parsed->end() || !at->is_number_integer() || id == parsed->end() || !id->is_string() ||
      id->get_ref<const std::string&>().empty()) {
    return base::NewError("hand-over: no seal time or ID");
  }
  const std::chrono::system_clock::time_point sealed{std::chrono::milliseconds(at->get<int64_t>())};
  // Checked before load, so a stale payload neither reads nor rewrites the file.
  if (sealed < now - kHandOverMaxAge || sealed > now + kHandOverMaxAge) return base::NewError("hand-over: stale");
  load();
  // IDs sealed before the window can go, since a replay of them would now fail the age check
  // anyway.
  std::erase_if(seen_, [now](const auto& entry) { return entry.second < now - kHandOverMaxAge; });
  const std::string& key = id->get_ref<const std::string&>();
  if (seen_.contains(key)) return base::NewError("hand-over: repeated");
  // At the cap, the entry with the earliest seal time makes room.
  if (seen_.size() >= kMaxIDs) {
    seen_.erase(std::min_element(seen_.begin(), seen_.end(),
                                 [](const auto& a, const auto& b) { return a.second < b.second; }));
  }
  seen_.emplace(key, sealed);
  store();
  return nullptr;
}

// Reads lines of the form "<milliseconds> <id>", once only; with no file path the guard starts
// empty.
void handOverGuard::load() {
  if (loaded_ || file_.empty()) return;
  loaded_ = true;
  // What is not a well-formed line is passed over: a stale or damaged file costs nothing but its entries.
  std::ifstream in(file_);
  std::string line;
  while (std::getline(in, line) && seen_.size() < kMaxIDs) {
    const size_t space = line.find(' ');
    // Skips a line that starts with a space, has none, or ends right after it: " 5" and "5 " yield
    // nothing, while "5 x" yields ID "x" at 5 ms.
    if (space == 0 || space == std::string::npos || space + 1 == line.size()) continue;
    int64_t ms = 0;
    const auto [end, ec] = std::from_chars(line.data(), line.data() + space, ms);
    // The number must fill everything before the space, so "5a x" is skipped.
    if (ec != std::errc() || end != line.data() + space) continue;
    seen_.emplace(line.substr(space + 1), std::chrono::system_clock::time_point{std::chrono::milliseconds(ms)});
  }
}

// Writes the format load reads, one line per seen ID. A failure leaves the old file as it was and
// is not reported.
void handOverGuard::store() const {
  if (file_.empty()) return;
  std::string text;
  for (const auto& [id, at] : seen_) {
    text += std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count());
    text += ' ';
    text += id;
    text += '\n';
  }
  // Written whole under another name, then put in place: a reader never sees half a file.
  const std::string next = file_ + ".new";
  // Owner-only permissions; O_NOFOLLOW makes the open fail if the temporary name is a symbolic
  // link.
  int fd = ::open(next.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  // After a short write or a failed rename, the temporary file is removed.
  if (!written || ::rename(next.c_str(), file_.c_str()) != 0) ::unlink(next.c_str());
}

// A missing or null field keeps its default. A present field of the wrong type, or any argument or
// additional value that is not text, rejects the whole payload.
base::Result<SecondInstanceData> decodeSecondInstanceData(std::string_view json) {
  base::Result<nlohmann::json> parsed = base::json::Parse<nlohmann::json>(json);
  if (!parsed) return parsed.Err();
  if (!parsed->is_object()) return base::NewError("second instance data: not an object");
  SecondInstanceData data;
  if (auto it = parsed->find("args"); it != parsed->end() && !it->is_null()) {
    if (!it->is_array()) return base::NewError("second instance data: args is not a list");
    for (const auto& a : *it) {
      if (!a.is_string()) return base::NewError("second instance data: an argument is not text");
      data.Args.push_back(a.get<std::string>());
    }
  }
  if (auto it = parsed->find("workingDir"); it != parsed->end() && !it->is_null()) {
    if (!it->is_string()) return base::NewError("second instance data: workingDir is not text");
    data.WorkingDir = it->get<std::string>();
  }
  if (auto it = parsed->find("additionalData"); it != parsed->end() && !it->is_null()) {
    if (!it->is_object()) return base::NewError("second instance data: additionalData is not an object");
    for (const auto& [k, v] : it->items()) {
      if (!v.is_string()) return base::NewError("second instance data: an additional value is not text");
      data.AdditionalData[k] = v.get<std::string>();
    }
  }
  return data;
}

// Output is the Base64 of nonce, ciphertext and tag, and GCM keeps the ciphertext as long as the
// plaintext. For 100 bytes of plaintext: 12 + 100 + 16 = 128 bytes, which Base64 turns into 172
// characters.
base::Result<std::string> encrypt(const std::array<uint8_t, 32>& key, std::string_view plaintext) {
  std::string sealed(kNonceSize + plaintext.size() + kTagSize, '\0');
  auto* out = reinterpret_cast<unsigned char*>(sealed.data());
  if (RAND_bytes(out, kNonceSize) != 1) return base::NewError("encrypt: no random nonce");
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (ctx == nullptr) return base::NewError("encrypt: out of memory");
  int len = 0;
  // The nonce is written straight into the output and then used as the IV, so the receiver finds
  // it at the front.
  bool ok = EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
            EVP_EncryptInit_ex(ctx, nullptr, nullptr, key.data(), out) == 1 &&
            EVP_EncryptUpdate(ctx, out + kNonceSize, &len, reinterpret_cast<const unsigned char*>(plaintext.data()),
                              static_cast<int>(plaintext.size())) == 1 &&
            EVP_EncryptFinal_ex(ctx, out + kNonceSize + len, &len) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTagSize, out + kNonceSize + plaintext.size()) == 1;
  // Freed after the chain whether it succeeded or not.
  EVP_CIPHER_CTX_free(ctx);
  if (!ok) return base::NewError("encrypt: sealing failed");
  return base::Base64Encode(sealed);
}

// Reverses encrypt: decodes the Base64, then takes nonce, ciphertext and tag at fixed offsets.
base::Result<std::string> decrypt(const std::array<uint8_t, 32>& key, std::string_view payload) {
  base::Result<std::string> raw = base::Base64Decode(payload);
  if (!raw) return raw.Err();
  if (raw->size() < kNonceSize) return base::NewError("invalid encrypted data");
  // Input too short to hold a tag is reported the same way as a failed tag check.
  if (raw->size() < kNonceSize + kTagSize) return base::NewError("cipher: message authentication failed");
  const auto* in = reinterpret_cast<const unsigned char*>(raw->data());
  const size_t cipherLen = raw->size() - kNonceSize - kTagSize;
  std::string plain(cipherLen, '\0');
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (ctx == nullptr) return base::NewError("decrypt: out of memory");
  int len = 0;
  std::array<unsigned char, kTagSize> tag;
  // The tag must be set before DecryptFinal, which is where a wrong key or altered bytes fail.
  std::copy(in + kNonceSize + cipherLen, in + raw->size(), tag.begin());
  bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
            EVP_DecryptInit_ex(ctx, nullptr, nullptr, key.data(), in) == 1 &&
            EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(plain.data()), &len, in + kNonceSize,
                              static_cast<int>(cipherLen)) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1 &&
            EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(plain.data()) + len, &len) == 1;
  EVP_CIPHER_CTX_free(ctx);
  if (!ok) return base::NewError("cipher: message authentication failed");
  return plain;
}

// darwinLock is given this manager's pointer and is owned through lock_, so it cannot outlive the
// manager.
singleInstanceManager::singleInstanceManager(App* app, std::shared_ptr<SingleInstanceOptions> options)
    : options_(std::move(options)), lock_(std::make_unique<darwinLock>(this)), app_(app) {}

std::pair<std::shared_ptr<singleInstanceManager>, base::Error> newSingleInstanceManager(
    App* app, std::shared_ptr<SingleInstanceOptions> options) {
  // No options means no manager and no error.
  if (!options) return {nullptr, nullptr};
  auto manager = std::make_shared<singleInstanceManager>(app, options);
  static std::once_flag readerStarted;
  // The reader thread is started once per process, before the lock is tried, and only the first
  // manager's options reach it.
  std::call_once(readerStarted, [options] { std::thread([options] { readHandOvers(options); }).detach(); });
  // An alreadyRunningError result still comes with the manager, which the caller needs in order to
  // notify the first instance.
  base::Error err = manager->lock_->acquire(options->UniqueID);
  return {manager, err};
}

base::Error singleInstanceManager::notifyFirstInstance() {
  // This process's arguments and directory; a captured launch URL is appended as the last
  // argument.
  SecondInstanceData data{commandLine(), workingDirectory(), options_->AdditionalData};
  if (std::string url = captureLaunchURL(); !url.empty()) data.Args.push_back(std::move(url));
  std::string payload = encodeSecondInstanceData(data);
  // With a key set, the sealed payload replaces the plain one, and a sealing failure sends
  // nothing.
  if (!zeroKey(options_->EncryptionKey)) {
    base::Result<std::string> sealed = sealHandOver(options_->EncryptionKey, data, std::chrono::system_clock::now());
    if (!sealed) return sealed.Err();
    payload = std::move(*sealed);
  }
  return lock_->notify(payload);
}

void singleInstanceManager::cleanup() { lock_->release(); }

// Never blocks: TrySend fails when kSecondInstanceQueue payloads are already waiting, and this
// launch is dropped with a warning.
void handleSecondInstanceData(std::string payload) {
  if (secondInstanceBuffer().TrySend(std::move(payload))) return;
  if (App* app = globalApplication()) {
    app->warning("second instance launch dropped: %d launches are already waiting", kSecondInstanceQueue);
  }
}

// Three outcomes: the lock is won and the manager kept; another instance holds it, so this one
// notifies it and exits with ExitCode even if notifying failed; any other error is fatal.
void App::setupSingleInstance() {
  if (!options_.SingleInstance) return;
  auto [manager, err] = newSingleInstanceManager(this, options_.SingleInstance);
  if (!err) {
    singleInstanceManager_ = std::move(manager);
    return;
  }
  if (err == alreadyRunningError()) {
    if (base::Error notifyErr = manager->notifyFirstInstance()) error("failed to notify first instance: %w", notifyErr);
    base::Exit(options_.SingleInstance->ExitCode);
  }
  fatal("failed to initialize single instance manager: %w", err);
}

// Only a manager that won the lock is kept, so only the first instance releases it.
void App::releaseSingleInstance() {
  if (singleInstanceManager_) singleInstanceManager_->cleanup();
}

}  // namespace tolvy::application
