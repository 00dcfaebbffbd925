// The example application: a greeting service and its page, served without a window.
#include <unistd.h>

#include "examples/server/example.hpp"
#include "tolvy/base/exit.hpp"
#include "tolvy/base/slog/line.hpp"
#include "tolvy/base/slog/text_handler.hpp"
#include "tolvy/base/slog/writer.hpp"

int main() {
  using namespace tolvy;
  auto logger = std::make_shared<base::slog::Logger>(base::slog::NewTextHandler(
      base::slog::StdoutWriter(), {.Level = base::slog::Level::Info}));

  application::App* app = application::New(example::Options(logger));
  example::Start(app);

  if (base::Error err = app->Run()) {
    base::slog::PrintLine(err.Message());
    base::Exit(1);
  }
  base::Exit(0);
}
