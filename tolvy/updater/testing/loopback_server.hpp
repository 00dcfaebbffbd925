// An HTTP server on 127.0.0.1 for updater tests and benchmarks. Routes:
//   /files/<name>         a stored body (SetFile)
//   /gen?size=&seed=      a generated body of size bytes, made while it is sent, with Content-Length; also
//                         chunk= (bytes per write), delay_ms= (pause before each write: a slow server),
//                         cut= (close after that many bytes: a cut-short body), tamper= (flip the byte at
//                         that offset), stall= (stop sending after that many bytes until the server stops)
//   /status/<code>        an empty answer with that status
//   /redirect?to=&n=      n redirects (302), the last one to `to` (a path or an absolute address)
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace tolvy::updater::testing {

class LoopbackServer {
 public:
  LoopbackServer();
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // "http://127.0.0.1:<port>"
  std::string Base() const;
  std::string URL(const std::string& path) const { return Base() + path; }

  void SetFile(const std::string& name, std::string body);
  // Paths requested so far, in order.
  std::vector<std::string> Requests() const;
  // Requests currently stalled on a stall= route.
  int Stalled() const { return stalled_.load(); }
  // Waits until a request is stalled; false at the deadline.
  bool WaitStalled(std::chrono::milliseconds timeout);

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool stopping_ = false;
  std::map<std::string, std::string> files_;
  std::vector<std::string> requests_;
  std::atomic<int> stalled_{0};
};

}  // namespace tolvy::updater::testing
