// The event processor on its own: hooks, counted listeners, removers, carriers and the data registry.
#include "tolvy/application/events/event_processor.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "tolvy/application/events/event_data_registry.hpp"
#include "tolvy/base/go.hpp"
#include "tolvy/base/panic.hpp"
#include "tolvy/toolkit/driver.hpp"

namespace tolvy::application {
namespace {

using namespace std::chrono_literals;
using toolkit::Driver;

constexpr auto kDeadline = 10s;

std::shared_ptr<CustomEvent> event(std::string name, base::JSON data = nullptr) {
  return std::make_shared<CustomEvent>(std::move(name), std::move(data));
}

// Counts the calls of a listener.
CustomEventListener counting(std::atomic<int>& calls) {
  return [&calls](const std::shared_ptr<const CustomEvent>&) { ++calls; };
}

TEST(EventProcessorTest, HooksRunInOrderOnTheEmitterAndWhatTheyChangeReachesEveryone) {
  std::mutex mu;
  std::vector<std::string> seen;
  auto record = [&](std::string what) {
    std::lock_guard lock(mu);
    seen.push_back(std::move(what));
  };
  EventProcessor p([&](const std::shared_ptr<const CustomEvent>& e) { record("carrier " + e->Data.dump()); });
  const auto emitter = std::this_thread::get_id();
  p.RegisterHook("ev", [&](CustomEvent& e) {
    EXPECT_EQ(std::this_thread::get_id(), emitter);
    record("hook 1 " + e.Data.dump());
    e.Data = "changed";
  });
  p.RegisterHook("ev", [&](CustomEvent& e) { record("hook 2 " + e.Data.dump()); });
  p.On("ev", [&](const std::shared_ptr<const CustomEvent>& e) {
    EXPECT_NE(std::this_thread::get_id(), emitter);
    record("listener " + e->Data.dump());
  });

  EXPECT_FALSE(p.Emit(event("ev", 1)));
  {
    // Hooks have run by the time Emit returns.
    std::lock_guard lock(mu);
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0], "hook 1 1");
    EXPECT_EQ(seen[1], "hook 2 \"changed\"");
  }
  ASSERT_TRUE(base::WaitTasksIdle(kDeadline));
  std::sort(seen.begin() + 2, seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"hook 1 1", "hook 2 \"changed\"", "carrier \"changed\"",
                                            "listener \"changed\""}));
}

TEST(EventProcessorTest, AHookThatCancelsStopsLaterHooksListenersAndCarriers) {
  std::atomic<int> carried{0}, laterHooks{0}, listened{0};
  EventProcessor p([&](const std::shared_ptr<const CustomEvent>&) { ++carried; });
  p.RegisterHook("ev", [](CustomEvent& e) { e.Cancel(); });
  p.RegisterHook("ev", [&](CustomEvent&) { ++laterHooks; });
  p.On("ev", counting(listened));

  auto e = event("ev");
  EXPECT_FALSE(p.Emit(e));
  EXPECT_TRUE(e->IsCancelled());
  ASSERT_TRUE(base::WaitTasksIdle(kDeadline));
  EXPECT_EQ(laterHooks, 0);
  EXPECT_EQ(listened, 0);
  EXPECT_EQ(carried, 0);
  // A null event is no emission at all.
  EXPECT_FALSE(p.Emit(nullptr));
}

TEST(EventProcessorTest, CountedListenersAreCalledTheirCountAndThenLeave) {
  struct Case {
    const char* what;
    int counter;
    int calls;  // over five emissions
  };
  const Case cases[] = {{"three", 3, 3}, {"zero means once", 0, 1}, {"once", 1, 1}, {"negative never ends", -5, 5}};
  EventProcessor p(nullptr);
  std::vector<std::atomic<int>> calls(std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) p.OnMultiple("ev", counting(calls[i]), cases[i].counter);
  std::atomic<int> once{0};
  p.Once("ev", counting(once));
  for (int i = 0; i < 5; ++i) ASSERT_FALSE(p.Emit(event("ev")));
  ASSERT_TRUE(base::WaitTasksIdle(kDeadline));
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(calls[i], cases[i].calls) << cases[i].what;
  EXPECT_EQ(once, 1);
}

