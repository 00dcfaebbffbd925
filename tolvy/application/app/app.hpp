// The application object: one per process, built by application::New from its options and run by App::Run.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "tolvy/application/desktop/autostart_manager.hpp"
#include "tolvy/application/services/bindings.hpp"
#include "tolvy/application/desktop/browser_manager.hpp"
#include "tolvy/application/desktop/clipboard_manager.hpp"
#include "tolvy/application/menus/context_menu_manager.hpp"
#include "tolvy/application/app/dispatch_queues.hpp"
#include "tolvy/application/dialogs/dialog_manager.hpp"
#include "tolvy/application/app/environment_manager.hpp"
#include "tolvy/application/events/event_manager.hpp"
#include "tolvy/application/app/fatal.hpp"
#include "tolvy/application/desktop/global_shortcut_manager.hpp"
#include "tolvy/application/windows/key_binding_manager.hpp"
#include "tolvy/application/menus/menu_manager.hpp"
#include "tolvy/application/app/options.hpp"
#include "tolvy/application/screens/screen_manager.hpp"
#include "tolvy/application/tray/system_tray_manager.hpp"
#include "tolvy/application/windows/window_manager.hpp"
#include "tolvy/base/context.hpp"
#include "tolvy/base/slog/async.hpp"
#include "tolvy/base/slog/logger.hpp"
#include "tolvy/base/sprintf.hpp"
#include "tolvy/internal/capabilities/capabilities.hpp"
#include "tolvy/updater/updater.hpp"

namespace tolvy::internal::assetserver {
class AssetServer;
}
namespace tolvy::internal::signal {
class SignalHandler;
}

namespace tolvy::application {

class Menu;
class MessageProcessor;
class platformApp;
class singleInstanceManager;

// Something created before the run that starts once the application runs (windows, trays).
class runnable {
 public:
  virtual ~runnable() = default;
  virtual void Run() = 0;
};

class App {
 public:
  // Managers, reached under their plain names.
  WindowManager Window;
  ContextMenuManager ContextMenu;
  KeyBindingManager KeyBinding;
  BrowserManager Browser;
  EnvironmentManager Env;
  DialogManager Dialog;
  EventManager Event;
  MenuManager Menu;
  ScreenManager Screen;
  ClipboardManager Clipboard;
  SystemTrayManager SystemTray;
  AutostartManager Autostart;
  GlobalShortcutManager GlobalShortcut;
  updater::Updater Updater;

  // The logger every part of the system writes to.
  std::shared_ptr<base::slog::Logger> Logger;

  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // A copy of the options after defaults.
  Options Config() const;
  // The application context; cancelled at shutdown.
  base::Context Context() const { return ctx_; }
  int GetPID() const { return pid_; }
  internal::capabilities::Capabilities Capabilities() const { return capabilities_; }
  // Applies an icon while the application runs; before the run nothing happens and nothing is remembered.
  void SetIcon(const std::vector<uint8_t>& icon);
  void Hide();
  void Show();

  // Runs the application on the main thread: starts the services and the dispatch loops, starts what was
  // created before the run, and enters the native loop. A second call fails.
  base::Error Run();
  // Before the run: keep r for the run. While running: start r now, on the caller's thread.
  void runOrDeferToAppRun(std::shared_ptr<runnable> r);

  // Asks the native application to terminate; the ShouldQuit option may refuse. Nothing before the run.
  void Quit();
  // Registers a shutdown task; once clean-up has begun, runs fn on the main thread at once instead.
  void OnShutdown(std::function<void()> fn);

  // Services (services.cpp). Adds a service before the run; once the run has begun it is refused.
  void RegisterService(Service service);
  // The registry of bound methods.
  const Bindings& bindings() const { return *bindings_; }

