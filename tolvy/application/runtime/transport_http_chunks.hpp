// Chunked runtime calls being assembled: one entry per window and chunk ID, each with its own lock. A
// completed call stays in the store, without its pieces, until it expires, so that a repeated piece is
// answered as a repeat instead of running the call again.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "tolvy/application/runtime/body_budget.hpp"

namespace tolvy::application {

// One chunked call being assembled. Requests for its pieces may hold the entry at the same time, also
// after the call has been taken out of the store.
class pendingChunks {
 public:
  using clock = std::chrono::steady_clock;
  enum class Outcome {
    // Stored; the call waits for `missing` more pieces.
    Stored,
    // This piece completed the call: body holds the pieces joined by index, share the budget they hold.
    Complete,
    // The piece announced another total than the call's first piece.
    InconsistentTotal,
    // The pieces stored so far, replaced ones included, passed the bound of one call.
    TooLarge,
    // The call has already run; the piece is a repeat.
    Repeat,
    // The pieces are all there but the budget has no room to join them.
    OverBudget,
  };
  struct Result {
    Outcome outcome;
    std::string body;
    budgetShare share;
    int missing = 0;
  };

  // overhead is the budget held for the entry itself, for as long as it lives.
  pendingChunks(int total, clock::time_point now, budgetShare overhead = {});

  // Stores piece under index (replacing an earlier one); pieceShare is the budget its bytes hold. The piece
  // that completes the call takes the whole body out under the same lock, so a repeat finds nothing to run.
  Result add(int index, int total, std::string piece, budgetShare pieceShare, size_t maxSize, clock::time_point now);
  // When the entry last took a piece; expiry counts from it.
  clock::time_point touchedAt() const { return clock::time_point(clock::duration(touchedAt_.load())); }
  bool completed() const { return completed_.load(); }

 private:
  mutable std::mutex mu_;
  std::map<int, std::string> chunks_;
  const int total_;
  size_t size_ = 0;
  std::atomic<clock::rep> touchedAt_;
  std::atomic<bool> completed_{false};
  budgetShare overhead_;
  budgetShare pieces_;
};

class chunkStore {
 public:
  // The entry under key, or the one make returns, stored under key. Null when there is none and make
  // returns null.
  std::shared_ptr<pendingChunks> loadOrCreate(const std::string& key,
                                              const std::function<std::shared_ptr<pendingChunks>()>& make);
  // Removes key when it still holds entry (a later piece may have started a new one).
  void erase(const std::string& key, const std::shared_ptr<pendingChunks>& entry);
  // Removes the entries, completed ones too, that took no piece for longer than maxAge at now.
  void expire(pendingChunks::clock::time_point now, pendingChunks::clock::duration maxAge);
  // The calls still waiting for pieces.
  size_t unfinished() const;

 private:
  mutable std::mutex mu_;
  std::unordered_map<std::string, std::shared_ptr<pendingChunks>> entries_;
};

}  // namespace tolvy::application
