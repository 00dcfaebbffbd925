#include "examples/window/example.hpp"

#include "examples/server/example.hpp"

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
  example::PrintBroadcasts(app);
  example::StartServerTick(app);
  return app->Window.NewWithOptions({.Title = kTitle, .Width = kWidth, .Height = kHeight, .URL = "/"});
}

}  // namespace example::window
