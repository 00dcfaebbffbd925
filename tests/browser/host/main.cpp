// The browser test host: an application with one window whose web view a real browser plays over
// 127.0.0.1 (see browser_bridge.hpp). Once the page can be opened it prints
//   browser_host listening on http://127.0.0.1:<port>/
// on standard output; it ends when its standard input closes.
//
//   browser_host            the test services and the test page (page/), with a second window "other", the
//                           context menu "test-menu", recording dialogs and two screens
//   browser_host --example  the example application's own options, page and start-up (its lines on standard
//                           output)
//   browser_host --updater  the test page and services with the application's updater (see updater_mode.hpp)
//   browser_host --product-window [--window-js JS] [--window-css CSS]
//                           the test mode with every window the product's own macOS window on the headless
//                           toolkit (product_window_bridge.hpp), the main window with these page options
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>
#include <thread>

#include "examples/server/example.hpp"
#include "examples/server/greet_service.hpp"
#include "tests/browser/host/browser_bridge.hpp"
#include "tests/browser/host/host_side.hpp"
#include "tests/browser/host/product_window_bridge.hpp"
#include "tests/browser/host/test_service.hpp"
#include "tests/browser/host/updater_mode.hpp"
#include "tests/support/recording_dialogs.hpp"
#include "tests/support/recording_window.hpp"
#include "tolvy/application/menus/context_menu.hpp"
#include "tolvy/application/app/app.hpp"
#include "tolvy/base/exit.hpp"
#include "tolvy/base/slog/text_handler.hpp"
#include "tolvy/base/slog/writer.hpp"
#include "tolvy/base/sprintf.hpp"
#include "tolvy/embedded/browser_host_page.hpp"
#include "tolvy/internal/assetserver/fileserver.hpp"
#include "tolvy/internal/runtime/runtime.hpp"
#include "tolvy/toolkit/driver/driver.hpp"

