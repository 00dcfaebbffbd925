/*
 * Builds the window example from the server example's pieces: the same greeting service, front
 * end, broadcast listener and tick task, plus one window on the shared page. The Mac option ends
 * the application when its last window closes.
 */
#include "examples/window/example.hpp"

#include <utility>

#include "examples/server/example.hpp"
#include "tolvy/application/windows/webview_window.hpp"
#include "tolvy/application/windows/webview_window_options.hpp"

namespace example::window {

tolvy::application::Options Options(std::shared_ptr<tolvy::base::slog::Logger> logger) {
  return {
      .Name = "Window Example",
      .Description = "A Tolvy application with one window",
      .Mac = {.ApplicationShouldTerminateAfterLastWindowClosed = true},
      .Services = {example::GreetService()},
      .Logger = std::move(logger),
      .Assets = {.Handler = example::Frontend()},
  };
}

std::shared_ptr<tolvy::application::WebviewWindow> Start(tolvy::application::App* app) {
  // The listener and the tick task are registered before the window is made, the same as in the
  // server example's Start.
  example::PrintBroadcasts(app);
  example::StartServerTick(app);
  tolvy::application::WebviewWindowOptions options;
  options.Title = kTitle;
  options.Width = kWidth;
  options.Height = kHeight;
  // The shared page names the example it is in by this query.
  options.URL = "/?example=window";
  // The new window is returned so the caller can hold it or close it.
  return app->Window.NewWithOptions(std::move(options));
}

}  // namespace example::window
