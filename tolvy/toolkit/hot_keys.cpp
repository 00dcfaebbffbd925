/*
 * Keeps the desktop's hot-key and event-handler state in one process-wide record behind a mutex,
 * and implements the native-style event calls over it. InstallEventHandler appends handler
 * records. RegisterEventHotKey checks a combination against other applications' holds and this
 * application's registrations, asks the display to grab it when the face has grabs, and stores a
 * record keyed by its own address. A press, whether from a display grab, PressHotKey or
 * PostHotKeyEvent, becomes a keyboard hot-key-pressed event carrying the EventHotKeyID as its
 * direct object, which deliver hands to matching handlers.
 */
#include "tolvy/toolkit/hot_keys.hpp"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "tolvy/toolkit/integration.hpp"
#include "tolvy/toolkit/runloop.hpp"

// The opaque references are the addresses of these records.
struct tolvy::toolkit::OpaqueEventTargetRef {};
// One installed handler: the target it listens on, its procedure, its own copy of the caller's
// event-type list, and the pointer passed back to the procedure.
struct tolvy::toolkit::OpaqueEventHandlerRef {
  EventTargetRef target = nullptr;
  EventHandlerProcPtr proc = nullptr;
  std::vector<EventTypeSpec> types;
  void* userData = nullptr;
};
// One registration; its address is the EventHotKeyRef handed out, and keyCode with modifiers is
// the combination compared against other registrations.
struct tolvy::toolkit::OpaqueEventHotKeyRef {
  uint32_t keyCode = 0;
  uint32_t modifiers = 0;
  EventHotKeyID hotKeyID;
  EventTargetRef target = nullptr;
};
// Parameters are raw bytes tagged with a type; GetEventParameter copies them back out only when
// the caller asks for that same type.
struct tolvy::toolkit::OpaqueEventRef {
  uint32_t eventClass = 0;
  uint32_t eventKind = 0;
  // name -> (type, bytes)
  std::map<uint32_t, std::pair<uint32_t, std::vector<uint8_t>>> parameters;
};

namespace tolvy::toolkit {
namespace {

using combination = std::pair<uint32_t, uint32_t>;  // key code, modifiers

// The desktop's hot-key state. Guarded, as the desktop's side reads and changes it from other threads.
struct hotKeyCenter {
  std::mutex mu;
  // It has no contents; only its address serves as the application target.
  OpaqueEventTargetRef applicationTarget;
  // The vector order is installation order; deliver walks it backwards, so later handlers are
  // asked first.
  std::vector<std::unique_ptr<OpaqueEventHandlerRef>> handlers;  // installation order
  // Keyed by the raw pointer that the entry owns, so UnregisterEventHotKey finds a registration by
  // the reference it handed out.
  std::map<OpaqueEventHotKeyRef*, std::unique_ptr<OpaqueEventHotKeyRef>> hotKeys;
  // Combinations claimed for other applications through HoldHotKeyElsewhere; nothing here removes
  // an entry.
  std::set<combination> heldElsewhere;
  std::optional<OSStatus> nextStatus;

