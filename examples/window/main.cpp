// The window example: the example's page in a window on the user's display.
#include "examples/window/example.hpp"
#include "tolvy/base/exit.hpp"
#include "tolvy/base/slog/line.hpp"
#include "tolvy/base/slog/text_handler.hpp"
#include "tolvy/base/slog/writer.hpp"

int main() {
  using namespace tolvy;
  auto logger = std::make_shared<base::slog::Logger>(base::slog::NewTextHandler(
      base::slog::StdoutWriter(), {.Level = base::slog::Level::Info}));

  application::App* app = application::New(example::window::Options(logger));
  example::window::Start(app);

  if (base::Error err = app->Run()) {
    base::slog::PrintLine(err.Message());
    base::Exit(1);
  }
  base::Exit(0);
}
