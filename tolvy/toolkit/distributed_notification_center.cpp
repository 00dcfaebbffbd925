#include "tolvy/toolkit/distributed_notification_center.hpp"

#include <dirent.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "tolvy/base/sprintf.hpp"
#include "tolvy/toolkit/runloop.hpp"
#include "tolvy/toolkit/temporary_directory.hpp"

namespace tolvy::toolkit {
namespace {

constexpr uint32_t kNoObject = 0xffffffffu;

base::Result<std::string> socketDirectory() { return StateDirectory("notifications"); }

bool fillAddress(sockaddr_un& addr, const std::string& path) {
  addr = {};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

bool sameUser(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::geteuid();
}

bool readFull(int fd, char* buf, size_t n) {
  while (n > 0) {
    ssize_t r = ::read(fd, buf, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    buf += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

bool writeFull(int fd, const char* buf, size_t n) {
  while (n > 0) {
    ssize_t w = ::send(fd, buf, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    buf += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

void putU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

uint32_t getU32(const char* p) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}

// One message: name length, object length (kNoObject for none), name, object.
std::optional<DistributedNotification> readMessage(int fd) {
  char head[8];
  if (!readFull(fd, head, sizeof head)) return std::nullopt;
  const uint32_t nameLen = getU32(head);
  const uint32_t objectLen = getU32(head + 4);
  const size_t objectBytes = objectLen == kNoObject ? 0 : objectLen;
  if (nameLen > DistributedNotificationCenter::kMaxNotification ||
      objectBytes > DistributedNotificationCenter::kMaxNotification - nameLen) {
    return std::nullopt;
  }
  DistributedNotification n;
  n.Name.resize(nameLen);
  if (!readFull(fd, n.Name.data(), nameLen)) return std::nullopt;
  if (objectLen != kNoObject) {
    n.Object.emplace(objectBytes, '\0');
    if (!readFull(fd, n.Object->data(), objectBytes)) return std::nullopt;
  }
  return n;
}

}  // namespace

DistributedNotificationCenter& DistributedNotificationCenter::Default() {
  static auto* center = new DistributedNotificationCenter;  // lives for the process, as its listener does
  return *center;
}

base::Result<uint64_t> DistributedNotificationCenter::AddObserver(
    std::string name, std::function<void(const DistributedNotification&)> callback) {
  std::lock_guard lock(mu_);
  if (!listening_) {
    if (base::Error err = listen()) return err;
    listening_ = true;
  }
  const uint64_t id = nextID_++;
  observers_.push_back({id, std::move(name), std::move(callback)});
  return id;
}

void DistributedNotificationCenter::RemoveObserver(uint64_t id) {
  std::lock_guard lock(mu_);
  std::erase_if(observers_, [id](const observer& o) { return o.id == id; });
}

base::Error DistributedNotificationCenter::listen() {
  base::Result<std::string> dir = socketDirectory();
  if (!dir) return dir.Err();
  const std::string path = base::Sprintf("%s%d.sock", *dir, static_cast<int>(::getpid()));
  sockaddr_un addr;
  if (!fillAddress(addr, path)) return base::Errorf("notification socket path too long: %s", path);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return base::Errorf("notification socket: %s", std::strerror(errno));
  ::unlink(path.c_str());  // left by an earlier process with the same ID
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0) {
    int code = errno;
    ::close(fd);
    return base::Errorf("notification socket %s: %s", path, std::strerror(code));
  }
  std::thread([this, fd] { serve(fd); }).detach();
  return nullptr;
}

void DistributedNotificationCenter::serve(int listener) {
  for (;;) {
    int c = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    // A stalled peer cannot hold the listener for long.
    timeval timeout{2, 0};
    ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::optional<DistributedNotification> n;
    if (sameUser(c)) n = readMessage(c);
    ::close(c);
    if (n) deliver(std::move(*n));
  }
}

void DistributedNotificationCenter::deliver(DistributedNotification n) {
  PostToMain([this, n = std::move(n)] {
    std::vector<std::function<void(const DistributedNotification&)>> callbacks;
    {
      std::lock_guard lock(mu_);
      for (const observer& o : observers_) {
        if (o.name == n.Name) callbacks.push_back(o.callback);
      }
    }
    for (auto& callback : callbacks) callback(n);
  });
}

base::Error DistributedNotificationCenter::PostNotification(const std::string& name,
                                                            const std::optional<std::string>& object) {
  const size_t objectBytes = object ? object->size() : 0;
  if (name.size() > kMaxNotification || objectBytes > kMaxNotification - name.size()) {
    return base::NewError("notification too large");
  }
  base::Result<std::string> dir = socketDirectory();
  if (!dir) return dir.Err();
  std::string message;
  putU32(message, static_cast<uint32_t>(name.size()));
  putU32(message, object ? static_cast<uint32_t>(object->size()) : kNoObject);
  message += name;
  if (object) message += *object;

  DIR* d = ::opendir(dir->c_str());
  if (d == nullptr) return base::Errorf("notifications: %s", std::strerror(errno));
  std::vector<std::string> sockets;
  while (dirent* e = ::readdir(d)) {
    std::string entry = e->d_name;
    if (entry.ends_with(".sock")) sockets.push_back(*dir + entry);
  }
  ::closedir(d);
  for (const std::string& path : sockets) {
    sockaddr_un addr;
    if (!fillAddress(addr, path)) continue;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) continue;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      // Nobody listens there any more: the process ended.
      if (errno == ECONNREFUSED) ::unlink(path.c_str());
      ::close(fd);
      continue;
    }
    if (sameUser(fd)) writeFull(fd, message.data(), message.size());
    ::close(fd);
  }
  return nullptr;
}

}  // namespace tolvy::toolkit
