// A small application that tests start as real processes. It reports what happens to it, one line each, in
// the file named by TOLVY_TEST_OUT:
//   ready                      the application runs
//   second-instance <json>     a later launch was handed over
//   panic-handled <message>    a panic reached the PanicHandler option
//   shutdown / post-shutdown   clean-up ran
// SIGUSR1 asks it to quit. Settings come from the environment, so that the command line stays the test's:
//   TOLVY_TEST_UNIQUE_ID       turns on single instance with this ID
//   TOLVY_TEST_KEY             64 hex digits: the hand-over key
//   TOLVY_TEST_EXIT_CODE       the second instance's exit status
//   TOLVY_TEST_ADDITIONAL      "key=value" sent along by a second instance
//   TOLVY_TEST_PANIC_ARG       a hand-over whose arguments hold this text makes the callback panic
//   TOLVY_TEST_MODE=autostart  run the start-at-login command in argv[1] instead (enable [id [args...]],
//                              disable, status) and print its result on standard output
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "tolvy/application/app/app.hpp"
#include "tolvy/application/app/main_thread.hpp"
#include "tolvy/application/desktop/autostart_manager.hpp"
#include "tolvy/application/desktop/single_instance.hpp"
#include "tolvy/base/json.hpp"
#include "tolvy/internal/signal/signal.hpp"

namespace app = tolvy::application;

namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

void report(const std::string& line) {
  const std::string path = env("TOLVY_TEST_OUT");
  if (path.empty()) return;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string text = line + "\n";
  (void)::write(fd, text.data(), text.size());
  ::close(fd);
}

// Reports from the main loop, which runs once the application listens for second instances.
class readyReporter final : public app::runnable {
 public:
  void Run() override {
    app::InvokeAsync([] { report("ready"); });
  }
};

int autostart(app::App* a, int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  tolvy::base::Error err;
  if (command == "enable") {
    app::AutostartOptions options;
    if (argc > 2) options.Identifier = argv[2];
    for (int i = 3; i < argc; ++i) options.Arguments.push_back(argv[i]);
    err = a->Autostart.EnableWithOptions(options);
  } else if (command == "disable") {
    err = a->Autostart.Disable();
  } else if (command == "status") {
    auto [status, statusErr] = a->Autostart.Status();
    err = statusErr;
    if (!err) {
      nlohmann::json j{{"enabled", status.Enabled}, {"path", status.Path}, {"strategy", status.Strategy}};
      std::printf("%s\n", tolvy::base::json::Write(j).c_str());
    }
  } else {
    std::fprintf(stderr, "unknown command %s\n", command.c_str());
    return 64;
  }
  if (err) {
    std::printf("error: %s\n", err.Message().c_str());
    return 1;
  }
  if (command != "status") std::printf("ok\n");
  return 0;
}

}  // namespace

int quitPipe[2] = {-1, -1};

int main(int argc, char** argv) {
  // SIGUSR1 asks for a quit. Libraries start threads of their own before main (the page engine's heap
  // does), so the signal cannot be kept for one thread by blocking it: its handler writes to a pipe that
  // a thread of ours reads.
  if (::pipe2(quitPipe, O_CLOEXEC) != 0) return 1;
  struct sigaction onQuit {};
  onQuit.sa_handler = [](int) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(quitPipe[1], &byte, 1);
  };
  sigemptyset(&onQuit.sa_mask);
  onQuit.sa_flags = SA_RESTART;
  ::sigaction(SIGUSR1, &onQuit, nullptr);

  app::Options options{
      .Name = env("TOLVY_TEST_NAME").empty() ? "Tolvy Test App" : env("TOLVY_TEST_NAME"),
      .Logger = tolvy::base::slog::DiscardLogger(),
      .PanicHandler = [](const tolvy::base::PanicDetails& details) { report("panic-handled " + details.Error.Message()); },
      .OnShutdown = [] { report("shutdown"); },
      .PostShutdown = [] { report("post-shutdown"); },
      .ErrorHandler = [](const tolvy::base::Error& err) { std::fprintf(stderr, "%s\n", err.Message().c_str()); },
  };
  if (env("TOLVY_TEST_MODE") == "autostart") return autostart(app::New(std::move(options)), argc, argv);

  if (const std::string id = env("TOLVY_TEST_UNIQUE_ID"); !id.empty() || std::getenv("TOLVY_TEST_UNIQUE_ID")) {
    auto single = std::make_shared<app::SingleInstanceOptions>();
    single->UniqueID = id;
    single->ExitCode = std::atoi(env("TOLVY_TEST_EXIT_CODE").c_str());
    const std::string key = env("TOLVY_TEST_KEY");
    for (size_t i = 0; i + 1 < key.size() && i / 2 < single->EncryptionKey.size(); i += 2) {
      single->EncryptionKey[i / 2] = static_cast<uint8_t>(std::stoi(key.substr(i, 2), nullptr, 16));
    }
    if (const std::string extra = env("TOLVY_TEST_ADDITIONAL"); extra.find('=') != std::string::npos) {
      single->AdditionalData[extra.substr(0, extra.find('='))] = extra.substr(extra.find('=') + 1);
    }
    const std::string panicArg = env("TOLVY_TEST_PANIC_ARG");
    single->OnSecondInstanceLaunch = [panicArg](const app::SecondInstanceData& data) {
      for (const std::string& arg : data.Args) {
        if (!panicArg.empty() && arg == panicArg) throw std::runtime_error("callback panicked");
      }
      report("second-instance " + app::encodeSecondInstanceData(data));
    };
    options.SingleInstance = std::move(single);
  }

  app::App* a = app::New(std::move(options));
  std::thread([a] {
    unsigned char byte = 0;
    (void)tolvy::internal::signal::ReadSignalByte(quitPipe[0], byte);
    a->Quit();
  }).detach();
  a->runOrDeferToAppRun(std::make_shared<readyReporter>());
  if (tolvy::base::Error err = a->Run()) {
    std::fprintf(stderr, "run: %s\n", err.Message().c_str());
    return 1;
  }
  return 0;
}
