/*
 * Builds the server example's options and start-up. The options pair a greeting service wrapped
 * for binding with a file server over the embedded front end. Start prints a banner, then
 * registers a listener that prints each "broadcast" event and launches a background task that
 * emits "server-tick". Start registers on app->Event, so it needs an app already made by New. The
 * window example reuses PrintBroadcasts and StartServerTick.
 */
#include "examples/server/example.hpp"

#include <chrono>
#include <thread>

#include "examples/server/greet_service.hpp"
#include "tolvy/base/go.hpp"
#include "tolvy/base/slog/line.hpp"
#include "tolvy/base/slog/timeformat.hpp"
#include "tolvy/embedded/example_frontend.hpp"
#include "tolvy/internal/assetserver/fileserver.hpp"

namespace example {

using tolvy::base::slog::PrintLine;
using tolvy::base::slog::PrintLinef;

tolvy::application::Service GreetService() {
  return tolvy::application::NewService(std::make_shared<::GreetService>());
}

tolvy::base::http::HandlerPtr Frontend() {
  // Function-local static: the embedded file system is built once, on the first call, and every
  // handler Frontend returns serves from that same object.
  static const tolvy::base::EmbedFS frontend = tolvy::embedded::example_frontend();
  return tolvy::internal::assetserver::NewAssetFileServer(frontend);
}

tolvy::application::Options Options(std::shared_ptr<tolvy::base::slog::Logger> logger) {
  return {
      .Name = "Server Mode Example",
      .Description = "A Tolvy application running in server mode",
      .Services = {GreetService()},
      .Logger = std::move(logger),
      .Assets = {.Handler = Frontend()},
      .Server = {.Host = "localhost", .Port = kServerPort},
  };
}

void Start(tolvy::application::App* app) {
  PrintLine("Starting Tolvy application in server mode...");
  PrintLinef("Server mode would serve at http://localhost:%d", kServerPort);
  PrintLinef("Health check would be at http://localhost:%d/health", kServerPort);
  PrintLine("Press Ctrl+C to stop");
  PrintBroadcasts(app);
  StartServerTick(app);
}

void PrintBroadcasts(tolvy::application::App* app) {
  app->Event.On("broadcast", [](const std::shared_ptr<const tolvy::application::CustomEvent>& event) {
    PrintLinef("Received broadcast from %s: %v\n", event->Sender, event->Data);
  });
}

void StartServerTick(tolvy::application::App* app) {
  tolvy::base::Go([app] {
    // The first tick comes 7 s after start, 2 s plus one 5 s period. Each later deadline is the
    // previous one plus 5 s rather than now plus 5 s, so the time spent emitting does not push
    // later ticks back.
    auto next = std::chrono::steady_clock::now() + std::chrono::seconds(2) + std::chrono::seconds(5);
    // The loop has no exit, so the task keeps emitting for the life of the process.
    for (;;) {
      std::this_thread::sleep_until(next);
      next += std::chrono::seconds(5);
      auto now = std::chrono::system_clock::now();
      app->Event.Emit("server-tick", tolvy::base::slog::FormatTime(now, "2006-01-02T15:04:05Z07:00"));
      PrintLine("Emitted server-tick event");
    }
  });
}

}  // namespace example
