#include "tolvy/application/app/application_darwin.hpp"

#include <utility>

#include "tolvy/application/app/app.hpp"
#include "tolvy/application/app/application_darwin_native.hpp"
#include "tolvy/application/app/application_events_darwin.hpp"
#include "tolvy/application/app/dispatch_queues.hpp"
#include "tolvy/application/app/main_thread.hpp"
#include "tolvy/application/desktop/single_instance.hpp"
#include "tolvy/application/menus/menu.hpp"
#include "tolvy/application/menus/menu_darwin.hpp"
#include "tolvy/application/menus/roles.hpp"
#include "tolvy/application/screens/screen_darwin.hpp"
#include "tolvy/base/json.hpp"

namespace tolvy::application {

FlagsTable macosApp::GetFlags(const Options& options) { return options.Flags; }

void macosApp::destroy() { native::destroyApp(); }

void macosApp::dispatchOnMainThread(uint32_t id) { native::dispatchOnMainThread(id); }

std::string macosApp::getAccentColor() { return native::getAccentColor(); }

uint32_t macosApp::getCurrentWindowID() {
  return InvokeSyncWithResult([] { return native::getCurrentWindowID(); });
}

base::Result<std::shared_ptr<Screen>> macosApp::getPrimaryScreen() {
  for (auto& screen : allScreens()) {
    if (screen->IsPrimary) return screen;
  }
  return base::NewError("no primary screen found");
}

base::Result<std::vector<std::shared_ptr<Screen>>> macosApp::getScreens() { return allScreens(); }

void macosApp::hide() { native::hide(); }

bool macosApp::isDarkMode() { return native::isDarkMode(); }

bool macosApp::isOnMainThread() { return native::isMainThread(); }

std::string macosApp::name() { return native::applicationName(); }

void macosApp::on(uint32_t eventID) { native::registerListener(eventID); }

base::Error macosApp::processAndCacheScreens() { return layoutCurrentScreens(parent_.Screen); }

base::Error macosApp::run() {
  // Without a display nothing is shown and nothing ends the run but the application: say so once.
  if (native::runsHeadlessForWantOfDisplay()) {
    parent_.warning("no display could be opened: running headless, no window is shown, until the application "
                    "quits (set DISPLAY to show windows, or TOLVY_TOOLKIT=headless to choose this)");
  }
  // A running single instance listens for the launches that later instances hand over.
  if (auto singleInstance = parent_.Config().SingleInstance) {
    // One that cannot listen lets the lock go: a later launch then runs instead of handing its arguments
    // to nobody.
    if (base::Error err = native::listenForSecondInstances(singleInstance->UniqueID)) {
      parent_.error("failed to listen for second instances: %w", err);
      if (const auto& manager = parent_.singleInstance()) manager->cleanup();
    }
  }

  App* app = &parent_;
  const MacOptions mac = parent_.Config().Mac;
  parent_.Event.OnApplicationEvent(events::Mac::ApplicationDidFinishLaunching, [app, mac, this](const auto&) {
    // The listener runs on a task; the native application belongs to the main thread.
    InvokeSync([mac] {
      native::setApplicationShouldTerminateAfterLastWindowClosed(mac.ApplicationShouldTerminateAfterLastWindowClosed);
      native::setActivationPolicy(static_cast<int>(mac.ActivationPolicy));
      native::activateIgnoringOtherApps();
    });
    if (base::Error err = processAndCacheScreens()) app->handleError(err);
  });
  parent_.Event.OnApplicationEvent(events::Mac::ApplicationDidChangeScreenParameters, [app, this](const auto&) {
    if (base::Error err = processAndCacheScreens()) app->handleError(err);
  });

  setupCommonEvents();

  // Listeners registered before the run found no native side to tell.
  for (unsigned id : parent_.Event.applicationEventIDs()) on(id);

  native::run();
  return nullptr;
}

void macosApp::setApplicationMenu(const std::shared_ptr<Menu>& menu) {
  std::shared_ptr<Menu> shown = menu ? menu : DefaultApplicationMenu();
  shown->Update();
  // Before the run the menu has no native menu yet, and the menu bar stays as it is.
  auto impl = std::dynamic_pointer_cast<macosMenu>(shown->impl());
  if (!impl || !impl->nsMenu()) {
    if (!menu) shown->Destroy();
    return;
  }
  std::shared_ptr<Menu> replaced = std::exchange(applicationMenu_, shown);
  const bool replacedDefault = std::exchange(showsDefaultMenu_, menu == nullptr);
  native::setMainMenu(impl->nsMenu());
  // The default menu belongs to no caller: once replaced, its items leave the registry with it.
  if (replaced && replacedDefault) replaced->Destroy();
}

void macosApp::setIcon(const std::vector<uint8_t>& icon) {
  if (icon.empty()) return;
  native::setApplicationIcon(icon.data(), icon.size());
}

void macosApp::show() { native::show(); }

void macosApp::showAboutDialog(const std::string& title, const std::string& message,
                               const std::vector<uint8_t>& icon) {
  // Queued when called from another thread, at once (and modally) on the main thread.
  InvokeAsync([title, message, icon] {
    native::aboutBox(title, message, icon.empty() ? nullptr : icon.data(), icon.size());
  });
}

namespace {

void queue(std::shared_ptr<ApplicationEvent> event) { applicationEvents().Send(std::move(event)); }

}  // namespace

void processApplicationEvent(uint32_t eventID, const void* dictionary) {
  base::JSON data = base::JSON::object();
  if (std::optional<std::string> text = native::serializationNSDictionary(dictionary)) {
    base::Result<base::JSON> parsed = base::json::Parse<base::JSON>(*text);
    if (parsed && parsed->is_object()) data = std::move(*parsed);
  }
  if (eventID == static_cast<uint32_t>(events::Mac::ApplicationDidChangeTheme)) {
    App* app = globalApplication();
    data["isDarkMode"] = app != nullptr && app->Env.IsDarkMode();
  }
  queue(std::make_shared<ApplicationEvent>(eventID, ApplicationEventContext(std::move(data))));
}

void HandleOpenFile(const std::string& filename) {
  queue(std::make_shared<ApplicationEvent>(events::Common::ApplicationOpenedWithFile,
                                           ApplicationEventContext(base::JSON{{"filename", filename}})));
}

void HandleOpenURL(const std::string& url) {
  queue(std::make_shared<ApplicationEvent>(events::Common::ApplicationLaunchedWithUrl,
                                           ApplicationEventContext(base::JSON{{"url", url}})));
}

}  // namespace tolvy::application
