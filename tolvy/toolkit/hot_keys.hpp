// System-wide hot keys and the application's event target, in the shape of the native event manager: a
// process installs handlers for event types on its application target and registers key combinations
// under a hot-key ID (a four-character signature and a number). A registered combination pressed while
// another application has the keyboard reaches the handlers as a hot-key-pressed event on the main thread.
// A combination is held by one registration in the whole desktop; Driver plays the other applications.
// Every call is made on the main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace tolvy::toolkit {

using OSStatus = int32_t;

inline constexpr OSStatus noErr = 0;
inline constexpr OSStatus eventParameterNotFoundErr = -9870;
inline constexpr OSStatus eventNotHandledErr = -9874;
inline constexpr OSStatus eventHotKeyExistsErr = -9878;
inline constexpr OSStatus eventHotKeyInvalidErr = -9879;
inline constexpr OSStatus paramErr = -50;
inline constexpr OSStatus errAEWrongDataType = -1703;

// A four-character code as one number, first character in the high byte.
constexpr uint32_t FourCharCode(const char (&code)[5]) {
  return (static_cast<uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
         (static_cast<uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
         static_cast<uint32_t>(static_cast<unsigned char>(code[3]));
}

inline constexpr uint32_t kEventClassKeyboard = FourCharCode("keyb");
inline constexpr uint32_t kEventHotKeyPressed = 5;
inline constexpr uint32_t kEventParamDirectObject = FourCharCode("----");
inline constexpr uint32_t typeEventHotKeyID = FourCharCode("hkid");

struct EventHotKeyID {
  uint32_t signature = 0;
  uint32_t id = 0;
};

struct EventTypeSpec {
  uint32_t eventClass = 0;
  uint32_t eventKind = 0;
};

struct OpaqueEventTargetRef;
struct OpaqueEventRef;
struct OpaqueEventHandlerRef;
struct OpaqueEventHandlerCallRef;
struct OpaqueEventHotKeyRef;
using EventTargetRef = OpaqueEventTargetRef*;
using EventRef = OpaqueEventRef*;
using EventHandlerRef = OpaqueEventHandlerRef*;
using EventHandlerCallRef = OpaqueEventHandlerCallRef*;
using EventHotKeyRef = OpaqueEventHotKeyRef*;

using EventHandlerProcPtr = OSStatus (*)(EventHandlerCallRef next, EventRef event, void* userData);

// The target of events meant for the application as a whole.
EventTargetRef GetApplicationEventTarget();

// Installs handler for the numTypes event types in list on target; outRef (may be null) receives the
// handler's reference. Handlers installed later are asked first; one that answers eventNotHandledErr passes
// the event on.
OSStatus InstallEventHandler(EventTargetRef target, EventHandlerProcPtr handler, uint32_t numTypes,
                             const EventTypeSpec* list, void* userData, EventHandlerRef* outRef);

// Registers the combination of keyCode (a virtual key code) and modifiers (the modifier masks) for target.
// eventHotKeyExistsErr when this or another application holds the combination already.
OSStatus RegisterEventHotKey(uint32_t keyCode, uint32_t modifiers, EventHotKeyID hotKeyID, EventTargetRef target,
                             uint32_t options, EventHotKeyRef* outRef);
OSStatus UnregisterEventHotKey(EventHotKeyRef hotKey);

// Copies parameter name of type desiredType out of event; a hot-key event carries its hot-key ID as the
// direct object.
OSStatus GetEventParameter(EventRef event, uint32_t name, uint32_t desiredType, uint32_t* outActualType,
                           size_t bufferSize, size_t* outActualSize, void* outData);

// The display's side of hot keys where a face takes them from a real desktop: a combination grabbed for
// the whole display, pressed reports through pressed on the main thread. Main thread only.
class HotKeyGrabs {
 public:
  virtual ~HotKeyGrabs() = default;
  // noErr once the display delivers the combination to this application; eventHotKeyExistsErr when another
  // client holds it, another error when the display cannot grab keys at all.
  virtual OSStatus Grab(uint32_t keyCode, uint32_t modifiers, std::function<void()> pressed) = 0;
  virtual void Ungrab(uint32_t keyCode, uint32_t modifiers) = 0;
};

// A hot key as the desktop holds it for this application.
struct RegisteredHotKey {
  uint32_t keyCode = 0;
  uint32_t modifiers = 0;
  uint32_t signature = 0;
  uint32_t id = 0;
  bool onApplicationTarget = false;
};

// The desktop's side of the hot keys, which the Driver plays: the user's key presses, the other
// applications, and what the desktop holds for this one. Any thread.
struct HotKeyDesktop {
  // The user presses a combination while another application has the keyboard: when this application
  // holds it, its hot-key event is posted to the main thread; whether it holds it.
  static bool PressHotKey(uint32_t keyCode, uint32_t modifiers);
  // Another application holds the combination from now on.
  static void HoldHotKeyElsewhere(uint32_t keyCode, uint32_t modifiers);
  // The next RegisterEventHotKey or UnregisterEventHotKey answers status and changes nothing.
  static void SetNextHotKeyStatus(OSStatus status);
  // Posts a hot-key-pressed event with this hot-key ID to the application target, on the main thread.
  static void PostHotKeyEvent(uint32_t signature, uint32_t id);
  // The hot keys this application holds, by ID, and the event types of each handler on the application
  // target, in installation order.
  static std::vector<RegisteredHotKey> RegisteredHotKeys();
  static std::vector<std::vector<EventTypeSpec>> ApplicationEventHandlers();
};

}  // namespace tolvy::toolkit
