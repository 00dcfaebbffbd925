// The GTK face of a popped-up menu: a GtkMenu built from the model's items, popped up at the click that asked
// for it; the item the user chooses, or the menu dismissed, goes back to the model.
#pragma once

#include <memory>

#include "tolvy/toolkit/menu.hpp"

namespace tolvy::toolkit {

std::unique_ptr<MenuPopUpBackend> MakeGtkMenuPopUp();

}  // namespace tolvy::toolkit
