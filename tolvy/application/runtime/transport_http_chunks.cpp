#include "tolvy/application/runtime/transport_http_chunks.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>
#include <utility>

#include "tolvy/base/json.hpp"

namespace tolvy::application {

pendingChunks::pendingChunks(int total, clock::time_point now, budgetShare overhead)
    : total_(total), touchedAt_(now.time_since_epoch().count()), overhead_(std::move(overhead)) {}

size_t chunkEntryCost(const std::string& key) {
  // libstdc++'s node of a string-keyed table: the next pointer, the pair and the cached hash.
  constexpr size_t node = sizeof(void*) + sizeof(std::pair<const std::string, std::shared_ptr<pendingChunks>>) +
                          sizeof(size_t);
  const size_t keyBytes = key.size() > 15 ? heapCost(key.size() + 1) : 0;
  // The entry and its count in one block (make_shared); about two buckets per node as the table grows.
  return heapCost(sizeof(pendingChunks) + 16) + heapCost(node) + keyBytes + 2 * sizeof(void*);
}

size_t pendingChunks::ownPieceCost() {
  // A red-black node (colour, three links) with the index and the piece, and the holder of the bytes
  // with its count (make_shared of a string, or of the buffer of a large piece).
  constexpr size_t node = 4 * sizeof(void*) + sizeof(std::pair<const int, ownPiece>);
  return heapCost(node) + heapCost(sizeof(std::string) + 16);
}

base::Result<pendingChunks::ownPiece> pendingChunks::keepOwn(std::string_view staged, base::http::Body& body,
                                                             budgetShare& share) {
  // The staged bytes are held by share already; what keeping them costs on top is added to it.
  ownPiece piece;
  if (staged.size() < kStagingSize) {
    auto copy = std::make_shared<std::string>(staged);
    const size_t bytes = copy->size() > 15 ? heapCost(copy->capacity() + 1) : 0;
    if (!share.resize(bytes + ownPieceCost())) return ErrBodyBudgetSpent();
    piece.bytes = {copy, *copy};
  } else {
    auto buffer = std::make_shared_for_overwrite<char[]>(kMaxChunkSize + 1);
    size_t filled = staged.size();
    size_t granted = filled;
    if (!share.grow(ownPieceCost())) return ErrBodyBudgetSpent();
    std::memcpy(buffer.get(), staged.data(), filled);
    if (base::Error err = readOn(body, buffer.get(), filled, granted, kMaxChunkSize, share)) return err;
    piece.bytes = {buffer, std::string_view(buffer.get(), filled)};
  }
  piece.share = std::move(share);
  return piece;
}

pendingChunks::Result pendingChunks::add(int index, int total, base::http::Body& body, budgetShare share,
                                         size_t maxSize, clock::time_point now) {
  std::unique_lock lock(mu_);
  if (completed_) return {Outcome::Repeat};
  if (total != total_) return {Outcome::InconsistentTotal};
  touchedAt_ = now.time_since_epoch().count();
  // The next piece in order goes into the call's buffer, unless another request is reading there. The
  // buffer has room for a piece past the bound of a call, not more: an entry already past it (one a
  // request still holds after it was refused) reads no more pieces there.
  const bool inPlace = index == next_ && !reading_ && !own_.contains(index) && filled_ <= kMaxAssembledSize;
  std::shared_ptr<char> buffer;
  size_t start = 0;
  // Paid for past start: the bytes of buffer_ before it are the pieces already in.
  size_t granted = 0;
  if (inPlace) {
    reading_ = true;
    buffer = buffer_;
    start = filled_;
    granted = granted_ - filled_;
  }
  lock.unlock();

  // Read without the lock: on into the buffer after the pieces there, or else staged first. A staged piece
  // in order that fills the staging buffer starts the buffer; any other is kept on its own.
  const bool reusing = inPlace && buffer;
  size_t length = 0;
  std::optional<ownPiece> own;
  base::Error err;
  try {
    if (reusing) {
      err = readOn(body, buffer.get() + start, length, granted, kMaxChunkSize, share);
    } else if (base::Result<size_t> staged = readStaged(body, stagingBuffer(), kStagingSize, share); !staged) {
      err = staged.Err();
    } else if (inPlace && *staged == kStagingSize) {
      // The staged bytes, held by share already, start the buffer.
      buffer = bodyBuffers().Take();
      length = granted = *staged;
      if (buffer) {
        std::memcpy(buffer.get(), stagingBuffer(), length);
        err = readOn(body, buffer.get(), length, granted, kMaxChunkSize, share);
      } else {
        err = ErrBodyBudgetSpent();
      }
    } else if (base::Result<ownPiece> kept = keepOwn(std::string_view(stagingBuffer(), *staged), body, share)) {
      own.emplace(std::move(kept).Value());
    } else {
      err = kept.Err();
    }
  } catch (...) {
    lock.lock();
    if (inPlace) reading_ = false;
    throw;
  }

  lock.lock();
  if (inPlace) reading_ = false;
  if (err) {
    // Nothing of the piece is kept: what it wrote past the pieces in the buffer goes back with its budget.
    if (reusing) base::ReleasePages(buffer.get() + start, length);
    return {Outcome::ReadFailed, {}, {}, 0, err};
  }
  if (completed_) return {Outcome::Repeat};
  size_ += own ? own->bytes.text.size() : length;
  if (!own) {
    if (!reusing) buffer_ = std::move(buffer);
    filled_ += length;
    granted_ = start + granted;
    ends_.push_back(filled_);
    ++next_;
    pieces_.absorb(std::move(share));
  } else {
    // A repeated index replaces the earlier piece (its length stays counted in size_).
    own_.insert_or_assign(index, std::move(*own));
  }
  if (size_ > maxSize) return {Outcome::TooLarge};
  const int present = next_ + static_cast<int>(std::distance(own_.lower_bound(next_), own_.end()));
  if (present < total_) return {Outcome::Stored, {}, {}, total_ - present};
  return assemble();
}

pendingChunks::Result pendingChunks::assemble() {
  constexpr size_t padding = base::json::kReadPadding;
  if (own_.empty()) {
    // Every piece came in order: the body is the buffer as it is.
    if (!pieces_.resize(filled_ + padding)) return {Outcome::OverBudget};
    completed_ = true;
    std::memset(buffer_.get() + filled_, ' ', padding);
    Result done{Outcome::Complete, {buffer_, std::string_view(buffer_.get(), filled_)}, std::move(pieces_)};
    buffer_.reset();
    ends_.clear();
    return done;
  }
  auto piece = [&](int index) -> std::string_view {
    if (auto it = own_.find(index); it != own_.end()) return it->second.bytes.text;
    const size_t begin = index == 0 ? 0 : ends_[static_cast<size_t>(index) - 1];
    return std::string_view(buffer_.get() + begin, ends_[static_cast<size_t>(index)] - begin);
  };
  size_t length = 0;
  for (int i = 0; i < total_; ++i) length += piece(i).size();
  // The joined body is held on top of the pieces until they are freed. Without room for it the pieces
  // stay, so that the last piece sent again can still complete the call.
  if (!pieces_.grow(length + padding)) return {Outcome::OverBudget};
  std::shared_ptr<char> body = bodyBuffers().Take();
  if (!body) {
    pieces_.shrink(length + padding);
    return {Outcome::OverBudget};
  }
  completed_ = true;
  size_t at = 0;
  for (int i = 0; i < total_; ++i) {
    const std::string_view bytes = piece(i);
    std::memcpy(body.get() + at, bytes.data(), bytes.size());
    at += bytes.size();
  }
  std::memset(body.get() + length, ' ', padding);
  pieces_.shrink(granted_);
  own_.clear();
  buffer_.reset();
  ends_.clear();
  return {Outcome::Complete, {body, std::string_view(body.get(), length)}, std::move(pieces_)};
}

std::shared_ptr<pendingChunks> chunkStore::loadOrCreate(const std::string& key,
                                                        const std::function<std::shared_ptr<pendingChunks>()>& make) {
  std::lock_guard lock(mu_);
  if (auto it = entries_.find(key); it != entries_.end()) return it->second;
  std::shared_ptr<pendingChunks> entry = make();
  if (entry) entries_.emplace(key, entry);
  return entry;
}

void chunkStore::erase(const std::string& key, const std::shared_ptr<pendingChunks>& entry) {
  std::lock_guard lock(mu_);
  if (auto it = entries_.find(key); it != entries_.end() && it->second == entry) entries_.erase(it);
}

void chunkStore::expire(pendingChunks::clock::time_point now, pendingChunks::clock::duration maxAge) {
  std::lock_guard lock(mu_);
  std::erase_if(entries_, [&](const auto& entry) { return now - entry.second->touchedAt() > maxAge; });
}

size_t chunkStore::unfinished() const {
  std::lock_guard lock(mu_);
  return static_cast<size_t>(
      std::count_if(entries_.begin(), entries_.end(), [](const auto& entry) { return !entry.second->completed(); }));
}

}  // namespace tolvy::application
