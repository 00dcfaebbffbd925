// The GTK face: the model shown on a display through GTK 3, its pages run by WebKitGTK.
#pragma once

#include <memory>

#include "tolvy/toolkit/integration.hpp"

namespace tolvy::toolkit {

// Initialises GTK on the display and starts following its monitors; null when no display can be opened.
std::unique_ptr<Integration> OpenGtkIntegration();

}  // namespace tolvy::toolkit
