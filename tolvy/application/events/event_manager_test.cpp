// The application's event manager: custom events through App::Event with carriers to pages, and the
// delivery of application events. Each test runs in a process of its own with its own application.
#include "tolvy/application/events/event_manager.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "tolvy/application/app/app.hpp"
#include "tolvy/application/events/event_data_registry.hpp"
#include "tolvy/base/go.hpp"
#include "tolvy/toolkit/driver/driver.hpp"

namespace tolvy::application {
namespace {

using namespace std::chrono_literals;
using toolkit::Driver;

// WaitTasksIdle returning false within this bound fails the ASSERT, so a hang shows as a failure
// instead of blocking the run.
constexpr auto kDeadline = 10s;

// A carrier that records the JSON of what it was handed, and the thread it ran on.
class RecordingCarrier final : public TolvyEventListener {
 public:
  // Recording happens under mu_, so deliveries from several tasks append without racing.
  void DispatchTolvyEvent(const std::shared_ptr<const CustomEvent>& event) override {
    std::lock_guard lock(mu_);
    events_.push_back(event->ToJSON());
    threads_.push_back(std::this_thread::get_id());
    // The event is cancelled only after it was recorded, so this carrier still logs it;
    // CarriersRunInOrderUntilOneCancels expects carriers appended after it not to get it.
    if (cancel_ && event->Name == cancel_) event->Cancel();
  }
  // Returns a copy taken under the lock, so callers can inspect it while deliveries continue.
  std::vector<std::string> Events() const {
    std::lock_guard lock(mu_);
    return events_;
  }
  std::vector<std::thread::id> Threads() const {
    std::lock_guard lock(mu_);
    return threads_;
  }
  // Cancels events of this name after recording them.
  void CancelName(const char* name) { cancel_ = name; }

