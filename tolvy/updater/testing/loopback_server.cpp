#include "tolvy/updater/testing/loopback_server.hpp"

#include <httplib.h>

#include <cctype>
#include <chrono>
#include <stdexcept>

#include "tolvy/updater/testing/generated.hpp"

namespace tolvy::updater::testing {
namespace {

std::uint64_t param(const httplib::Request& req, const char* name, std::uint64_t fallback) {
  if (!req.has_param(name)) return fallback;
  return std::stoull(req.get_param_value(name));
}

std::string percentEncode(const std::string& s) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    // Keeping only these characters turns a target's own ? and & into %3F and %26, so the target
    // stays a single value of to across hops.
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kDigits[c >> 4];
      out += kDigits[c & 15];
    }
  }
  return out;
}

}  // namespace

LoopbackServer::LoopbackServer() : server_(std::make_unique<httplib::Server>()) {
  auto& s = *server_;
  s.set_logger([this](const httplib::Request& req, const httplib::Response&) {
    std::lock_guard lock(mu_);
    requests_.push_back(req.path);
  });
  s.Get(R"(/files/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mu_);
    auto it = files_.find(req.matches[1].str());
    if (it == files_.end()) {
      res.status = 404;
      return;
    }
    res.set_content(it->second, "application/octet-stream");
  });
  s.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    res.status = std::stoi(req.matches[1].str());
    res.set_content("status", "text/plain");
  });
  s.Get("/redirect", [this](const httplib::Request& req, httplib::Response& res) {
    const std::uint64_t n = param(req, "n", 1);
    const std::string to = req.get_param_value("to");
    // Each hop lowers n by one: n=3 goes to n=2, then n=1, which redirects to the target itself,
    // prefixed with Base() when it has no scheme.
    if (n <= 1) {
      res.set_redirect(to.find("://") == std::string::npos ? Base() + to : to);
    } else {
      res.set_redirect(Base() + "/redirect?n=" + std::to_string(n - 1) + "&to=" + percentEncode(to));
    }
  });
  s.Get("/gen", [this](const httplib::Request& req, httplib::Response& res) {
    struct plan {
      std::uint64_t size, seed, chunk, delayMs, cut, tamper, stall;
    };
    // The UINT64_MAX defaults switch cut, tamper and stall off.
    const plan p{param(req, "size", 0),        param(req, "seed", 1),       param(req, "chunk", 256 * 1024),
                 param(req, "delay_ms", 0),    param(req, "cut", UINT64_MAX), param(req, "tamper", UINT64_MAX),
                 param(req, "stall", UINT64_MAX)};
    auto buffer = std::make_shared<std::string>();
    res.set_content_provider(
        p.size, "application/octet-stream",
        [this, p, buffer](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          if (offset >= p.cut) return false;  // drop the connection mid-body
          // The stall counts itself for WaitStalled, then holds the connection open until the
          // server stops or the client leaves.
          if (offset >= p.stall) {
            std::unique_lock lock(mu_);
            ++stalled_;
            cv_.notify_all();
            while (!stopping_ && sink.is_writable()) cv_.wait_for(lock, std::chrono::milliseconds(20));
            --stalled_;
            return false;
          }
          if (p.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(p.delayMs));
          // Each write is clipped to end exactly at cut or stall, so the next call takes that
          // branch.
          std::uint64_t n = std::min<std::uint64_t>({length, p.chunk, p.cut - offset, p.stall - offset});
          buffer->resize(n);
          FillGenerated(p.seed, offset, buffer->data(), n);
          // Flips the lowest bit of the one byte at offset tamper, in whichever write contains it.
          if (p.tamper >= offset && p.tamper < offset + n) (*buffer)[p.tamper - offset] ^= 0x01;
          return sink.write(buffer->data(), n);
        });
  });
  port_ = s.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("loopback server: cannot bind 127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // Connections wait in the listening socket's backlog until the accept loop takes them.
}

LoopbackServer::~LoopbackServer() {
  {
    std::lock_guard lock(mu_);
    // Set under the lock that stalled responses wait on, then notified, so they return before the
    // server is stopped and its thread joined.
    stopping_ = true;
  }
  cv_.notify_all();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string LoopbackServer::Base() const { return "http://127.0.0.1:" + std::to_string(port_); }

void LoopbackServer::SetFile(const std::string& name, std::string body) {
  std::lock_guard lock(mu_);
  files_[name] = std::move(body);
}

bool LoopbackServer::WaitStalled(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mu_);
  // True once any response is stalled; false if the timeout passes first.
  return cv_.wait_for(lock, timeout, [this] { return stalled_.load() > 0; });
}

std::vector<std::string> LoopbackServer::Requests() const {
  std::lock_guard lock(mu_);
  // Returns a copy, so callers can read it while requests keep arriving.
  return requests_;
}

}  // namespace tolvy::updater::testing