namespace {

using namespace tolvy;
using namespace std::chrono_literals;

application::Options testOptions(std::shared_ptr<base::slog::Logger> logger,
                                 std::shared_ptr<tests::browser::HostSide> side) {
  static const base::EmbedFS page = embedded::browser_host_page();
  return {
      .Name = "Browser host",
      .Services = {application::NewService(std::make_shared<GreetService>()),
                   application::NewService(std::make_shared<BrowserTestService>()),
                   application::NewServiceWithOptions(std::make_shared<BenchAssetService>(), {.Route = "/bench/"})},
      .Logger = std::move(logger),
      .Assets = {.Handler = internal::assetserver::NewAssetFileServer(page)},
      .Flags = {{"mode", "browser-test"}, {"level", 3}},
      .ErrorHandler = [side](const base::Error& err) { side->RecordError(err); },
  };
}

// The test mode's back end beyond the main window: a second window, a registered context menu, recording
// dialogs and two screens.
void setUpTestMode(application::App& app, const std::shared_ptr<tests::RecordingPlatform>& platform,
                   const std::shared_ptr<tests::browser::HostSide>& side) {
  side->Attach(platform, tests::RecordingDialogs::Install(app));
  side->AddWindow(app.Window.NewWithOptions({.Name = "other", .Width = 400, .Height = 300}));
  auto menu = app.ContextMenu.New();
  menu->Add("Copy row");
  app.ContextMenu.Add("test-menu", menu);
  BrowserTestService::SetHost(side);
}

[[noreturn]] void giveUp(std::string_view why) {
  std::fprintf(stderr, "browser_host: %.*s\n", static_cast<int>(why.size()), why.data());
  base::Exit(1);
}

// Waits for the window's web view, then serves it and tells the port.
void serve(std::shared_ptr<tests::RecordingPlatform> platform, uint32_t windowID, std::string afterNavigation) {
  std::string why;
  const int port = tests::browser::ServeWindow(platform, windowID, std::move(afterNavigation), why);
  if (port == 0) giveUp(why);
  std::printf("browser_host listening on http://127.0.0.1:%d/\n", port);
  std::fflush(stdout);
}

void serveProduct(std::shared_ptr<application::WebviewWindow> window) {
  std::string why;
  const int port = tests::browser::ServeProductWindow(window, why);
  if (port == 0) giveUp(why);
  std::printf("browser_host listening on http://127.0.0.1:%d/\n", port);
  std::fflush(stdout);
}

// The product window mode's page options for the main window, in pairs after the mode; false for others.
bool readPageOptions(int argc, char** argv, application::WebviewWindowOptions& options) {
  for (int i = 2; i < argc; i += 2) {
    const std::string_view name = argv[i];
    if (i + 1 >= argc) return false;
    if (name == "--window-js") {
      options.JS = argv[i + 1];
    } else if (name == "--window-css") {
      options.CSS = argv[i + 1];
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  const bool productMode = mode == "--product-window";
  application::WebviewWindowOptions windowOptions{.Name = "main", .URL = "/"};
  const bool argumentsRead = productMode ? readPageOptions(argc, argv, windowOptions) : argc <= 2;
  if (!argumentsRead || (!mode.empty() && mode != "--example" && mode != "--updater" && !productMode)) {
    std::fprintf(stderr,
                 "usage: browser_host [--example | --updater | --product-window [--window-js JS] [--window-css CSS]]\n");
    return 2;
  }
  auto logger = std::make_shared<base::slog::Logger>(
      base::slog::NewTextHandler(base::slog::StderrWriter(), {.Level = base::slog::Level::Warn}));
  const bool testMode = mode.empty() || productMode;
  auto side = std::make_shared<tests::browser::HostSide>();
  if (testMode) {
    toolkit::Driver::SetScreens(
        {{.DisplayNumber = 1, .LocalizedName = "Built-in", .Frame = {0, 0, 1920, 1080},
          .VisibleFrame = {0, 0, 1920, 1055}, .DeviceSize = {1920, 1080}},
         {.DisplayNumber = 2, .LocalizedName = "Side", .Frame = {1920, 0, 1280, 1024},
          .VisibleFrame = {1920, 0, 1280, 1024}, .DeviceSize = {1280, 1024}}});
  }
  const bool updaterMode = mode == "--updater";
  application::Options options = testMode || updaterMode ? testOptions(logger, side) : example::Options(logger);
  if (updaterMode) options.Services.push_back(application::NewService(std::make_shared<UpdaterTestService>()));
  // What a recording window runs in its page after each navigation: the bootstrap, then its file-drop setting.
  // The product's window runs its own.
  std::string afterNavigation = internal::runtime::Core(options.Flags) +
                                base::Sprintf("window._tolvy.flags.enableFileDrop=%v;", windowOptions.EnableFileDrop);

  application::App* app = application::New(std::move(options));
  // The product's own windows run where no recording platform is installed.
  std::shared_ptr<tests::RecordingPlatform> platform = productMode ? nullptr : tests::RecordingPlatform::Install(*app);
  std::shared_ptr<application::WebviewWindow> mainWindow = app->Window.NewWithOptions(windowOptions);
  const uint32_t windowID = mainWindow->ID();
  if (testMode) {
    side->AddWindow(mainWindow);
    setUpTestMode(*app, platform, side);
  } else if (updaterMode) {
    // Errors and back-end listeners through the test service; no dialogs are answered in this mode.
    side->Attach(platform, nullptr);
    BrowserTestService::SetHost(side);
    // The updater's windows take no file drops either, so they run what the main window runs.
    tests::browser::SetUpUpdaterMode(*app, platform, windowID, afterNavigation);
  } else {
    // The example's banner, its "broadcast" listener and its ticker, whose lines go to standard output.
    example::Start(app);
  }
  BrowserTestService::SetPlatformReader([platform, windowID](const std::string& op) {
    std::string calls;
    std::shared_ptr<tests::RecordingWindow> window = platform ? platform->For(windowID) : nullptr;
    if (!window) return calls;
    for (const tests::PlatformCall& call : window->CallsOf(op)) {
      if (!calls.empty()) calls += ';';
      calls += call.op + "(" + call.args + ")";
    }
    return calls;
  });

  if (productMode) {
    std::thread(serveProduct, mainWindow).detach();
  } else {
    std::thread(serve, platform, windowID, std::move(afterNavigation)).detach();
  }
  // Read with the system call, not stdio: a read blocked in stdio holds the stream's lock, and the exit's
  // flush of every stream (when the application quits on its own) would wait for it forever.
  std::thread([] {
    char buffer[256];
    for (;;) {
      const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
      if (n == 0 || (n < 0 && errno != EINTR)) break;
    }
    base::Exit(0);
  }).detach();

  if (base::Error err = app->Run()) giveUp(err.Message());
  base::Exit(0);
}
