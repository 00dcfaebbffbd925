// The greeter run headless and played through the Driver: its window's page loads the embedded front end
// and calls the bound service, as the page script of the front end does. Exits 0 when both answers are
// right, 1 with what was wrong otherwise.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "greeter.hpp"
#include "tolvy/application/windows/webview_window.hpp"
#include "tolvy/base/exit.hpp"
#include "tolvy/toolkit/driver/driver.hpp"

namespace {

using tolvy::toolkit::Driver;
using tolvy::toolkit::URLRequest;

struct Reply {
  int status = 0;
  std::string body;
};

Reply fetch(tolvy::toolkit::WebView& view, URLRequest request) {
  auto task = Driver::Request(view, std::move(request));
  Reply reply;
  if (auto response = task->WaitForResponse()) reply.status = response->StatusCode;
  while (auto piece = task->ReadData()) reply.body += *piece;
  return reply;
}

// What the page got wrong, or nothing.
std::string drive(tolvy::application::WebviewWindow& window) {
  int number = 0;
  std::shared_ptr<tolvy::toolkit::WebView> view;
  const bool shown = Driver::WaitFor([&] {
    number = Driver::WindowNumberOf(window.NativeWindow());
    view = number != 0 ? Driver::WebViewOf(number) : nullptr;
    return view != nullptr;
  });
  if (!shown) return "the window has no web view";

  Reply page = fetch(*view, {.URL = "tolvy://localhost/"});
  if (page.status != 200 || page.body.find("<h1 id=\"greeting\">Greeter</h1>") == std::string::npos) {
    return "the front end was not served: status " + std::to_string(page.status) + ", body " + page.body;
  }
  const std::string call =
      R"({"object":0,"method":0,"args":{"call-id":"c1","methodName":"main.GreetService.Greet","args":["Greeter"]}})";
  Reply greeting = fetch(*view, {.URL = "tolvy://localhost/tolvy/runtime",
                                 .HTTPMethod = "POST",
                                 .HTTPHeaderFields = {{"Content-Type", "application/json"}},
                                 .HTTPBody = std::make_shared<const std::string>(call)});
  if (greeting.status != 200 || greeting.body != "Hello, Greeter!") {
    return "the call failed: status " + std::to_string(greeting.status) + ", body " + greeting.body;
  }
  return "";
}

}  // namespace

int main() {
  ::setenv("TOLVY_TOOLKIT", "headless", 1);
  tolvy::application::App* app = greeter::NewApp();
  // The system's record comes from the toolkit's sysctl in the installed package's folder.
  if (app->Env.Info().OSInfo == nullptr) {
    std::fprintf(stderr, "greeter_check: no OS info: the installed sysctl stand-in was not run\n");
    tolvy::base::Exit(1);
  }
  auto window = greeter::OpenWindow(app);
  std::string failure = "the application's loop did not start";
  std::thread player([&] {
    if (Driver::WaitFor([] { return !Driver::MainThreadBlocked(); })) failure = drive(*window);
    Driver::StopLoop();
  });
  tolvy::base::Error err = app->Run();
  player.join();
  if (err) failure = "the application failed: " + err.Message();
  if (!failure.empty()) {
    std::fprintf(stderr, "greeter_check: %s\n", failure.c_str());
    tolvy::base::Exit(1);
  }
  std::puts("greeter_check: the front end was served and the service answered");
  tolvy::base::Exit(0);
}
