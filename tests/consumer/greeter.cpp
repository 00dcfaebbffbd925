/*
 * Builds the greeter application: NewApp binds one GreetService and serves the embedded front end
 * through an asset file server, and OpenWindow opens the "main" window on its index page.
 */
#include "greeter.hpp"

#include "tolvy/application/windows/webview_window.hpp"
#include "tolvy/embedded/greeter_frontend.hpp"
#include "tolvy/internal/assetserver/fileserver.hpp"

// Greet("Greeter") gives "Hello, Greeter!", the answer the headless check expects.
std::string GreetService::Greet(const std::string& name) { return "Hello, " + name + "!"; }

namespace greeter {

tolvy::application::App* NewApp() {
  using namespace tolvy;
  // Static, so it is made once and every later NewApp call reuses it.
  static const base::EmbedFS frontend = embedded::greeter_frontend();
  return application::New({
      .Name = "Greeter",
      .Services = {application::NewService(std::make_shared<GreetService>())},
      .Assets = {.Handler = internal::assetserver::NewAssetFileServer(frontend)},
  });
}

std::shared_ptr<tolvy::application::WebviewWindow> OpenWindow(tolvy::application::App* app) {
  return app->Window.NewWithOptions({.Name = "main", .Title = "Greeter", .URL = "/"});
}

}  // namespace greeter
