// The native side of the application: the functions the back end calls on the desktop toolkit, and the
// application delegate that turns the toolkit's callbacks into calls of the back end. The only code of the
// application package that talks to the toolkit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "tolvy/toolkit/application.hpp"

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

}  // namespace tolvy::application::native
