// The GTK face of an open or save panel: a GtkFileChooserDialog with the panel's settings, modal over the
// application's windows; what the user chooses goes back to the panel, which takes or refuses it.
#pragma once

#include <memory>

#include "tolvy/toolkit/panel.hpp"

namespace tolvy::toolkit {

std::unique_ptr<PanelBackend> MakeGtkPanelBackend(Panel& panel);

}  // namespace tolvy::toolkit
