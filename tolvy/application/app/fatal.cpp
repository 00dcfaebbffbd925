#include "tolvy/application/app/fatal.hpp"

#include <cstdio>

#include "tolvy/application/app/app.hpp"
#include "tolvy/base/exit.hpp"

namespace tolvy::application {

void fatalError(base::Error err) {
  base::Error fatal = base::NewFatalError(std::move(err), true);
  if (App* app = globalApplication()) {
    app->handleError(fatal);
  } else {
    std::fputs((fatal.Message() + "\n").c_str(), stdout);
  }
  base::Exit(1);
}

base::Error handlePanic(const std::exception_ptr& panic, size_t skipEnd) {
  if (!panic) return nullptr;
  // Without the stack of the throw, the trace starts at the catch that called this.
  PanicDetails details = base::NewPanicDetails(panic, 1, skipEnd);
  base::Error err = details.Error;
  processPanic(details);
  return err;
}

void processPanic(const PanicDetails& details) {
  App* app = globalApplication();
  if (app == nullptr) {
    // A panic before any application exists takes the package-level fatal path.
    Fatal("panic error: %w\n%s", details.Error, details.StackTrace);
  }
  if (const auto& handler = app->panicHandler()) {
    handler(details);
    return;
  }
  app->fatal("panic error: %w\n%s", details.Error, details.StackTrace);
}

}  // namespace tolvy::application
