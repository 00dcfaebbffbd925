/*
 * Holds the chunked calls being assembled, keyed by chunk ID: the map has one lock and each entry
 * its own. Removal checks that the map still holds the same object, so an entry started again
 * under the same ID survives an older removal.
 */
#include "tolvy/application/transport_http_chunks.hpp"

#include <utility>
#include <vector>

namespace tolvy::application {

std::shared_ptr<pendingChunks> chunkStore::loadOrStore(const std::string& id,
                                                       std::shared_ptr<pendingChunks> candidate) {
  std::lock_guard lock(mu_);
  // try_emplace keeps an existing entry, so racing first pieces all get the same one.
  auto [it, inserted] = entries_.try_emplace(id, std::move(candidate));
  return it->second;
}

void chunkStore::erase(const std::string& id, const std::shared_ptr<pendingChunks>& entry) {
  std::lock_guard lock(mu_);
  if (auto it = entries_.find(id); it != entries_.end() && it->second == entry) entries_.erase(it);
}

void chunkStore::expire(std::chrono::steady_clock::time_point now, std::chrono::steady_clock::duration maxAge) {
  std::vector<std::pair<std::string, std::shared_ptr<pendingChunks>>> entries;
  {
    std::lock_guard lock(mu_);
    // A snapshot lets each entry lock be taken without the map lock held.
    entries.assign(entries_.begin(), entries_.end());
  }
  for (const auto& [id, entry] : entries) {
    std::chrono::steady_clock::time_point createdAt;
    {
      std::lock_guard lock(entry->mu);
      createdAt = entry->createdAt;
    }
    if (now - createdAt > maxAge) erase(id, entry);
  }
}

size_t chunkStore::size() const {
  std::lock_guard lock(mu_);
  return entries_.size();
}

}  // namespace tolvy::application