  // Reporting. info and debug hand the record to the logger without waiting for output; warning and
  // error go to the WarningHandler and ErrorHandler options when set, otherwise to the log.
  template <typename... Args>
  void info(std::string_view msg, const Args&... args) {
    if (Logger) asyncLog().Log(*Logger, base::slog::Level::Info, msg, args...);
  }
  template <typename... Args>
  void debug(std::string_view msg, const Args&... args) {
    if (Logger) asyncLog().Log(*Logger, base::slog::Level::Debug, msg, args...);
  }
  template <typename... Args>
  void warning(std::string_view format, const Args&... args) {
    handleWarning(base::Sprintf(format, args...));
  }
  template <typename... Args>
  void error(std::string_view format, const Args&... args) {
    handleError(base::Errorf(format, args...));
  }
  // The framed report through the error path, then exit with status 1.
  template <typename... Args>
  [[noreturn]] void fatal(std::string_view format, const Args&... args) {
    handleFatalError(base::Errorf(format, args...));
  }
  void handleWarning(const std::string& text);
  void handleError(const base::Error& err);
  [[noreturn]] void handleFatalError(const base::Error& err);
  const std::function<void(const PanicDetails&)>& panicHandler() const { return options_.PanicHandler; }

  // The platform application, or null before Run creates it.
  platformApp* platform() const { return impl_.load(std::memory_order_acquire); }
  bool isDebugMode() const { return isDebugMode_; }
  // The server behind the private scheme, built by New.
  const std::shared_ptr<internal::assetserver::AssetServer>& assetServer() const { return assets_; }

 private:
  friend App* New(Options options);
  friend bool shouldQuitApplication();
  friend void cleanup();
  friend bool cleanupRunning();
  friend class AppTestAccess;

  explicit App(Options options);
  void init();
  void startDispatchLoops();
  void logStartup();
  static base::slog::AsyncWriter& asyncLog();
  // The one-time clean-up, on the main thread inside the native termination request.
  void cleanup();

  // Handlers of the dispatch-queue records, each run on a task of its own under panic recovery.
  void handleApplicationEvent(std::shared_ptr<ApplicationEvent> event);
  void handleWindowEvent(std::shared_ptr<windowEvent> event);
  void handleWebViewRequest(std::shared_ptr<webViewAssetRequest> request);
  // Answers a runtime request of a page of another origin (403, with a warning); true when it did.
  bool refuseForeignRuntimeRequest(webViewAssetRequest& request);
  void handleWindowMessage(std::shared_ptr<windowMessage> message);
  void handleWindowKeyEvent(std::shared_ptr<windowKeyEvent> event);
  void handleDragAndDropMessage(std::shared_ptr<dragAndDropMessage> message);
  void handleMenuItemClicked(uint64_t menuItemID);

  base::Context ctx_;
  base::CancelFunc cancel_;
  Options options_;

  // Guards the run flags, the pending list and the service list.
  mutable std::mutex runLock_;
  bool starting_ = false;
  bool running_ = false;
  std::vector<std::shared_ptr<runnable>> pendingRun_;

  std::atomic<platformApp*> impl_{nullptr};
  std::shared_ptr<application::Menu> applicationMenu_;

  std::mutex shutdownLock_;
  bool performingShutdown_ = false;
  std::vector<std::function<void()>> shutdownTasks_;
  // Set while clean-up, or Run's shutdown of the services on its way out, is running: a termination
  // requested meanwhile (from a shutdown task or a service's shutdown) leaves the ending to it.
  std::atomic<bool> shutdownRunning_{false};
  // Quit callers off the main thread, each waiting for its flag, under shutdownLock_: released when their
  // termination request has been answered, when clean-up starts (it ends the process, and may wait for
  // them) and when Run returns (no loop will answer). loopGone_ is set from then on.
  std::vector<std::shared_ptr<std::atomic<bool>>> quitWaiters_;
  bool loopGone_ = false;
  void releaseQuitWaiters(bool loopGone);

