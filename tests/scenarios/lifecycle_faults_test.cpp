// The life cycle where it goes wrong: quits asked for while clean-up runs, starts that fail or throw, and
// the stacks that recovered panics report.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tolvy/application/app/app.hpp"
#include "tolvy/toolkit/application.hpp"
#include "tolvy/toolkit/driver/driver.hpp"

namespace {

namespace base = tolvy::base;
using tolvy::application::globalApplication;

// Services, shutdown tasks, workers and the main thread all write to the journal, so every read
// and write of it takes this lock.
std::mutex journalLock;
std::vector<std::string> journal;

// Entries keep the order in which the calls happened; each case's expected text checks that order.
void record(std::string entry) {
  std::lock_guard lock(journalLock);
  journal.push_back(std::move(entry));
}

// "a; b; c;"
std::string journalLine() {
  // Each entry is followed by "; " and the last space is dropped, so entries "a" and "b" give "a;
  // b;", and an empty journal gives "".
  std::lock_guard lock(journalLock);
  std::string line;
  for (const auto& entry : journal) line += entry + "; ";
  if (!line.empty()) line.pop_back();
  return line;
}

// Never does nothing; Here calls Quit on the calling thread; FromAWorkerItWaitsFor calls Quit on a
// new thread and joins it before going on.
enum class Quits { Never, Here, FromAWorkerItWaitsFor };

// Quits the application the way a shutdown step might: on its own thread (the main thread during clean-up),
// or through a worker that it waits for, as a step that stops its own threads does.
void quitFrom(Quits how) {
  if (how == Quits::Never) return;
  if (how == Quits::Here) {
    globalApplication()->Quit();
  } else {
    std::thread([] { globalApplication()->Quit(); }).join();
  }
  // This is recorded only once Quit has returned to its caller, so its place in the journal shows
  // which clean-up steps ran before that return.
  record("quit returned");
}

// noinline keeps this function as a frame of its own, so the stack that the panic reports can
// begin with its name.
[[gnu::noinline]] void throwsWhileStarting() { throw std::runtime_error("database gone"); }

class Lifecycle {
 public:
  enum class Start { Succeeds, Fails, Throws };

  explicit Lifecycle(std::string name, Start start = Start::Succeeds, Quits quits = Quits::Never)
      : name_(std::move(name)), start_(start), quits_(quits) {}
  std::string ServiceName() const { return name_; }
  base::Error ServiceStartup(const base::Context&, const tolvy::application::ServiceOptions&) {
    record("start " + name_);
    if (start_ == Start::Throws) throwsWhileStarting();
    // Throws never gets here, because throwsWhileStarting throws first; Fails returns "refused",
    // which Run reports as "error starting service '<name>': refused".
    return start_ == Start::Fails ? base::NewError("refused") : nullptr;
  }
  base::Error ServiceShutdown() {
    record("stop " + name_);
    // The quit comes after the record, so "stop X" always comes before its "quit returned".
    quitFrom(quits_);
    return nullptr;
  }

 private:
  std::string name_;
  Start start_;
  Quits quits_;
};
TOLVY_SERVICE(Lifecycle);

// A service whose worker asks to quit while the main thread is inside the termination request (a slow
// ShouldQuit, as a confirmation dialog is), and whose shutdown joins that worker: the worker's quit is
// answered by the clean-up, which completes.
class JoinsAQuittingWorker {
 public:
  // ShouldQuit sets this flag and the worker reads it, polling once a millisecond, so the worker's
  // Quit arrives while the main thread is inside ShouldQuit.
  static inline std::atomic<bool> insideShouldQuit{false};
  std::string ServiceName() const { return "joiner"; }
  base::Error ServiceStartup(const base::Context&, const tolvy::application::ServiceOptions&) {
    worker_ = std::thread([] {
      while (!insideShouldQuit) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      globalApplication()->Quit();
    });
    return nullptr;
  }
  base::Error ServiceShutdown() {
    // The join returns only after the worker's Quit has returned, so "joined its worker" in the
    // journal shows that the quit was released rather than left waiting.
    worker_.join();
    record("joined its worker");
    return nullptr;
  }

 private:
  std::thread worker_;
};
TOLVY_SERVICE(JoinsAQuittingWorker);

}  // namespace