 private:
  // mutable so the const accessors can lock.
  mutable std::mutex mu_;
  std::vector<std::string> events_;
  std::vector<std::thread::id> threads_;
  // Null cancels nothing. The pointer is kept as given, so the name must outlive the carrier, as
  // the string literals passed here do.
  const char* cancel_ = nullptr;
};

// The callback captures calls by reference, so each test waits for idle tasks before its counter
// goes out of scope.
CustomEventListener counting(std::atomic<int>& calls) {
  return [&calls](const std::shared_ptr<const CustomEvent>&) { ++calls; };
}

TEST(EventManagerTest, EmitGivesNullForNoValueTheValueForOneAndAListForSeveral) {
  App* app = New({});
  auto carrier = std::make_shared<RecordingCarrier>();
  app->appendTolvyEventListener(carrier);
  std::mutex mu;
  std::vector<std::string> heard;
  app->Event.On("data", [&](const std::shared_ptr<const CustomEvent>& e) {
    std::lock_guard lock(mu);
    heard.push_back(e->ToJSON());
  });

  // false means delivered. Waiting for idle after each Emit keeps heard and the carrier's log in
  // the order of want.
  EXPECT_FALSE(app->Event.Emit("data"));
  ASSERT_TRUE(base::WaitTasksIdle(kDeadline));
  EXPECT_FALSE(app->Event.Emit("data", 42));
  ASSERT_TRUE(base::WaitTasksIdle(kDeadline));
  EXPECT_FALSE(app->Event.Emit("data", std::vector<int>{1, 2}));
  ASSERT_TRUE(base::WaitTasksIdle(kDeadline));
  EXPECT_FALSE(app->Event.Emit("data", 1, "two", true));
  ASSERT_TRUE(base::WaitTasksIdle(kDeadline));

  // No value gives null, one value gives that value (the vector becomes [1,2]), and several values
  // become a list: 1, "two", true gives [1,"two",true].
  const std::vector<std::string> want{
      R"({"name":"data","data":null})",
      R"({"name":"data","data":42})",
      R"({"name":"data","data":[1,2]})",
      R"({"name":"data","data":[1,"two",true]})",
  };
  EXPECT_EQ(heard, want);
  EXPECT_EQ(carrier->Events(), want);
  // Carriers are never called on the emitting thread.
  for (std::thread::id t : carrier->Threads()) EXPECT_NE(t, std::this_thread::get_id());
}

TEST(EventManagerTest, AHookThatCancelsStopsDeliveryAndEmitReportsIt) {
  App* app = New({});
  auto carrier = std::make_shared<RecordingCarrier>();
  app->appendTolvyEventListener(carrier);
  std::atomic<int> calls{0};
  app->Event.On("guarded", counting(calls));
  app->Event.On("open", counting(calls));
  app->customEventProcessor().RegisterHook("guarded", [](CustomEvent& e) { e.Cancel(); });

  // The hook cancels "guarded" before any listener or carrier sees it, and Emit returns true;
  // "open" reaches both, so calls ends at 1.
  EXPECT_TRUE(app->Event.Emit("guarded", 1));
  EXPECT_FALSE(app->Event.Emit("open", 2));
  // A null event is no emission and is not reported as cancelled.
  EXPECT_FALSE(app->Event.EmitEvent(nullptr));
  ASSERT_TRUE(base::WaitTasksIdle(kDeadline));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(carrier->Events(), (std::vector<std::string>{R"({"name":"open","data":2})"}));
}

TEST(EventManagerTest, InvalidDataGoesToTheErrorPathAndReachesNobody) {
  std::mutex mu;
  std::vector<std::string> errors;
  App* app = New({.ErrorHandler = [&](const base::Error& err) {
    std::lock_guard lock(mu);
    errors.push_back(err.Message());
  }});
  // The Void type accepts only an emission without data.
  registerEventDataType("quiet", voidType());
  auto carrier = std::make_shared<RecordingCarrier>();
  app->appendTolvyEventListener(carrier);
  std::atomic<int> calls{0};
  app->Event.On("quiet", counting(calls));

  // A string for a Void event goes to the ErrorHandler with the message below and Emit returns
  // true; the emission without data passes, so the listener and carrier each get exactly one.
  EXPECT_TRUE(app->Event.Emit("quiet", "noise"));
  EXPECT_FALSE(app->Event.Emit("quiet"));
  ASSERT_TRUE(base::WaitTasksIdle(kDeadline));
  EXPECT_EQ(errors, (std::vector<std::string>{
                        "data of type string for event 'quiet' does not match registered data type Void"}));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(carrier->Events().size(), 1u);
}

TEST(EventManagerTest, AListenerForTwoCallsIsCalledTwiceAndThenRemoved) {
  App* app = New({});
  std::atomic<int> twice{0}, always{0};
  app->Event.OnMultiple("tick", counting(twice), 2);
  app->Event.On("tick", counting(always));
  for (int i = 0; i < 4; ++i) {
    app->Event.Emit("tick", i);
    ASSERT_TRUE(base::WaitTasksIdle(kDeadline));
    // Example: after emissions 0 and 1 the counted listener has 1 and then 2 calls; it is then
    // removed, so emissions 2 and 3 leave it at min(i + 1, 2) = 2.
    EXPECT_EQ(twice, std::min(i + 1, 2));
  }
  EXPECT_EQ(always, 4);
}

TEST(EventManagerTest, CarriersRunInOrderUntilOneCancels) {
  App* app = New({});
  auto first = std::make_shared<RecordingCarrier>();
  auto second = std::make_shared<RecordingCarrier>();
  // first cancels "stop" after recording it, so second never sees it while both get "go".
  first->CancelName("stop");
  app->appendTolvyEventListener(first);
  app->appendTolvyEventListener(second);

  // Emissions have no order among themselves: let the first finish before the second.
  app->Event.EmitEvent(std::make_shared<CustomEvent>("go", nullptr, "main"));
  ASSERT_TRUE(base::WaitTasksIdle(kDeadline));
  app->Event.Emit("stop");
  ASSERT_TRUE(base::WaitTasksIdle(kDeadline));
  // The event built with a sender carries it into its JSON; Emit gives none, so "stop" has no
  // sender field.
  EXPECT_EQ(first->Events(), (std::vector<std::string>{R"({"name":"go","data":null,"sender":"main"})",
                                                       R"({"name":"stop","data":null})"}));
  EXPECT_EQ(second->Events(), (std::vector<std::string>{R"({"name":"go","data":null,"sender":"main"})"}));
}

TEST(EventManagerTest, RemoversOffAndResetClearListenersButNotHooks) {
  App* app = New({});
  std::atomic<int> calls{0}, hooked{0};
  app->customEventProcessor().RegisterHook("a", [&](CustomEvent&) { ++hooked; });
  EventRemover remove = app->Event.On("a", counting(calls));
  app->Event.On("b", counting(calls));
  // A counter of -1 never runs out, so "c" keeps its listener until the Reset.
  app->Event.OnMultiple("c", counting(calls), -1);

  remove();
  app->Event.Emit("a");
  app->Event.Off("b");
  app->Event.Emit("b");
  app->Event.Emit("c");
  ASSERT_TRUE(base::WaitTasksIdle(kDeadline));
  // "a" lost its listener to its remover and "b" to Off, but the hook on "a" still ran once.
  EXPECT_EQ(calls, 1);  // only "c"

  app->Event.Reset();
  app->Event.Emit("a");
  app->Event.Emit("c");
  ASSERT_TRUE(base::WaitTasksIdle(kDeadline));
  EXPECT_EQ(calls, 1);
  // Reset removed the "c" listener, yet the hook on "a" ran again: hooked is 2.
  EXPECT_EQ(hooked, 2);
}

TEST(EventManagerConcurrencyTest, ResetAndOffWhileEventsAreInFlight) {
  App* app = New({});
  auto carrier = std::make_shared<RecordingCarrier>();
  app->appendTolvyEventListener(carrier);
  std::atomic<int> calls{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> emitters;
  // Even-numbered threads emit "x" and odd ones "y", so both names are emitted while the loop
  // below changes their listeners.
  for (int t = 0; t < 4; ++t) {
    emitters.emplace_back([&, t] {
      while (!stop) app->Event.Emit(t % 2 == 0 ? "x" : "y", t);
    });
  }
  for (int i = 0; i < 200; ++i) {
    EventRemover r = app->Event.On("x", counting(calls));
    app->Event.OnMultiple("y", counting(calls), 2);
    // The loop exercises each removal path while emissions race: a remover every other round, Off
    // every fifth and Reset every eleventh.
    if (i % 2 == 0) r();
    if (i % 5 == 0) app->Event.Off("x");
    if (i % 11 == 0) app->Event.Reset();
  }
  stop = true;
  for (auto& t : emitters) t.join();
  app->Event.Reset();
  ASSERT_TRUE(base::WaitTasksIdle(kDeadline));

  // Calls made before this point by tasks from the racing phase are excluded; only emissions after
  // the final Reset are checked.
  const int before = calls;
  const size_t carriedBefore = carrier->Events().size();
  app->Event.Emit("x");
  app->Event.Emit("y");
  ASSERT_TRUE(base::WaitTasksIdle(kDeadline));
  EXPECT_EQ(calls, before);
  // Reset leaves the carriers: pages still get every event.
  EXPECT_EQ(carrier->Events().size(), carriedBefore + 2);
}

// Application events, delivered as the dispatch loop delivers them.
class ApplicationEventDeliveryTest : public ::testing::Test {
 protected:
  static constexpr auto kTheme = events::Mac::ApplicationDidChangeTheme;
  static constexpr auto kSleep = events::Mac::ApplicationWillSleep;
  static constexpr auto kWake = events::Mac::ApplicationDidWake;

  // Each test gets a fresh application, so hooks and listeners from one test never meet another's
  // deliveries.
  void SetUp() override { app = New({}); }
  // Waiting for idle after handing over the event means everything the delivery started has been
  // recorded when deliver returns.
  void deliver(events::ApplicationEventType type) {
    app->Event.handleApplicationEvent(std::make_shared<ApplicationEvent>(type));
    ASSERT_TRUE(base::WaitTasksIdle(kDeadline));
  }
  void record(std::string what) {
    std::lock_guard lock(mu);
    seen.push_back(std::move(what));
  }
  std::vector<std::string> take() {
    std::lock_guard lock(mu);
    // exchange empties seen, so each check sees only what happened since the last take.
    return std::exchange(seen, {});
  }

  App* app = nullptr;
  std::mutex mu;
  std::vector<std::string> seen;
};

TEST_F(ApplicationEventDeliveryTest, HooksRunInOrderBeforeTheListenersAndMayCancel) {
  app->Event.RegisterApplicationEventHook(kTheme, [&](ApplicationEvent& e) {
    record("hook 1");
    // Only an event whose context reports dark mode is cancelled, so the first delivery passes and
    // the second stops at this hook.
    if (e.Context().IsDarkMode()) e.Cancel();
  });
  app->Event.RegisterApplicationEventHook(kTheme, [&](ApplicationEvent&) { record("hook 2"); });
  app->Event.OnApplicationEvent(kTheme, [&](const std::shared_ptr<const ApplicationEvent>& e) {
    // The listener checks the Id the event was created with for this type.
    EXPECT_EQ(e->Id, 1073u);
    record("listener");
  });

  deliver(kTheme);
  EXPECT_EQ(take(), (std::vector<std::string>{"hook 1", "hook 2", "listener"}));
  app->Event.handleApplicationEvent(
      std::make_shared<ApplicationEvent>(kTheme, ApplicationEventContext(base::JSON{{"isDarkMode", true}})));
  ASSERT_TRUE(base::WaitTasksIdle(kDeadline));
  // With isDarkMode true, hook 1 cancels, so hook 2 and the listener never run.
  EXPECT_EQ(take(), (std::vector<std::string>{"hook 1"}));
}

TEST_F(ApplicationEventDeliveryTest, AnIdentifierThatNeverHadAListenerIsDroppedBeforeItsHooks) {
  app->Event.RegisterApplicationEventHook(kSleep, [&](ApplicationEvent&) { record("hook"); });
  deliver(kSleep);
  // With no listener ever registered for this type, the registered hook does not run either.
  EXPECT_TRUE(take().empty());

  // Once a listener was registered the hooks run, even after the listener is gone.
  EventRemover remove = app->Event.OnApplicationEvent(kSleep, [&](const auto&) { record("listener"); });
  deliver(kSleep);
  EXPECT_EQ(take(), (std::vector<std::string>{"hook", "listener"}));
  remove();
  // A second call of the same remover does nothing.
  remove();
  deliver(kSleep);
  // The listener is gone, but the hook still runs, as it did before any listener was removed.
  EXPECT_EQ(take(), (std::vector<std::string>{"hook"}));
}

TEST_F(ApplicationEventDeliveryTest, RemoversTakeTheirOwnRecordAndListenersRunConcurrently) {
  std::atomic<int> started{0}, metOther{0};
  auto meet = [&](const std::shared_ptr<const ApplicationEvent>&) {
    ++started;
    // Each call waits until two have started; if they ran one after another the first could not
    // see the second start, so metOther would stay below 2.
    if (Driver::WaitFor([&] { return started >= 2; })) ++metOther;
  };
  EventRemover first = app->Event.OnApplicationEvent(kWake, meet);
  app->Event.OnApplicationEvent(kWake, meet);
  app->Event.OnApplicationEvent(kWake, meet);
  EventRemover hook = app->Event.RegisterApplicationEventHook(kWake, [&](ApplicationEvent&) { record("hook"); });
  first();
  hook();
  deliver(kWake);
  // Two starts show the listener removed through first did not run, and the empty record shows the
  // removed hook did not either.
  EXPECT_EQ(started, 2);
  EXPECT_EQ(metOther, 2);
  EXPECT_TRUE(take().empty());
}

}  // namespace
}  // namespace tolvy::application
