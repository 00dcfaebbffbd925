#include <unistd.h>

#include "tolvy/application/app/app.hpp"
#include "tolvy/application/events/event_ipc_transport.hpp"
#include "tolvy/application/app/logging.hpp"
#include "tolvy/application/runtime/message_processor.hpp"
#include "tolvy/application/app/platform_app.hpp"
#include "tolvy/application/app/updater_host.hpp"
#include "tolvy/application/runtime/transport_http.hpp"
#include "tolvy/application/windows/key_bindings.hpp"
#include "tolvy/base/go.hpp"
#include "tolvy/base/slog/handler.hpp"
#include "tolvy/internal/debug/build_info.hpp"
#include "tolvy/internal/debug/debug.hpp"
#include "tolvy/application/app/environment_build.hpp"
#include "tolvy/internal/operatingsystem/operatingsystem.hpp"
#include "tolvy/updater/helper.hpp"

namespace tolvy::application {
namespace {

std::atomic<App*>& globalSlot() {
  static std::atomic<App*> app{nullptr};
  return app;
}

}  // namespace

App* globalApplication() { return globalSlot().load(std::memory_order_acquire); }

App::App(Options options)
    : Window(*this),
      ContextMenu(*this),
      KeyBinding(*this),
      Browser(*this),
      Env(*this),
      Dialog(*this),
      Event(*this),
      Menu(*this),
      Screen(*this),
      Clipboard(*this),
      SystemTray(*this),
      Autostart(*this),
      GlobalShortcut(*this),
      Updater(std::make_shared<updaterHost>(*this)),
      options_(std::move(options)) {}

void App::init() {
  auto [ctx, cancel] = base::WithCancel(base::Background());
  ctx_ = ctx;
  cancel_ = cancel;
  Logger = options_.Logger;
  pid_ = static_cast<int>(::getpid());
}

App* New(Options options) {
  // A start of the executable as the update helper swaps the bundle and ends here.
  updater::HandleHelperMode();
  if (App* existing = globalApplication()) return existing;

  if (options.Name.empty()) options.Name = "My Tolvy Application";
  if (options.Description.empty()) options.Description = "An application written using Tolvy";
  if (options.Windows.WndClass.empty()) options.Windows.WndClass = "TolvyWebviewWindow";

  // The application lives until the process ends.
  auto* app = new App(std::move(options));
  app->isDebugMode_ = true;
  app->init();
  globalSlot().store(app, std::memory_order_release);
  base::SetPanicRecovery([](std::exception_ptr p) { handlePanic(p); });

  if (!app->Logger) {
    app->Logger = app->isDebugMode_
                      ? DefaultLogger(static_cast<base::slog::Level>(app->options_.LogLevel))
                      : base::slog::DiscardLogger();
  }
  app->setupSignalHandler(app->options_);
  app->logStartup();

  // Custom events: every emission reaches the pages through the event manager's carriers. The carrier
  // (the transport when it carries events, otherwise an event IPC transport) is appended once the
  // transport is chosen.
  app->customEventProcessor_ = std::make_shared<EventProcessor>(
      [app](const std::shared_ptr<const CustomEvent>& e) { app->Event.dispatch(e); },
      [app](const std::string& text) { app->handleWarning(text); });
  // Runtime calls: the message processor and the transport that carries calls to it. Stopping the
  // transport is the first shutdown task. A transport that carries events to pages is their carrier;
  // otherwise the event IPC transport is.
  app->messageProcessor_ = std::make_shared<MessageProcessor>(app->Logger);
  app->transport_ = app->options_.Transport ? app->options_.Transport
                                            : NewHTTPTransport({HTTPTransportWithLogger(app->Logger)});
  if (base::Error err = app->transport_->Start(app->ctx_, app->messageProcessor_)) {
    app->fatal("failed to start custom transport: %w", err);
  }
  app->OnShutdown([app] {
    if (base::Error err = app->transport_->Stop()) app->error("failed to stop custom transport: %w", err);
  });
  if (auto carrier = std::dynamic_pointer_cast<TolvyEventListener>(app->transport_)) {
    app->appendTolvyEventListener(std::move(carrier));
  } else {
    // Web-view pages: the event IPC transport carries custom events into every window's page.
    app->appendTolvyEventListener(std::make_shared<EventIPCTransport>(*app));
  }
  // The asset server with its middleware chain; it follows the transport, which adds its own link.
  app->buildAssetServer();

  // Services: the bindings registry; options_ already holds its own copy of the service list; the
  // OnShutdown option runs as a shutdown task after the transport's.
  app->bindings_ = std::make_unique<Bindings>(applicationMarshalError(app->options_.MarshalError),
                                              app->options_.BindAliases);
  if (app->options_.OnShutdown) app->OnShutdown(app->options_.OnShutdown);

  // Application key bindings, under their canonical texts.
  if (!app->options_.KeyBindings.empty()) {
    app->KeyBinding.setBindings(processKeyBindingOptions(app->options_.KeyBindings));
  }
  // A second instance hands its launch to the running one and ends here.
  app->setupSingleInstance();
  return app;
}

void App::logStartup() {
  if (const auto* build = internal::debug::ReadBuildInfo()) {
    using base::slog::StringValue;
    std::vector<base::slog::Attr> attrs{
        {"Tolvy", StringValue(startupRuntimeVersion(*build, internal::debug::LocalModulePath()))},
        {"Compiler", StringValue(build->Compiler)}};
    for (const auto& [key, value] : build->Settings) attrs.push_back({key, StringValue(value)});
    if (Logger) asyncLog().LogAttrs(*Logger, base::slog::Level::Info, "Build Info:", std::move(attrs));
  }
  base::Result<internal::operatingsystem::OS> os = internal::operatingsystem::platformInfo();
  if (!os) {
    error("error getting OS info: %w", os.Err());
    return;
  }
  info("Platform Info:", "ID", os->ID, "Name", os->Name, "Version", os->Version, "Branding", os->Branding);
}

Options App::Config() const {
  std::lock_guard lock(runLock_);
  return options_;
}

void App::SetIcon(const std::vector<uint8_t>& icon) {
  if (platformApp* impl = platform(); impl != nullptr && !icon.empty()) impl->setIcon(icon);
}

void App::Hide() {
  if (platformApp* impl = platform()) impl->hide();
}

void App::Show() {
  if (platformApp* impl = platform()) impl->show();
}

}  // namespace tolvy::application
