// The native side of the application: the functions the back end calls on the desktop toolkit, and the
// application delegate that turns the toolkit's callbacks into calls of the back end. The only code of the
// application package that talks to the toolkit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "tolvy/base/error.hpp"

namespace tolvy::toolkit {
struct NativeMenu;
}  // namespace tolvy::toolkit

namespace tolvy::application::native {

// Set-up of the shared application and its delegate; once per run, on the main thread.
void init();
// Runs the shared application's loop; returns when the loop stops without terminating.
void run();
// Asks the shared application to terminate.
void destroyApp();
// Hide and unhide the shared application; callable from any thread, carried out on the main thread.
void hide();
void show();
bool isMainThread();
// Hands a main-thread function ID to the main thread's queue; callable from any thread, at any time.
void dispatchOnMainThread(uint32_t id);
void setActivationPolicy(int policy);
void activateIgnoringOtherApps();
void setApplicationShouldTerminateAfterLastWindowClosed(bool value);
void setApplicationIcon(const uint8_t* data, size_t length);
std::string applicationName();
// Installs the native menu as the menu bar (none: the toolkit keeps an empty bar).
void setMainMenu(std::shared_ptr<toolkit::NativeMenu> menu);
// The about box (the dialogs' native side), modal on the main thread.
void aboutBox(const std::string& title, const std::string& message, const uint8_t* icon, size_t iconLength);
// Starts listening for the launches later instances hand over (the desktop's native side).
base::Error listenForSecondInstances(const std::string& uniqueID);
// Whether no display could be opened, so the desktop runs headless: no window is shown.
bool runsHeadlessForWantOfDisplay();
// True when the user's defaults hold "Dark" under "AppleInterfaceStyle". Any thread.
bool isDarkMode();
// The accent colour as "rgb(r,g,b)". Any thread.
std::string getAccentColor();
// The ID of the key window, else the main window, when it is one of ours; 0 otherwise. Main thread.
uint32_t getCurrentWindowID();
// The details dictionary as JSON text; none when it is not a valid JSON object.
std::optional<std::string> serializationNSDictionary(const void* dictionary);
// Marks an event ID in the native listener table; an ID beyond the table is ignored.
void registerListener(uint32_t eventID);
bool hasRegisteredListener(uint32_t eventID);

}  // namespace tolvy::application::native