TEST(EventProcessorTest, RemoversTakeOnlyTheirOwnRegistrationAndOffLeavesHooks) {
  EventProcessor p(nullptr);
  std::atomic<int> calls{0}, hooked{0}, removedHook{0};
  CustomEventListener same = counting(calls);
  EventRemover first = p.On("ev", same);
  p.On("ev", same);  // an equal callback registered again is a second listener
  first();
  first();  // harmless
  EventRemover hookRemover = p.RegisterHook("ev", [&](CustomEvent&) { ++removedHook; });
  p.RegisterHook("ev", [&](CustomEvent&) { ++hooked; });
  hookRemover();
  ASSERT_FALSE(p.Emit(event("ev")));
  ASSERT_TRUE(base::WaitTasksIdle(kDeadline));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(hooked, 1);
  EXPECT_EQ(removedHook, 0);

  // After Off a remover from before does nothing, not even to a listener registered since.
  EventRemover stale = p.On("ev", counting(calls));
  p.Off("ev");
  p.On("ev", counting(calls));
  stale();
  p.Off("other");
  ASSERT_FALSE(p.Emit(event("ev")));
  ASSERT_TRUE(base::WaitTasksIdle(kDeadline));
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(hooked, 2);

  // OffAll clears every name; hooks still run.
  p.On("other", counting(calls));
  p.OffAll();
  ASSERT_FALSE(p.Emit(event("ev")));
  ASSERT_FALSE(p.Emit(event("other")));
  ASSERT_TRUE(base::WaitTasksIdle(kDeadline));
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(hooked, 3);
}

TEST(EventProcessorTest, EachListenerAndTheCarriersRunOnTasksOfTheirOwn) {
  // Three calls that each wait for the other two to have started: they only finish if all run at once.
  std::atomic<int> started{0}, metOthers{0};
  auto meet = [&] {
    ++started;
    if (Driver::WaitFor([&] { return started == 3; })) ++metOthers;
  };
  EventProcessor p([&](const std::shared_ptr<const CustomEvent>&) { meet(); });
  p.On("ev", [&](const std::shared_ptr<const CustomEvent>&) { meet(); });
  p.On("ev", [&](const std::shared_ptr<const CustomEvent>&) { meet(); });
  ASSERT_FALSE(p.Emit(event("ev")));
  ASSERT_TRUE(base::WaitTasksIdle(kDeadline));
  EXPECT_EQ(metOthers, 3);
}

TEST(EventProcessorTest, APanickingListenerIsRecoveredOnItsOwnTask) {
  std::atomic<int> recovered{0}, calls{0};
  base::SetPanicRecovery([&](std::exception_ptr p) {
    if (base::PanicValue(p).Message() == "listener failed") ++recovered;
  });
  EventProcessor p(nullptr);
  p.On("ev", [](const std::shared_ptr<const CustomEvent>&) { base::Panic("listener failed"); });
  p.On("ev", counting(calls));
  ASSERT_FALSE(p.Emit(event("ev")));
  ASSERT_TRUE(base::WaitTasksIdle(kDeadline));
  EXPECT_EQ(recovered, 1);
  EXPECT_EQ(calls, 1);
  base::SetPanicRecovery(nullptr);
}

