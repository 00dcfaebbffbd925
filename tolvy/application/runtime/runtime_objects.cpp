/*
 * Maps the runtime's numeric object and method codes to names through one fixed table. The object
 * number indexes kObjects and the method number indexes that entry's name list, so the order of
 * both arrays defines the codes and must match the switch cases in the processors. Out-of-range
 * numbers give empty names, and an unknown object counts as needing a window.
 */
#include "tolvy/application/runtime/runtime_objects.hpp"

#include <array>
#include <string>

namespace tolvy::application {
namespace {

using namespace std::string_view_literals;

struct objectEntry {
  std::string_view name;
  bool needsWindow;
  std::span<const std::string_view> methods;
};

constexpr std::array kCallMethods{"CallBinding"sv};
constexpr std::array kClipboardMethods{"SetText"sv, "Text"sv};
constexpr std::array kApplicationMethods{"Hide"sv, "Show"sv, "Quit"sv};
constexpr std::array kEventsMethods{"Emit"sv};
constexpr std::array kContextMenuMethods{"Open"sv};
constexpr std::array kDialogMethods{"Info"sv, "Warning"sv, "Error"sv, "Question"sv, "OpenFile"sv, "SaveFile"sv};
constexpr std::array kWindowMethods{
    "Position"sv,        "Center"sv,
    "Close"sv,           "DisableSizeConstraints"sv,
    "EnableSizeConstraints"sv, "Focus"sv,
    "ForceReload"sv,     "Fullscreen"sv,
    "GetScreen"sv,       "GetZoom"sv,
    "Height"sv,          "Hide"sv,
    "IsFocused"sv,       "IsFullscreen"sv,
    "IsMaximised"sv,     "IsMinimised"sv,
    "Maximise"sv,        "Minimise"sv,
    "Name"sv,            "OpenDevTools"sv,
    "RelativePosition"sv, "Reload"sv,
    "Resizable"sv,       "Restore"sv,
    "SetPosition"sv,     "SetAlwaysOnTop"sv,
    "SetBackgroundColour"sv, "SetFrameless"sv,
    "SetFullscreenButtonEnabled"sv, "SetMaxSize"sv,
    "SetMinSize"sv,      "SetRelativePosition"sv,
    "SetResizable"sv,    "SetSize"sv,
    "SetTitle"sv,        "SetZoom"sv,
    "Show"sv,            "Size"sv,
    "ToggleFullscreen"sv, "ToggleMaximise"sv,
    "ToggleFrameless"sv, "UnFullscreen"sv,
    "UnMaximise"sv,      "UnMinimise"sv,
    "Width"sv,           "Zoom"sv,
    "ZoomIn"sv,          "ZoomOut"sv,
    "ZoomReset"sv,       "SnapAssist"sv,
    "FilesDropped"sv,    "Print"sv,
    "SetScreen"sv,
};
// Pins the Window list at 53 names so that an added or removed entry is caught at build time; each
// name's index is its method code.
static_assert(kWindowMethods.size() == 53);
constexpr std::array kScreensMethods{"GetAll"sv, "GetPrimary"sv, "GetCurrent"sv, "GetByID"sv, "GetByIndex"sv};
constexpr std::array kSystemMethods{"IsDarkMode"sv, "Environment"sv, "Capabilities"sv, "Flags"sv};
constexpr std::array kBrowserMethods{"OpenURL"sv};
constexpr std::array kCancelCallMethods{"Cancel"sv};

// Each entry's position is its object number, so 5 is Dialog. iOS and Android list no methods.
const std::array<objectEntry, 13> kObjects{{
    {"Call", false, kCallMethods},
    {"Clipboard", true, kClipboardMethods},
    {"Application", false, kApplicationMethods},
    {"Events", false, kEventsMethods},
    {"ContextMenu", true, kContextMenuMethods},
    {"Dialog", true, kDialogMethods},
    {"Window", true, kWindowMethods},
    {"Screens", true, kScreensMethods},
    {"System", false, kSystemMethods},
    {"Browser", true, kBrowserMethods},
    {"CancelCall", true, kCancelCallMethods},
    {"iOS", true, {}},
    {"Android", true, {}},
}};

const objectEntry* entry(int object) {
  // Negative and too-large numbers are refused before the cast, because a negative int cast to
  // size_t would wrap to a huge index.
  if (object < 0 || static_cast<size_t>(object) >= kObjects.size()) return nullptr;
  return &kObjects[static_cast<size_t>(object)];
}

}  // namespace

std::string_view runtimeObjectName(int object) {
  const objectEntry* e = entry(object);
  return e == nullptr ? std::string_view{} : e->name;
}

bool runtimeObjectNeedsWindow(int object) {
  const objectEntry* e = entry(object);
  return e == nullptr || e->needsWindow;
}

std::span<const std::string_view> runtimeMethodNames(int object) {
  const objectEntry* e = entry(object);
  return e == nullptr ? std::span<const std::string_view>{} : e->methods;
}

std::string runtimeCallName(int object, int method) {
  std::string out(runtimeObjectName(object));
  out += '.';
  // CancelCall always reads "Cancel", whatever the method number.
  if (object == cancelCallRequest) {
    out += "Cancel";
    return out;
  }
  const auto methods = runtimeMethodNames(object);
  // An out-of-range method leaves only the trailing dot: object 2 with method 7 gives
  // "Application.", and an unknown object gives just ".".
  if (method >= 0 && static_cast<size_t>(method) < methods.size()) out += methods[static_cast<size_t>(method)];
  return out;
}

}  // namespace tolvy::application
