/*
 * Turns a caught exception into an error, then either passes it to the application's panic handler
 * or prints a boxed fatal report and exits with status 1.
 */
#include "tolvy/application/panic.hpp"

#include <cstdio>

#include "tolvy/application/app.hpp"
#include "tolvy/base/exit.hpp"

namespace tolvy::application {
namespace {

base::Error panicError(std::exception_ptr panic) {
  try {
    // Rethrowing is how an exception_ptr is inspected: a std::exception keeps its what() text, and
    // any other thrown value becomes "unknown panic".
    std::rethrow_exception(panic);
  } catch (const std::exception& e) {
    return base::NewError(e.what());
  } catch (...) {
    return base::NewError("unknown panic");
  }
}

}  // namespace

std::string FatalError::Message() const {
  // Each banner line is 72 characters: "{0:*<32}" pads the empty argument to 32 stars, so 32 + 7
  // for " FATAL " + 33 = 72, and 28 + 15 + 29 = 72.
  return fmt::format("\n\n{0:*<32} FATAL {0:*<33}\n"
                     "*      There has been a catastrophic failure in your application.      *\n"
                     "{0:*<28} Error Details {0:*<29}\n"
                     "{1}\n"
                     "{0:*<72}\n",
                     "", err_.Message());
}

void fatalError(base::Error err) {
  base::Error fatal = base::MakeError<FatalError>(std::move(err), true);
  // Before any application exists the report goes to standard output; afterwards to the error path.
  std::FILE* out = globalApplication() ? stderr : stdout;
  std::fputs(fatal.Message().c_str(), out);
  std::fputs("\n", out);
  base::Exit(1);
}

base::Error handlePanic(std::exception_ptr panic, int) {
  base::Error err = panicError(panic);
  App* app = globalApplication();
  if (app != nullptr) {
    Options opts = app->Config();
    // A set handler receives the error stamped with the current time, and the error is returned;
    // otherwise fatalError ends the process.
    if (opts.PanicHandler) {
      opts.PanicHandler(PanicDetails{"", err, std::chrono::system_clock::now(), ""});
      return err;
    }
  }
  fatalError(base::Errorf("panic error: %w\n%s", err, ""));
}

}  // namespace tolvy::application