TEST(EventDataRegistryTest, DeclaredTypesAreCheckedOnEmissionAndOnDecoding) {
  registerEventDataType("registry:text", std::make_shared<const eventDataType>(eventDataType{
                                             "string", [](const base::JSON& d) { return d.is_string(); }}));
  registerEventDataType("registry:void", voidType());

  std::atomic<int> hooked{0}, calls{0}, carried{0};
  EventProcessor p([&](const std::shared_ptr<const CustomEvent>&) { ++carried; });
  for (const char* name : {"registry:text", "registry:void"}) {
    p.RegisterHook(name, [&](CustomEvent&) { ++hooked; });
    p.On(name, counting(calls));
  }

  struct Emission {
    const char* name;
    base::JSON data;
    const char* error;  // empty: delivered
  };
  const Emission emissions[] = {
      {"registry:text", 1, "data of type number for event 'registry:text' does not match registered data type string"},
      {"registry:void", "x", "data of type string for event 'registry:void' does not match registered data type Void"},
      {"registry:text", "fine", ""},
      {"registry:void", nullptr, ""},
  };
  for (const auto& em : emissions) {
    auto e = event(em.name, em.data);
    base::Error err = p.Emit(e);
    EXPECT_EQ(err ? err.Message() : "", em.error);
    EXPECT_EQ(e->IsCancelled(), err != nullptr);
  }
  ASSERT_TRUE(base::WaitTasksIdle(kDeadline));
  // Only the two valid emissions got anywhere.
  EXPECT_EQ(hooked, 2);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(carried, 2);

  struct Decoding {
    const char* name;
    const char* text;
    const char* want;   // the decoded value as JSON, when no error
    const char* error;  // the error, when one is expected
  };
  const Decoding decodings[] = {
      {"registry:free", R"({"a":[1,2]})", R"({"a":[1,2]})", ""},
      {"registry:void", "null", "null", ""},
      {"registry:void", "[]", "", "non-null data for event 'registry:void' does not match registered data type Void"},
      {"registry:text", "\"ok\"", "\"ok\"", ""},
      {"registry:text", "12", "", "cannot decode number into data type string"},
  };
  for (const auto& d : decodings) {
    base::Result<base::JSON> got = decodeEventData(d.name, d.text);
    if (*d.error) {
      ASSERT_FALSE(got.Ok()) << d.text;
      EXPECT_EQ(got.Err().Message(), d.error);
    } else {
      ASSERT_TRUE(got.Ok()) << d.text << ": " << got.Err().Message();
      EXPECT_EQ(got->dump(), d.want);
    }
  }
  EXPECT_FALSE(decodeEventData("registry:free", "{bad").Ok());
}

// Under the tsan preset these show that counting, removal and clearing are safe while events fly.
TEST(EventProcessorConcurrencyTest, ConcurrentEmissionsNeverExceedAListenersCount) {
  EventProcessor p(nullptr);
  std::atomic<int> five{0}, once{0};
  p.OnMultiple("ev", counting(five), 5);
  p.Once("ev", counting(once));
  std::vector<std::thread> emitters;
  for (int t = 0; t < 8; ++t) {
    emitters.emplace_back([&] {
      for (int i = 0; i < 50; ++i) p.Emit(event("ev"));
    });
  }
  for (auto& t : emitters) t.join();
  ASSERT_TRUE(base::WaitTasksIdle(kDeadline));
  EXPECT_EQ(five, 5);
  EXPECT_EQ(once, 1);
}

TEST(EventProcessorConcurrencyTest, OffAndOffAllWhileEventsAreInFlight) {
  std::atomic<int> carried{0}, calls{0};
  EventProcessor p([&](const std::shared_ptr<const CustomEvent>&) { ++carried; });
  std::atomic<bool> stop{false};
  std::vector<std::thread> emitters;
  for (int t = 0; t < 4; ++t) {
    emitters.emplace_back([&, t] {
      const char* name = t % 2 == 0 ? "a" : "b";
      while (!stop) p.Emit(event(name, t));
    });
  }
  for (int i = 0; i < 300; ++i) {
    EventRemover r = p.On("a", counting(calls));
    p.OnMultiple("b", counting(calls), 2);
    p.Once("a", counting(calls));
    EventRemover h = p.RegisterHook("b", [](CustomEvent& e) { e.Data = "hooked"; });
    r();
    if (i % 3 == 0) p.Off("a");
    if (i % 7 == 0) p.OffAll();
    h();
  }
  stop = true;
  for (auto& t : emitters) t.join();
  p.OffAll();
  ASSERT_TRUE(base::WaitTasksIdle(kDeadline));

  // Cleared means cleared: nothing more reaches the old listeners, and the table works as before.
  const int before = calls;
  for (int i = 0; i < 20; ++i) p.Emit(event(i % 2 == 0 ? "a" : "b"));
  ASSERT_TRUE(base::WaitTasksIdle(kDeadline));
  EXPECT_EQ(calls, before);
  std::atomic<int> fresh{0};
  p.On("a", counting(fresh));
  p.OnMultiple("b", counting(fresh), 3);
  for (int i = 0; i < 10; ++i) p.Emit(event(i % 2 == 0 ? "a" : "b"));
  ASSERT_TRUE(base::WaitTasksIdle(kDeadline));
  EXPECT_EQ(fresh, 5 + 3);
  EXPECT_GT(carried, 0);
}

}  // namespace
}  // namespace tolvy::application
