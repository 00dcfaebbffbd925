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
#include <vector>

#include "tolvy/application/runtime/body_budget.hpp"
#include "tolvy/application/runtime/body_reader.hpp"
#include "tolvy/base/http/body.hpp"

namespace tolvy::application {

// One chunked call being assembled. Requests for its pieces may hold the entry at the same time, also
// after the call has been taken out of the store.
//
// Pieces that come in order, as pages send them, are read straight into the call's body buffer, one after
// another, so that the body is there once they are all in: no piece is copied. A piece that comes out of
// order, while another is being read in place, or again (it replaces the earlier one), and a first piece
// small enough to be staged, is kept on its own, and the body is then assembled from the buffer and those
// pieces when the last one comes.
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
    // The piece could not be read (err says why); nothing of it is kept.
    ReadFailed,
  };
  struct Result {
    Outcome outcome;
    bodyBytes body;
    budgetShare share;
    int missing = 0;
    base::Error err;
  };

  // overhead is the budget held for the entry itself, for as long as it lives.
  pendingChunks(int total, clock::time_point now, budgetShare overhead = {});

  // Reads piece index from body (at most kMaxChunkSize bytes) and stores it; share is an empty share of the
  // budget its bytes are drawn from. The piece that completes the call takes the whole body out under the
  // entry's lock, so a repeat finds nothing to run. No lock is held while the piece is read.
  Result add(int index, int total, base::http::Body& body, budgetShare share, size_t maxSize, clock::time_point now);
  // When the entry last took a piece; expiry counts from it.
  clock::time_point touchedAt() const { return clock::time_point(clock::duration(touchedAt_.load())); }
  bool completed() const { return completed_.load(); }

 private:
  // A piece kept on its own, with the budget its bytes hold.
  struct ownPiece {
    bodyBytes bytes;
    budgetShare share;
  };
  // Keeps a piece that is not read in place: staged bytes that are all of it are copied to their size, a
  // piece that fills the staging buffer is read on into a buffer of its own.
  static base::Result<ownPiece> keepOwn(std::string_view staged, base::http::Body& body, budgetShare& share);
  // What a piece kept on its own costs the heap beyond its bytes: the piece's node in own_ and the
  // holder of its bytes.
  static size_t ownPieceCost();
  // Joins the buffer's pieces and the own ones by index. Called under mu_ with every piece there.
  Result assemble();

  mutable std::mutex mu_;
  const int total_;
  size_t size_ = 0;
  std::atomic<clock::rep> touchedAt_;
  std::atomic<bool> completed_{false};
  budgetShare overhead_;
  // The pieces before index next_ are in buffer_, back to back, ending at ends_[index]; filled_ bytes in
  // all, granted_ of the buffer paid for in pieces_. A request reading the piece next_ in place owns the
  // bytes past filled_ until it is done (reading_).
  std::shared_ptr<char> buffer_;
  std::vector<size_t> ends_;
  int next_ = 0;
  size_t filled_ = 0;
  size_t granted_ = 0;
  bool reading_ = false;
  budgetShare pieces_;
  std::map<int, ownPiece> own_;
};

// What an entry of the chunk store stored under key costs the heap, beyond its pieces: the entry with its
// count, the table's node and its key, and the node's share of the table's buckets.
size_t chunkEntryCost(const std::string& key);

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