  // Services (services.cpp). From the run on, options_.Services holds the services that have started, in
  // start order.
  // A service that throws while starting fails the start; panicked then holds the panic's details.
  base::Error startServices(std::optional<PanicDetails>& panicked);
  base::Error startupService(const Service& service);
  void shutdownServices();
  void shutdownServicesOnReturn();
  // Mounts a service's handler under its route in the asset chain.
  void attachServiceRoute(const std::string& route, base::http::HandlerPtr handler);
  std::unique_ptr<Bindings> bindings_;
  std::mutex serviceShutdownLock_;

  int pid_ = 0;
  internal::capabilities::Capabilities capabilities_;
  bool isDebugMode_ = true;

  // Custom and application events (event_manager.cpp, application_event.cpp).
  friend class EventManager;

 public:
  // Adds a carrier of custom events to pages after those already there.
  void appendTolvyEventListener(std::shared_ptr<TolvyEventListener> carrier);
  // The processor behind App::Event; its hooks are the runtime's own, not part of the manager.
  EventProcessor& customEventProcessor() const { return *customEventProcessor_; }

 private:
  std::shared_ptr<EventProcessor> customEventProcessor_;
  std::mutex tolvyEventListenerLock_;
  std::vector<std::shared_ptr<TolvyEventListener>> tolvyEventListeners_;
  std::shared_mutex applicationEventListenersLock_;
  std::unordered_map<unsigned, std::vector<std::shared_ptr<EventListener>>> applicationEventListeners_;
  std::shared_mutex applicationEventHooksLock_;
  std::unordered_map<unsigned, std::vector<std::shared_ptr<eventHook>>> applicationEventHooks_;

  // Asset serving (assets.cpp): the server and the start URL of windows.
  void buildAssetServer();
  std::shared_ptr<internal::assetserver::AssetServer> assets_;
  std::string startURL_;

  // Runtime calls (application.cpp, assets.cpp): the processor that executes them and the transport that
  // carries them from pages.
  std::shared_ptr<MessageProcessor> messageProcessor_;
  std::shared_ptr<application::Transport> transport_;

  // The window table and the window-created callbacks, both under windowsLock_ (window_manager.cpp).
  friend class WindowManager;
  mutable std::shared_mutex windowsLock_;
  std::map<uint32_t, std::shared_ptr<application::Window>> windows_;
  std::vector<std::function<void(std::shared_ptr<application::Window>)>> windowCreatedCallbacks_;

 public:
  // A new empty menu (menus/).
  std::shared_ptr<application::Menu> NewMenu();

 private:
  // The application menu lives under runLock_ (menu_manager.cpp).
  friend class MenuManager;
  // Development mode and the signal handler (dev/): the development-server wait (step 3 of the run), the
  // watcher notice (last step of clean-up) and the handler record that New prepares and nothing starts.
  base::Error preRun();
  void postQuit();
  void setupSignalHandler(const Options& options);
  std::shared_ptr<internal::signal::SignalHandler> platformSignalHandler_;

  // Single instance (desktop/single_instance.cpp): made by New when the option is set; its lock is released
  // at clean-up.
  void setupSingleInstance();
  void releaseSingleInstance();
  std::shared_ptr<singleInstanceManager> singleInstanceManager_;

 public:
  // The signal handler record New prepared, or null (DisableDefaultSignalHandler).
  const std::shared_ptr<internal::signal::SignalHandler>& platformSignalHandler() const {
    return platformSignalHandler_;
  }
  // The single-instance manager, or null when the option is unset.
  const std::shared_ptr<singleInstanceManager>& singleInstance() const { return singleInstanceManager_; }

 private:
  // The tray table and the last tray ID handed out (tray/system_tray_manager.cpp).
  friend class SystemTrayManager;
  std::mutex systemTraysLock_;
  std::map<uint64_t, std::shared_ptr<application::SystemTray>> systemTrays_;
  std::shared_mutex systemTrayIDLock_;
  uint64_t systemTrayID_ = 0;
};

// The process's application, or null before New.
App* globalApplication();

// Builds the application from its options; a second call returns the application that exists.
App* New(Options options);

}  // namespace tolvy::application
