// The objects that page script calls through the runtime, by number, with their names for the call log.
#pragma once

#include <span>
#include <string_view>

namespace tolvy::application {

inline constexpr int callRequest = 0;
inline constexpr int clipboardRequest = 1;
inline constexpr int applicationRequest = 2;
inline constexpr int eventsRequest = 3;
inline constexpr int contextMenuRequest = 4;
inline constexpr int dialogRequest = 5;
inline constexpr int windowRequest = 6;
inline constexpr int screensRequest = 7;
inline constexpr int systemRequest = 8;
inline constexpr int browserRequest = 9;
inline constexpr int cancelCallRequest = 10;
inline constexpr int iosRequest = 11;
inline constexpr int androidRequest = 12;

// The object's name ("Call", "Clipboard", ...); empty for a number outside the table.
std::string_view runtimeObjectName(int object);
// Whether a call to the object fails when no target window is found (also true outside the table).
bool runtimeObjectNeedsWindow(int object);
// The method names of the object, indexed by method number; empty for objects without a table.
std::span<const std::string_view> runtimeMethodNames(int object);
// "Object.Method" as the call log prints it; the method part is empty when the number has no name.
std::string runtimeCallName(int object, int method);

}  // namespace tolvy::application
