#include "tolvy/application/runtime/transport_http_chunks.hpp"

#include <utility>

namespace tolvy::application {

pendingChunks::Result pendingChunks::add(int index, int total, std::string piece, size_t maxSize) {
  std::lock_guard lock(mu_);
  if (total != total_) return {Outcome::InconsistentTotal, {}};
  size_ += piece.size();
  chunks_.insert_or_assign(index, std::move(piece));
  if (size_ > maxSize) return {Outcome::TooLarge, {}};
  if (complete_ || chunks_.size() < static_cast<size_t>(total_)) return {Outcome::Stored, {}};
  complete_ = true;
  std::string body;
  body.reserve(size_);
  for (auto& [i, bytes] : chunks_) body += bytes;
  chunks_.clear();
  return {Outcome::Complete, std::move(body)};
}

std::shared_ptr<pendingChunks> chunkStore::loadOrStore(const std::string& id,
                                                       std::shared_ptr<pendingChunks> candidate) {
  std::lock_guard lock(mu_);
  auto [it, inserted] = entries_.try_emplace(id, std::move(candidate));
  return it->second;
}

void chunkStore::erase(const std::string& id, const std::shared_ptr<pendingChunks>& entry) {
  std::lock_guard lock(mu_);
  if (auto it = entries_.find(id); it != entries_.end() && it->second == entry) entries_.erase(it);
}

void chunkStore::expire(std::chrono::steady_clock::time_point now, std::chrono::steady_clock::duration maxAge) {
  std::lock_guard lock(mu_);
  std::erase_if(entries_, [&](const auto& entry) { return now - entry.second->createdAt() > maxAge; });
}

size_t chunkStore::size() const {
  std::lock_guard lock(mu_);
  return entries_.size();
}

}  // namespace tolvy::application
