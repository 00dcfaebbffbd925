/*
 * Supplies the default standard-error logger and the App's routing of warnings and errors. A
 * handler set in the options receives each message; otherwise the Logger, if there is one, writes
 * it. A fatal error is wrapped and reported the same way, and then the process exits.
 */
#include "tolvy/application/app/logging.hpp"

#include <unistd.h>

#include "tolvy/application/app/app.hpp"
#include "tolvy/application/app/fatal.hpp"
#include "tolvy/base/exit.hpp"
#include "tolvy/base/slog/writer.hpp"
#include "tolvy/internal/tint/tint.hpp"

namespace tolvy::application {

std::shared_ptr<base::slog::Logger> DefaultLogger(base::slog::Leveler level) {
  // Colour is turned off when standard error is not a terminal, so redirected output carries no
  // escape codes.
  auto handler = internal::tint::NewHandler(base::slog::StderrWriter(), {
                                                                           .Level = level,
                                                                           .TimeFormat = "3:04PM",
                                                                           .NoColor = !base::slog::IsTerminal(STDERR_FILENO),
                                                                       });
  return std::make_shared<base::slog::Logger>(std::move(handler));
}

base::slog::AsyncWriter& App::asyncLog() {
  // One ordered writer for the process's info and debug records; Exit drains it.
  static auto* writer = new base::slog::AsyncWriter([](std::exception_ptr p) { handlePanic(p); });
  return *writer;
}

void App::handleWarning(const std::string& text) {
  if (options_.WarningHandler) {
    options_.WarningHandler(text);
    return;
  }
  if (Logger) Logger->Warn(text);
}

void App::handleError(const base::Error& err) {
  if (options_.ErrorHandler) {
    options_.ErrorHandler(err);
    return;
  }
  if (Logger) Logger->Error(err.Message());
}

void App::handleFatalError(const base::Error& err) {
  handleError(base::NewFatalError(err, false));
  // The exit comes after the handler returns, so the error is reported before the process ends.
  base::Exit(1);
}

}  // namespace tolvy::application
