// Registration, start-up and shutdown of services.
#include <utility>

#include "tolvy/application/app/app.hpp"
#include "tolvy/application/app/fatal.hpp"
#include "tolvy/base/defer.hpp"
#include "tolvy/base/panic.hpp"
#include "tolvy/base/http/handler.hpp"
#include "tolvy/internal/assetserver/assetserver.hpp"

namespace tolvy::application {

std::string getServiceName(const Service& service) {
  if (!service.Options().Name.empty()) return service.Options().Name;
  const auto& instance = service.Instance();
  if (!instance) return "<nil>";
  if (std::optional<std::string> name = instance->ServiceName()) return *name;
  return instance->TypeText();
}

base::http::HandlerPtr serviceUnavailableHandler(const std::string& serviceName) {
  std::string text = base::Sprintf("Service '%s' does not handle HTTP requests", serviceName);
  return base::http::HandlerFunc([text = std::move(text)](base::http::ResponseWriter& w, base::http::Request&) {
    base::http::Error(w, text, 503);
  });
}

void App::RegisterService(Service service) {
  {
    std::lock_guard lock(runLock_);
    if (!starting_ && !running_) {
      options_.Services.push_back(std::move(service));
      return;
    }
  }
  error("services must be registered before running the application. Service '%s' will not be registered.",
        getServiceName(service));
}

base::Error App::startServices(std::optional<PanicDetails>& panicked) {
  std::vector<Service> services;
  {
    std::lock_guard lock(runLock_);
    services.swap(options_.Services);
  }
  for (Service& service : services) {
    base::Error err;
    try {
      err = startupService(service);
    } catch (...) {
      // A panic of the start: it fails like a refusal. Its details are taken here, where the stack of the
      // throw is still known, and reported once the started services are down.
      panicked = base::NewPanicDetails(std::current_exception());
      err = panicked->Error;
    }
    if (err) return base::Errorf("error starting service '%s': %w", getServiceName(service), err);
    std::lock_guard lock(runLock_);
    options_.Services.push_back(std::move(service));
  }
  return nullptr;
}

base::Error App::startupService(const Service& service) {
  if (base::Error err = bindings_->Add(service)) return base::Errorf("cannot bind service methods: %w", err);
  const std::shared_ptr<ServiceInstance>& instance = service.Instance();
  if (!service.Options().Route.empty()) {
    base::http::HandlerPtr handler = instance->HTTPHandler();
    if (!handler) handler = serviceUnavailableHandler(getServiceName(service));
    attachServiceRoute(service.Options().Route, std::move(handler));
  }
  if (!instance->HasServiceStartup()) return nullptr;
  debug("Starting up service:", "name", getServiceName(service));
  return instance->ServiceStartup(ctx_, service.Options());
}

void App::shutdownServices() {
  std::lock_guard shutdownGuard(serviceShutdownLock_);
  cancel_();
  for (;;) {
    Service service;
    {
      std::lock_guard lock(runLock_);
      if (options_.Services.empty()) return;
      // Removed before its shutdown runs, so a second pass never shuts it down again.
      service = std::move(options_.Services.back());
      options_.Services.pop_back();
    }
    if (!service.Instance()->HasServiceShutdown()) continue;
    const std::string name = getServiceName(service);
    debug("Shutting down service:", "name", name);
    if (base::Error err = service.Instance()->ServiceShutdown()) {
      error("error shutting down service '%s': %w", name, err);
    }
  }
}

void App::shutdownServicesOnReturn() {
  // A quit from a service's shutdown now must not start clean-up, which would shut them down again.
  shutdownRunning_ = true;
  base::Defer finished([this] { shutdownRunning_ = false; });
  cancel_();
  // Run's return is where a panic in a service's shutdown would otherwise end in std::terminate.
  try {
    shutdownServices();
  } catch (...) {
    handlePanic(std::current_exception());
  }
  cancel_();
}

void App::attachServiceRoute(const std::string& route, base::http::HandlerPtr handler) {
  assets_->AttachServiceHandler(route, std::move(handler));
}

}  // namespace tolvy::application