  // Swapping with an empty optional hands back the pending status and clears it, so it answers
  // exactly one call.
  std::optional<OSStatus> takeNextStatus() {
    std::optional<OSStatus> status;
    status.swap(nextStatus);
    return status;
  }
};

// Allocated on first use and never deleted, so the reference stays valid however late in process
// exit it is called.
hotKeyCenter& center() {
  static auto* c = new hotKeyCenter;
  return *c;
}

// Hands event to the handlers of target that take its type, latest first, until one handles it.
void deliver(EventTargetRef target, OpaqueEventRef event) {
  // Copies of the matching records are taken under the lock and the procedures are called after it
  // is released, so a handler may install handlers or register hot keys without blocking on mu.
  std::vector<OpaqueEventHandlerRef> matching;
  {
    auto& c = center();
    std::lock_guard lock(c.mu);
    for (auto it = c.handlers.rbegin(); it != c.handlers.rend(); ++it) {
      const auto& h = **it;
      bool takes = std::any_of(h.types.begin(), h.types.end(), [&](const EventTypeSpec& t) {
        return t.eventClass == event.eventClass && t.eventKind == event.eventKind;
      });
      if (h.target == target && takes) matching.push_back(h);
    }
  }
  for (const auto& h : matching) {
    // Any answer other than eventNotHandledErr, success or another error alike, ends the chain;
    // handlers receive a null call ref.
    if (h.proc(nullptr, &event, h.userData) != eventNotHandledErr) return;
  }
}

// Every press path builds its event here: the ID's bytes become the direct object of type
// typeEventHotKeyID, which is how a handler tells which registration fired.
OpaqueEventRef hotKeyPressedEvent(EventHotKeyID id) {
  OpaqueEventRef event{.eventClass = kEventClassKeyboard, .eventKind = kEventHotKeyPressed, .parameters = {}};
  std::vector<uint8_t> bytes(sizeof id);
  std::memcpy(bytes.data(), &id, sizeof id);
  event.parameters[kEventParamDirectObject] = {typeEventHotKeyID, std::move(bytes)};
  return event;
}

}  // namespace

EventTargetRef GetApplicationEventTarget() { return &center().applicationTarget; }

OSStatus InstallEventHandler(EventTargetRef target, EventHandlerProcPtr handler, uint32_t numTypes,
                             const EventTypeSpec* list, void* userData, EventHandlerRef* outRef) {
  // A null list is accepted only with zero types; such a handler matches no event, because any_of
  // over an empty list is false.
  if (target == nullptr || handler == nullptr || (numTypes > 0 && list == nullptr)) return paramErr;
  auto record = std::make_unique<OpaqueEventHandlerRef>();
  record->target = target;
  record->proc = handler;
  record->types.assign(list, list + numTypes);
  record->userData = userData;
  auto& c = center();
  std::lock_guard lock(c.mu);
  // The heap record does not move when the unique_ptr is moved into the vector, and nothing here
  // removes handlers, so the reference stays valid.
  if (outRef != nullptr) *outRef = record.get();
  c.handlers.push_back(std::move(record));
  return noErr;
}

OSStatus RegisterEventHotKey(uint32_t keyCode, uint32_t modifiers, EventHotKeyID hotKeyID, EventTargetRef target,
                             uint32_t /*options*/, EventHotKeyRef* outRef) {
  if (target == nullptr || outRef == nullptr) return paramErr;
  auto& c = center();
  std::lock_guard lock(c.mu);
  // This comes after the parameter test, so a call rejected with paramErr leaves the queued status
  // for the next call.
  if (auto status = c.takeNextStatus()) return *status;
  const combination combo{keyCode, modifiers};
  // Both checks give eventHotKeyExistsErr, even when the same target registers the same
  // combination again under the same ID.
  if (c.heldElsewhere.contains(combo)) return eventHotKeyExistsErr;
  for (const auto& [ref, hotKey] : c.hotKeys) {
    if (hotKey->keyCode == keyCode && hotKey->modifiers == modifiers) return eventHotKeyExistsErr;
  }
  // On a real display the combination is the display's to give: it is grabbed before it counts as held.
  if (HotKeyGrabs* grabs = CurrentIntegration().HotKeys()) {
    // The callback captures the target and ID by value and builds a fresh event on each press.
    const OSStatus status =
        grabs->Grab(keyCode, modifiers, [target, hotKeyID] { deliver(target, hotKeyPressedEvent(hotKeyID)); });
    // A refused grab returns the display's status and records nothing.
    if (status != noErr) return status;
  }
  auto record = std::make_unique<OpaqueEventHotKeyRef>(
      OpaqueEventHotKeyRef{.keyCode = keyCode, .modifiers = modifiers, .hotKeyID = hotKeyID, .target = target});
  *outRef = record.get();
  c.hotKeys[record.get()] = std::move(record);
  return noErr;
}

OSStatus UnregisterEventHotKey(EventHotKeyRef hotKey) {
  auto& c = center();
  std::lock_guard lock(c.mu);
  // A queued status is consumed and answered before the lookup, so even an unknown reference gets
  // it and nothing is removed.
  if (auto status = c.takeNextStatus()) return *status;
  auto it = c.hotKeys.find(hotKey);
  if (it == c.hotKeys.end()) return eventHotKeyInvalidErr;
  // The display releases the combination before the record is erased, while its key code and
  // modifiers are still readable.
  if (HotKeyGrabs* grabs = CurrentIntegration().HotKeys()) grabs->Ungrab(it->second->keyCode, it->second->modifiers);
  c.hotKeys.erase(it);
  return noErr;
}

// outActualSize always gets the full size, but at most bufferSize bytes are copied; for example,
// with an 8-byte hot-key ID and bufferSize 4, only the leading signature field is filled.
OSStatus GetEventParameter(EventRef event, uint32_t name, uint32_t desiredType, uint32_t* outActualType,
                           size_t bufferSize, size_t* outActualSize, void* outData) {
  if (event == nullptr) return paramErr;
  auto it = event->parameters.find(name);
  if (it == event->parameters.end()) return eventParameterNotFoundErr;
  const auto& [type, bytes] = it->second;
  // There is no conversion between types: a mismatch writes nothing to any output.
  if (type != desiredType) return errAEWrongDataType;
  if (outActualType != nullptr) *outActualType = type;
  if (outActualSize != nullptr) *outActualSize = bytes.size();
  if (outData != nullptr) std::memcpy(outData, bytes.data(), std::min(bufferSize, bytes.size()));
  return noErr;
}

// heldElsewhere is not consulted, so a combination held only by another application returns false.
bool HotKeyDesktop::PressHotKey(uint32_t keyCode, uint32_t modifiers) {
  std::optional<std::pair<EventTargetRef, EventHotKeyID>> holder;
  {
    auto& c = center();
    std::lock_guard lock(c.mu);
    for (const auto& [ref, hotKey] : c.hotKeys) {
      if (hotKey->keyCode == keyCode && hotKey->modifiers == modifiers) holder.emplace(hotKey->target, hotKey->hotKeyID);
    }
  }
  if (!holder) return false;
  // Delivery runs later on the main thread, so true means an event was posted, not that a handler
  // took it.
  PostToMain([target = holder->first, id = holder->second] { deliver(target, hotKeyPressedEvent(id)); });
  return true;
}

void HotKeyDesktop::HoldHotKeyElsewhere(uint32_t keyCode, uint32_t modifiers) {
  auto& c = center();
  std::lock_guard lock(c.mu);
  c.heldElsewhere.insert({keyCode, modifiers});
}

void HotKeyDesktop::SetNextHotKeyStatus(OSStatus status) {
  auto& c = center();
  std::lock_guard lock(c.mu);
  c.nextStatus = status;
}

// No registration is checked, so handlers may see an ID that matches nothing registered.
void HotKeyDesktop::PostHotKeyEvent(uint32_t signature, uint32_t id) {
  PostToMain([signature, id] {
    deliver(GetApplicationEventTarget(), hotKeyPressedEvent(EventHotKeyID{.signature = signature, .id = id}));
  });
}

std::vector<RegisteredHotKey> HotKeyDesktop::RegisteredHotKeys() {
  auto& c = center();
  std::lock_guard lock(c.mu);
  std::vector<RegisteredHotKey> out;
  for (const auto& [ref, hotKey] : c.hotKeys) {
    out.push_back(RegisteredHotKey{.keyCode = hotKey->keyCode,
                                   .modifiers = hotKey->modifiers,
                                   .signature = hotKey->hotKeyID.signature,
                                   .id = hotKey->hotKeyID.id,
                                   .onApplicationTarget = hotKey->target == &c.applicationTarget});
  }
  // The map is ordered by record address, so sorting by id gives the Driver a repeatable order.
  std::sort(out.begin(), out.end(), [](const RegisteredHotKey& a, const RegisteredHotKey& b) { return a.id < b.id; });
  return out;
}

std::vector<std::vector<EventTypeSpec>> HotKeyDesktop::ApplicationEventHandlers() {
  auto& c = center();
  std::lock_guard lock(c.mu);
  std::vector<std::vector<EventTypeSpec>> out;
  for (const auto& h : c.handlers) {
    if (h->target == &c.applicationTarget) out.push_back(h->types);
  }
  return out;
}

}  // namespace tolvy::toolkit
