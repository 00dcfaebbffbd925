#include "tolvy/toolkit/distributed_notification_center.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "tolvy/base/exit.hpp"
#include "tolvy/base/sprintf.hpp"
#include "tolvy/toolkit/runloop.hpp"
#include "tolvy/toolkit/temporary_directory.hpp"

namespace tolvy::toolkit {
namespace {

constexpr uint32_t kNoObject = 0xffffffffu;

base::Result<std::string> socketDirectory() { return StateDirectory("notifications"); }

// The folder of the sockets, held open so that a socket is named through it: a socket's address has room
// for 107 bytes, and the folder's own path grows with the user's home.
struct socketFolder {
  int fd = -1;
  std::string path;  // with a trailing "/"
  socketFolder() = default;
  socketFolder(const socketFolder&) = delete;
  socketFolder& operator=(const socketFolder&) = delete;
  ~socketFolder() {
    if (fd >= 0) ::close(fd);
  }
};

base::Error openSocketFolder(socketFolder& folder) {
  base::Result<std::string> dir = socketDirectory();
  if (!dir) return dir.Err();
  folder.path = *dir;
  folder.fd = ::open(dir->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  if (folder.fd < 0) return base::Errorf("notifications: open %s: %s", *dir, std::strerror(errno));
  return nullptr;
}

// The address of the socket name in folder: its whole path when that fits, else the path through the
// folder's descriptor. False only when even that does not fit.
bool fillAddress(sockaddr_un& addr, const socketFolder& folder, const std::string& name) {
  addr = {};
  addr.sun_family = AF_UNIX;
  std::string path = folder.path + name;
  if (path.size() >= sizeof addr.sun_path) path = base::Sprintf("/proc/self/fd/%d/%s", folder.fd, name);
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

bool sameUser(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::geteuid();
}

void putU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

uint32_t getU32(const char* p) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}

// Waits until fd is ready for events or deadline passes.
bool waitFor(int fd, short events, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, static_cast<int>(left.count()));
    if (n < 0 && errno == EINTR) continue;
    return n > 0;
  }
}

// A connection being read. Its message: name length, object length (kNoObject for none), name, object,
// gathered as the bytes come; whole once the header's lengths are in.
struct incoming {
  int fd;
  std::chrono::steady_clock::time_point deadline;
  std::string bytes;
};

// How many bytes the message in bytes needs in all; 0 while its header is incomplete, SIZE_MAX when it is
// too large.
size_t messageSize(const std::string& bytes) {
  if (bytes.size() < 8) return 0;
  const uint32_t nameLen = getU32(bytes.data());
  const uint32_t objectLen = getU32(bytes.data() + 4);
  const size_t objectBytes = objectLen == kNoObject ? 0 : objectLen;
  if (nameLen > DistributedNotificationCenter::kMaxNotification ||
      objectBytes > DistributedNotificationCenter::kMaxNotification - nameLen) {
    return SIZE_MAX;
  }
  return 8 + size_t{nameLen} + objectBytes;
}

DistributedNotification parseMessage(const std::string& bytes) {
  const uint32_t nameLen = getU32(bytes.data());
  const uint32_t objectLen = getU32(bytes.data() + 4);
  DistributedNotification n;
  n.Name = bytes.substr(8, nameLen);
  if (objectLen != kNoObject) n.Object = bytes.substr(8 + nameLen);
  return n;
}

std::string randomHex() {
  uint64_t value = 0;
  if (::getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value)) {
    value = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
            (static_cast<uint64_t>(::getpid()) << 32);
  }
  return base::Sprintf("%016x", value);
}

