// macOS screens for the back end: native records turned into Screen records in physical pixels.
#pragma once

#include <memory>
#include <vector>

#include "tolvy/application/screens/screen.hpp"
#include "tolvy/application/screens/screen_manager.hpp"
#include "tolvy/application/screens/screen_darwin_native.hpp"
#include "tolvy/base/result.hpp"

namespace tolvy::application {

// Every product in double precision, truncated toward zero; Size stays in device pixels. The DIP fields
// hold physical pixels until the layout computes them.
Screen cScreenToScreen(native::NativeScreenRecord record);
// The system's screens, read on the main thread, converted in order.
std::vector<std::shared_ptr<Screen>> allScreens();
// Reads the system's screens and lays them out into manager. Reads are numbered on the main thread; the
// layout of a read older than one already laid out is dropped, so the latest configuration wins however
// the callers' tasks interleave.
base::Error layoutCurrentScreens(ScreenManager& manager);
// The screen of a native window, not laid out: its DIP fields hold physical pixels. Main thread.
Screen getScreenForWindow(void* nativeWindow);

}  // namespace tolvy::application
