// The GTK face of an alert: a GtkMessageDialog with the alert's style, texts, icon and buttons, modal over
// the application's windows; the buttons and keys the user presses go back to the alert.
#pragma once

#include <memory>

#include "tolvy/toolkit/alert.hpp"

namespace tolvy::toolkit {

std::unique_ptr<AlertBackend> MakeGtkAlertBackend(Alert& alert);

}  // namespace tolvy::toolkit
