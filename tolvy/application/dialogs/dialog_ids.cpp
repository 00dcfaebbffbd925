// Dialog IDs: the smallest free one, so that IDs stay small and are reused once released.
#include <cstdint>
#include <limits>
#include <mutex>
#include <set>

#include "tolvy/application/dialogs/dialog_records.hpp"
#include "tolvy/base/panic.hpp"

namespace tolvy::application {
namespace {

struct dialogIDs {
  std::mutex lock;
  std::set<uint64_t> inUse;
};

dialogIDs& ids() {
  static auto* registry = new dialogIDs;
  return *registry;
}

}  // namespace

uint64_t getDialogID() {
  auto& registry = ids();
  std::lock_guard lock(registry.lock);
  uint64_t id = 0;
  // The set is ordered: walk the run of used IDs that starts at 0.
  for (auto it = registry.inUse.begin(); it != registry.inUse.end() && *it == id; ++it) {
    if (id == std::numeric_limits<uint64_t>::max()) base::Panic("no more dialog IDs");
    ++id;
  }
  registry.inUse.insert(id);
  return id;
}

void freeDialogID(uint64_t id) {
  auto& registry = ids();
  std::lock_guard lock(registry.lock);
  registry.inUse.erase(id);
}

}  // namespace tolvy::application
