// The window example: the server example's page and greeting service, shown in one window on the desktop.
// The page greets through the bound service, broadcasts an event that the back end prints, and logs every
// event that reaches it, among them the back end's "server-tick". Closing the window ends the application.
#pragma once

#include <memory>

#include "tolvy/application/app/app.hpp"
#include "tolvy/base/slog/logger.hpp"

namespace example::window {

inline constexpr char kTitle[] = "Tolvy Window Example";
inline constexpr int kWidth = 900;
inline constexpr int kHeight = 700;

tolvy::application::Options Options(std::shared_ptr<tolvy::base::slog::Logger> logger);

// After New: opens the window and starts the broadcast listener and the server tick.
std::shared_ptr<tolvy::application::WebviewWindow> Start(tolvy::application::App* app);

}  // namespace example::window
