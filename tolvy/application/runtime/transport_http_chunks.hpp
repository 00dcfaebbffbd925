// Chunked runtime calls being assembled: one entry per chunk ID, each with its own lock.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tolvy::application {

// One chunked call being assembled. Requests for its pieces may hold the entry at the same time, also
// after the call has been taken out of the store.
class pendingChunks {
 public:
  enum class Outcome {
    // Stored; the call waits for more pieces (or has already run).
    Stored,
    // This piece completed the call: body holds the pieces joined by index.
    Complete,
    // The piece announced another total than the call's first piece.
    InconsistentTotal,
    // The pieces stored so far, replaced ones included, passed kMaxAssembledSize.
    TooLarge,
  };
  struct Result {
    Outcome outcome;
    std::string body;
  };

  pendingChunks(int total, std::chrono::steady_clock::time_point createdAt) : total_(total), createdAt_(createdAt) {}

  // Stores piece under index (replacing an earlier one). The piece that completes the call takes the whole
  // body out under the same lock, so a repeated last piece finds nothing to run again.
  Result add(int index, int total, std::string piece, size_t maxSize);
  // Fixed when the entry is made, so read without the lock.
  std::chrono::steady_clock::time_point createdAt() const { return createdAt_; }

 private:
  mutable std::mutex mu_;
  std::map<int, std::string> chunks_;
  const int total_;
  size_t size_ = 0;
  const std::chrono::steady_clock::time_point createdAt_;
  bool complete_ = false;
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