namespace tolvy::application {
namespace {

using toolkit::Driver;
using Start = Lifecycle::Start;

Service lifecycle(std::string name, Start start = Start::Succeeds, Quits quits = Quits::Never) {
  return NewService(std::make_shared<Lifecycle>(std::move(name), start, quits));
}

// The check runs on the main thread, and its answer is returned to the calling worker.
bool loopRunning() {
  return Driver::OnMain([] { return toolkit::Application::Shared().IsRunning(); });
}

// A clean-up or run that hangs ends the process with status 4, which no case expects.
void endIfHung(const std::atomic<bool>& finished) {
  // The watchdog is detached and holds a reference to the flag, which is why every case keeps its
  // flag static; _Exit skips destructors and exit handlers, so the journal printed just before it
  // is the only trace of where the run stopped.
  std::thread([&finished] {
    if (!Driver::WaitFor([&] { return finished.load(); })) {
      std::fprintf(stderr, "hung after: %s\n", journalLine().c_str());
      std::_Exit(4);
    }
  }).detach();
}

// Each case sets which step quits (the shutdown option or service B's shutdown) and the journal
// order expected once clean-up has finished.
struct QuitCase {
  const char* name;
  Quits fromTask;
  Quits fromService;
  const char* order;
};

// Set before each death test forks; read by the child.
QuitCase quitCase;

TEST(QuitDuringCleanUpScenarioDeathTest, CleanUpRunsInFullAndTheProcessEndsOnceWithStatusZero) {
  // When the shutdown option quits, "quit returned" comes before "later task"; when B's shutdown
  // quits, it comes right after "stop B". In both, the services stop in the reverse of their start
  // order.
  const QuitCase cases[] = {
      {"shutdown task, on the main thread", Quits::Here, Quits::Never,
       "start A; start B; option; quit returned; later task; stop B; stop A; post;"},
      {"shutdown task, through a worker", Quits::FromAWorkerItWaitsFor, Quits::Never,
       "start A; start B; option; quit returned; later task; stop B; stop A; post;"},
      {"service shutdown, on the main thread", Quits::Never, Quits::Here,
       "start A; start B; option; later task; stop B; quit returned; stop A; post;"},
      {"service shutdown, through a worker", Quits::Never, Quits::FromAWorkerItWaitsFor,
       "start A; start B; option; later task; stop B; quit returned; stop A; post;"},
  };
  for (const QuitCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The OnShutdown and PostShutdown lambdas capture nothing, so the child process reads the case
    // from this global.
    quitCase = c;
    // Status 0 shows that the process ended through the clean-up; if Run returned instead,
    // _Exit(3) would end it with status 3.
    EXPECT_EXIT(
        {
          static std::atomic<bool> finished{false};
          App* app = New({
              .Services = {lifecycle("A"), lifecycle("B", Start::Succeeds, quitCase.fromService)},
              .OnShutdown =
                  [] {
                    record("option");
                    quitFrom(quitCase.fromTask);
                  },
              .PostShutdown =
                  [] {
                    record("post");
                    std::fprintf(stderr, "clean-up: %s\n", journalLine().c_str());
                    finished = true;
                  },
          });
          app->OnShutdown([] { record("later task"); });
          endIfHung(finished);
          std::thread([app] {
            // The quit is sent only once the loop is running, so the clean-up it starts is the one
            // the case observes.
            if (loopRunning()) app->Quit();
          }).detach();
          app->Run();
          std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), std::string("clean-up: ") + c.order + "\n");
  }
}

// C refuses to start, so D never starts, and B and A stop in reverse order. Each quit made during
// that unwind returns, then Run returns the start error, and the process ends only through the
// test's own _Exit(1).
TEST(FailedStartScenarioDeathTest, AQuitFromAShutdownWhileRunUnwindsNeitherHangsNorEndsTheProcess) {
  EXPECT_EXIT(
      {
        static std::atomic<bool> finished{false};
        App* app = New({.Services = {lifecycle("A", Start::Succeeds, Quits::Here),
                                     lifecycle("B", Start::Succeeds, Quits::FromAWorkerItWaitsFor),
                                     lifecycle("C", Start::Fails), lifecycle("D")}});
        endIfHung(finished);
        const base::Error err = app->Run();
        finished = true;
        std::fprintf(stderr, "run: %s | %s\n", err ? err.Message().c_str() : "no error", journalLine().c_str());
        // As a program does when its run fails.
        std::_Exit(1);
      },
      ::testing::ExitedWithCode(1),
      "run: error starting service 'C': refused \\| start A; start B; start C; stop B; quit returned; stop A; "
      "quit returned;\n");
}

TEST(QuitWaitingAtCleanUpScenarioDeathTest, AQuitWaitingWhenCleanUpStartsIsReleased) {
  EXPECT_EXIT(
      {
        static std::atomic<bool> finished{false};
        App* app = New({
            .Services = {NewService(std::make_shared<JoinsAQuittingWorker>())},
            .PostShutdown =
                [] {
                  record("post");
                  std::fprintf(stderr, "clean-up: %s\n", journalLine().c_str());
                  finished = true;
                },
            .ShouldQuit =
                [] {
                  JoinsAQuittingWorker::insideShouldQuit = true;
                  // Sleeping keeps the main thread inside the termination request long enough for
                  // the worker's Quit to arrive there.
                  std::this_thread::sleep_for(std::chrono::milliseconds(300));
                  return true;
                },
        });
        endIfHung(finished);
        std::thread([app] {
          if (loopRunning()) app->Quit();
        }).detach();
        app->Run();
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(0), "clean-up: joined its worker; post;\n");
}

// After a failed run no loop will answer a quit: from a worker it returns; from the main thread it runs
// the clean-up and ends the process with status 0.
TEST(FailedStartScenarioDeathTest, AQuitAfterAFailedRunNeverWaitsForTheGoneLoop) {
  // From a worker, a Quit after a failed run returns, so the child reaches its own _Exit(5).
  EXPECT_EXIT(
      {
        static std::atomic<bool> finished{false};
        App* app = New({.Services = {lifecycle("A", Start::Fails)}});
        endIfHung(finished);
        const base::Error err = app->Run();
        std::thread([app] { app->Quit(); }).join();
        finished = true;
        std::fprintf(stderr, "run: %s | %s | worker quit returned\n", err ? err.Message().c_str() : "no error",
                     journalLine().c_str());
        std::_Exit(5);
      },
      ::testing::ExitedWithCode(5), "run: error starting service 'A': refused \\| start A; \\| worker quit returned\n");
  // On the main thread, the same Quit runs PostShutdown and ends the process with status 0 before
  // _Exit(3) is reached.
  EXPECT_EXIT(
      {
        App* app = New({.Services = {lifecycle("A", Start::Fails)},
                        .PostShutdown = [] { std::fprintf(stderr, "post shutdown ran\n"); }});
        (void)app->Run();
        app->Quit();
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(0), "post shutdown ran");
}

TEST(FailedStartScenario, AThrowingStartShutsTheStartedServicesDownAndReachesThePanicHandler) {
  std::vector<PanicDetails> panics;
  App* app = New({
      .Services = {lifecycle("A"), lifecycle("B"), lifecycle("C", Start::Throws), lifecycle("D")},
      .PanicHandler =
          [&](const PanicDetails& d) {
            record("panic " + d.Error.Message());
            panics.push_back(d);
          },
  });
  const base::Error err = app->Run();
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "error starting service 'C': database gone");
  // The panic is recorded only after A and B have stopped, and D never starts.
  EXPECT_EQ(journalLine(), "start A; start B; start C; stop B; stop A; panic database gone;");
  ASSERT_EQ(panics.size(), 1u);
  // rfind with position 0 returns 0 only when the trace begins with the throwing function.
  EXPECT_EQ(panics[0].StackTrace.rfind("(anonymous namespace)::throwsWhileStarting()\n", 0), 0u)
      << panics[0].StackTrace;
  // The failed run leaves the context done, and any later Run is refused.
  EXPECT_TRUE(app->Context().Done());
  EXPECT_EQ(app->Run().Message(), "application is running or a previous run has failed");
}

TEST(FailedStartScenarioDeathTest, WithoutAPanicHandlerAThrowingStartIsFatalAfterTheShutdown) {
  EXPECT_EXIT(
      {
        New({
            .Services = {lifecycle("A"), lifecycle("B", Start::Throws), lifecycle("C")},
            .ErrorHandler =
                [](const base::Error& err) {
                  // The journal is printed here before the fatal report, so the expected text
                  // checks that A was stopped before the panic ended the process with status 1.
                  std::fprintf(stderr, "%s\n%s\n", journalLine().c_str(), err.Message().c_str());
                },
        })->Run();
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(1),
      "start A; start B; stop A;\n(.|\n)*FATAL(.|\n)*panic error: database gone\n"
      "\\(anonymous namespace\\)::throwsWhileStarting\\(\\)\n");
}

[[gnu::noinline]] void failsInsideAListener() { throw std::runtime_error("listener failed"); }
// A value that is not an exception is reported as "thrown value of type int".
[[gnu::noinline]] void throwsAnInt() { throw 42; }

TEST(PanicStackScenario, APanicInAListenerStartsAtTheFunctionThatThrew) {
  std::mutex mu;
  std::vector<PanicDetails> panics;
  // Listeners can report on another thread while the test thread polls count(), so both sides take
  // mu.
  App* app = New({.PanicHandler = [&](const PanicDetails& d) {
    std::lock_guard lock(mu);
    panics.push_back(d);
  }});
  app->Event.On("fails", [](const auto&) { failsInsideAListener(); });
  app->Event.On("throws an int", [](const auto&) { throwsAnInt(); });
  const auto count = [&] {
    std::lock_guard lock(mu);
    return panics.size();
  };
  app->Event.Emit("fails");
  ASSERT_TRUE(Driver::WaitFor([&] { return count() == 1; }));
  app->Event.Emit("throws an int");
  ASSERT_TRUE(Driver::WaitFor([&] { return count() == 2; }));

  std::lock_guard lock(mu);
  const struct {
    std::string error;
    std::string first;
  } want[] = {
      {"listener failed", "tolvy::application::(anonymous namespace)::failsInsideAListener()\n\tat "},
      {"thrown value of type int", "tolvy::application::(anonymous namespace)::throwsAnInt()\n\tat "},
  };
  // Each trace begins with the throwing function, followed by its "\n\tat " location line, and
  // names this file somewhere in the trace.
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(panics[i].Error.Message(), want[i].error);
    EXPECT_EQ(panics[i].StackTrace.rfind(want[i].first, 0), 0u) << panics[i].StackTrace;
    EXPECT_NE(panics[i].StackTrace.find("lifecycle_faults_test.cpp:"), std::string::npos);
  }
}

}  // namespace
}  // namespace tolvy::application
