#include "tolvy/application/runtime/transport_http_chunks.hpp"

#include "tolvy/base/json.hpp"

#include <algorithm>
#include <utility>

namespace tolvy::application {

pendingChunks::pendingChunks(int total, clock::time_point now, budgetShare overhead)
    : total_(total), touchedAt_(now.time_since_epoch().count()), overhead_(std::move(overhead)) {}

pendingChunks::Result pendingChunks::add(int index, int total, std::string piece, budgetShare pieceShare,
                                         size_t maxSize, clock::time_point now) {
  std::lock_guard lock(mu_);
  if (completed_) return {Outcome::Repeat, {}, {}};
  if (total != total_) return {Outcome::InconsistentTotal, {}, {}};
  touchedAt_ = now.time_since_epoch().count();
  size_ += piece.size();
  if (auto it = chunks_.find(index); it != chunks_.end()) {
    pieces_.shrink(it->second.capacity());
    it->second = std::move(piece);
  } else {
    chunks_.emplace(index, std::move(piece));
  }
  pieces_.absorb(std::move(pieceShare));
  if (size_ > maxSize) return {Outcome::TooLarge, {}, {}};
  if (chunks_.size() < static_cast<size_t>(total_)) {
    return {Outcome::Stored, {}, {}, total_ - static_cast<int>(chunks_.size())};
  }
  size_t length = 0;
  for (const auto& entry : chunks_) length += entry.second.size();
  // The joined body is held on top of the pieces until they are freed, one by one, as they are copied.
  // Without room for it the pieces stay, so that the last piece sent again can still complete the call.
  if (!pieces_.grow(length)) return {Outcome::OverBudget, {}, {}};
  completed_ = true;
  std::string body;
  // Room for the parser's padding after the body, so that it is parsed where it is.
  body.reserve(length + base::json::kReadPadding);
  for (auto it = chunks_.begin(); it != chunks_.end(); it = chunks_.erase(it)) {
    body += it->second;
    pieces_.shrink(it->second.capacity());
  }
  return {Outcome::Complete, std::move(body), std::move(pieces_)};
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