// Sends the whole message to fd (non-blocking) before deadline; false when the peer does not take it.
bool sendWithin(int fd, std::string_view message, std::chrono::steady_clock::time_point deadline) {
  while (!message.empty()) {
    const ssize_t w = ::send(fd, message.data(), message.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (w > 0) {
      message.remove_prefix(static_cast<size_t>(w));
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    if (!waitFor(fd, POLLOUT, deadline)) return false;
  }
  return true;
}

// This process's listening socket, removed when the process ends.
struct listeningSocket {
  std::mutex mu;
  std::string path;
  pid_t owner = 0;
};

listeningSocket& ownSocket() {
  static auto* socket = new listeningSocket;
  return *socket;
}

void removeOwnSocket() {
  listeningSocket& own = ownSocket();
  std::lock_guard lock(own.mu);
  // A forked child that exits leaves its parent's socket alone.
  if (!own.path.empty() && own.owner == ::getpid()) ::unlink(own.path.c_str());
  own.path.clear();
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
  socketFolder folder;
  if (base::Error err = openSocketFolder(folder)) return err;
  // A name of its own that no later process takes again, so a poster that finds it refusing knows its
  // owner has gone. It appears only once the socket listens: bound under a name posters pass over, then
  // renamed.
  const std::string stem = base::Sprintf("%d-%s", static_cast<int>(::getpid()), randomHex());
  const std::string pending = stem + ".new";
  const std::string name = stem + ".sock";
  const std::string path = folder.path + name;
  sockaddr_un addr;
  if (!fillAddress(addr, folder, pending)) return base::Errorf("notification socket path too long: %s", path);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return base::Errorf("notification socket: %s", std::strerror(errno));
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0 ||
      ::renameat(folder.fd, pending.c_str(), folder.fd, name.c_str()) != 0) {
    int code = errno;
    ::close(fd);
    ::unlinkat(folder.fd, pending.c_str(), 0);
    return base::Errorf("notification socket %s: %s", path, std::strerror(code));
  }
  {
    std::lock_guard lock(ownSocket().mu);
    ownSocket().path = path;
    ownSocket().owner = ::getpid();
  }
  // The socket goes with the process: on Exit, and on a return from main.
  static std::once_flag registered;
  std::call_once(registered, [] {
    base::AddExitDrain(&removeOwnSocket);
    std::atexit(&removeOwnSocket);
  });
  std::thread([this, fd] { serve(fd); }).detach();
  return nullptr;
}

void DistributedNotificationCenter::serve(int listener) {
  // Connections are read side by side, each within its own time limit, so that a peer that stalls holds
  // only its own slot; beyond kMaxConnections the listener waits for a slot to free.
  std::vector<incoming> conns;
  std::vector<pollfd> fds;
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    std::erase_if(conns, [now](const incoming& c) {
      if (now < c.deadline) return false;
      ::close(c.fd);
      return true;
    });
    fds.clear();
    fds.push_back({listener, static_cast<short>(conns.size() < kMaxConnections ? POLLIN : 0), 0});
    auto wait = std::chrono::milliseconds(-1);
    for (const incoming& c : conns) {
      fds.push_back({c.fd, POLLIN, 0});
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(c.deadline - now) + std::chrono::milliseconds(1);
      if (wait.count() < 0 || left < wait) wait = left;
    }
    const int n = ::poll(fds.data(), fds.size(), static_cast<int>(wait.count()));
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    std::vector<DistributedNotification> ready;
    for (size_t i = 1; i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      incoming& c = conns[i - 1];
      bool done = false;
      char buf[64 * 1024];
      const ssize_t r = ::read(c.fd, buf, sizeof buf);
      if (r < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (r <= 0) {
        done = true;
      } else {
        c.bytes.append(buf, static_cast<size_t>(r));
        const size_t want = messageSize(c.bytes);
        if (want == SIZE_MAX || (want != 0 && c.bytes.size() > want)) {
          done = true;  // too large, or more than one message: dropped
        } else if (want != 0 && c.bytes.size() == want) {
          ready.push_back(parseMessage(c.bytes));
          done = true;
        }
      }
      if (done) {
        ::close(c.fd);
        c.fd = -1;
      }
    }
    std::erase_if(conns, [](const incoming& c) { return c.fd < 0; });
    if (fds[0].revents != 0) {
      for (;;) {
        if (conns.size() >= kMaxConnections) break;
        int c = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (c < 0) {
          if (errno == EINTR || errno == ECONNABORTED) continue;
          break;
        }
        if (!sameUser(c)) {
          ::close(c);
          continue;
        }
        conns.push_back({c, std::chrono::steady_clock::now() + kReadTimeout, {}});
      }
    }
    for (DistributedNotification& n : ready) deliver(std::move(n));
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
  socketFolder folder;
  if (base::Error err = openSocketFolder(folder)) return err;
  std::string message;
  putU32(message, static_cast<uint32_t>(name.size()));
  putU32(message, object ? static_cast<uint32_t>(object->size()) : kNoObject);
  message += name;
  if (object) message += *object;

  DIR* d = ::opendir(folder.path.c_str());
  if (d == nullptr) return base::Errorf("notifications: %s", std::strerror(errno));
  std::vector<std::string> sockets;
  while (dirent* e = ::readdir(d)) {
    std::string entry = e->d_name;
    if (entry.ends_with(".sock")) sockets.push_back(std::move(entry));
  }
  ::closedir(d);
  for (const std::string& name : sockets) {
    sockaddr_un addr;
    if (!fillAddress(addr, folder, name)) continue;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) continue;
    // Each peer gets a bounded share of time: a stopped or stuck process (its backlog full, or not
    // reading) is passed over, and the others still get the notification.
    const auto deadline = std::chrono::steady_clock::now() + kPostTimeout;
    int code = 0;
    while (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      code = errno;
      // A full backlog: the peer may be busy for a moment, or stopped.
      if ((code != EAGAIN && code != EINTR) || std::chrono::steady_clock::now() >= deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      code = 0;
    }
    if (code != 0) {
      // A listening socket's name is never taken again, so a refusal means its process has ended.
      if (code == ECONNREFUSED) ::unlinkat(folder.fd, name.c_str(), 0);
      ::close(fd);
      continue;
    }
    if (sameUser(fd)) (void)sendWithin(fd, message, deadline);
    ::close(fd);
  }
  return nullptr;
}

}  // namespace tolvy::toolkit
