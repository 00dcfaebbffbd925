// A small application: one service and one window showing its embedded front end.
#pragma once

#include <string>

#include "tolvy/application/app/app.hpp"
#include "tolvy/application/services/service_declaration.hpp"

class GreetService {
 public:
  // "Hello, <name>!".
  std::string Greet(const std::string& name);
};

// Pages call it as "main.GreetService.Greet".
TOLVY_SERVICE(GreetService, Greet);

namespace greeter {

// The application with the service bound and the front end served.
tolvy::application::App* NewApp();
// The main window, showing the front end's index page.
std::shared_ptr<tolvy::application::WebviewWindow> OpenWindow(tolvy::application::App* app);

}  // namespace greeter
