// Chunked runtime calls being assembled: one entry per chunk ID, each with its own lock.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace tolvy::application {

struct pendingChunks {
  std::mutex mu;
  std::map<int, std::string> chunks;
  int total = 0;
  // Every stored piece's length, replaced pieces included.
  size_t size = 0;
  std::chrono::steady_clock::time_point createdAt;
  // Set by the piece that completes the call, so that a repeated last piece does not run it again.
  bool complete = false;
};

class chunkStore {
 public:
  // The entry of id, or candidate stored under id when there is none.
  std::shared_ptr<pendingChunks> loadOrStore(const std::string& id, std::shared_ptr<pendingChunks> candidate);
  // Removes id when it still holds entry (a later piece may have started a new one).
  void erase(const std::string& id, const std::shared_ptr<pendingChunks>& entry);
  // Removes the entries older than maxAge at now.
  void expire(std::chrono::steady_clock::time_point now, std::chrono::steady_clock::duration maxAge);
  size_t size() const;

 private:
  mutable std::mutex mu_;
  std::unordered_map<std::string, std::shared_ptr<pendingChunks>> entries_;
};

}  // namespace tolvy::application
