// Apple events: messages the system sends an application by event class and ID, handled on the main
// thread. The get-URL event ("GURL"/"GURL") carries the URL an application was opened with as its direct
// object ("----"); a process launched for a URL receives it once launching has begun.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tolvy::toolkit {

constexpr uint32_t FourCharCode(std::string_view code) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4 && i < code.size(); ++i) v = (v << 8) | static_cast<unsigned char>(code[i]);
  return v;
}

inline constexpr uint32_t kInternetEventClass = FourCharCode("GURL");
inline constexpr uint32_t kAEGetURL = FourCharCode("GURL");
inline constexpr uint32_t keyDirectObject = FourCharCode("----");

// The variable that carries a launch's URL to the launched process.
inline constexpr std::string_view kLaunchURLVariable = "TOLVY_TOOLKIT_LAUNCH_URL";

struct AppleEvent {
  uint32_t EventClass = 0;
  uint32_t EventID = 0;
  std::map<uint32_t, std::string> Parameters;
  // The parameter as text, when the event has it.
  std::optional<std::string> ParamString(uint32_t keyword) const;
};

class AppleEventManager {
 public:
  using Handler = std::function<void(const AppleEvent& event)>;
  static AppleEventManager& Shared();

  // Installs handler for the class and ID, replacing any earlier one. Installing the get-URL handler in a
  // process launched for a URL queues that URL's event for the main loop (once per process).
  void SetEventHandler(uint32_t eventClass, uint32_t eventID, Handler handler);
  void RemoveEventHandler(uint32_t eventClass, uint32_t eventID);
  // Hands the event to its handler on the main thread, after what was posted there before; an event
  // without a handler is dropped.
  void Send(AppleEvent event);

 private:
  AppleEventManager() = default;
  std::mutex mu_;
  std::map<std::pair<uint32_t, uint32_t>, Handler> handlers_;
  bool launchURLTaken_ = false;
};

}  // namespace tolvy::toolkit
