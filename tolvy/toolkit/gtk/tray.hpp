// Status items in the desktop's tray: each item is a StatusNotifierItem on the session bus, registered with
// the desktop's StatusNotifierWatcher, its menu exported as a dbusmenu. What the user does to it (activate,
// the context menu, a chosen menu item) comes back to the model as the platform's presses. Where no watcher
// runs, the application warns once that its tray cannot be shown and shows a hidden window instead of
// nothing.
#pragma once

#include <memory>

#include "tolvy/toolkit/status_bar.hpp"

namespace tolvy::toolkit {

std::unique_ptr<StatusItemBackend> MakeGtkStatusItemBackend(StatusItem& item);

}  // namespace tolvy::toolkit
