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
#include "tolvy/toolkit/driver/driver.hpp"

namespace tolvy::application {
namespace {

using namespace std::chrono_literals;
using toolkit::Driver;

// WaitTasksIdle returning false within this bound fails the ASSERT instead of hanging the run.
constexpr auto kDeadline = 10s;

// Data defaults to JSON null, an emission without data.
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
  // The carrier records the data it is handed, after the hooks have changed it.
  EventProcessor p([&](const std::shared_ptr<const CustomEvent>& e) { record("carrier " + e->Data.dump()); });
  const auto emitter = std::this_thread::get_id();
  p.RegisterHook("ev", [&](CustomEvent& e) {
    EXPECT_EQ(std::this_thread::get_id(), emitter);
    record("hook 1 " + e.Data.dump());
    // This change must reach hook 2, the listener and the carrier, since they all run after this
    // hook.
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
    // Hooks run synchronously on the emitter, so both their entries are present before any
    // waiting.
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0], "hook 1 1");
    EXPECT_EQ(seen[1], "hook 2 \"changed\"");
  }
  ASSERT_TRUE(base::WaitTasksIdle(kDeadline));
  // Entries after the two hooks come from separate tasks in any order, so they are sorted
  // ("carrier" before "listener") before comparing.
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
  // A hook's cancel is not an error: Emit returns none and the cancel shows only on the event.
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
  // Over five emissions: a counter of 3 gives 3 calls, 0 and 1 give one each, and -5 never runs
  // out, giving 5.
  const Case cases[] = {{"three", 3, 3}, {"zero means once", 0, 1}, {"once", 1, 1}, {"negative never ends", -5, 5}};
  // A null dispatcher means no queue towards pages.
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
  // The remover takes only its own record by identity, so the second registration of same stays
  // and calls ends at 1.
  first();
  first();  // harmless
  EventRemover hookRemover = p.RegisterHook("ev", [&](CustomEvent&) { ++removedHook; });
  p.RegisterHook("ev", [&](CustomEvent&) { ++hooked; });
  // Only the first hook is removed; the second, registered after it, still counts.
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
  // Off already released the record this remover names, so it leaves the listener registered after
  // Off in place: calls goes from 1 to 2.
  stale();
  // Off of a name with no entry does nothing.
  p.Off("other");
  ASSERT_FALSE(p.Emit(event("ev")));
  ASSERT_TRUE(base::WaitTasksIdle(kDeadline));
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(hooked, 2);

  // OffAll clears every name; hooks still run.
  p.On("other", counting(calls));
  // OffAll also removes "ev"'s listener, so neither emission below adds a call while the hook on
  // "ev" still runs.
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
    // Three meet calls: the carrier and the two listeners, so all three must run at once for
    // metOthers to reach 3.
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
  // The handler gets the panics that guarded tasks catch; only the one from the panicking listener
  // is counted.
  base::SetPanicRecovery([&](std::exception_ptr p) {
    if (base::PanicValue(p).Message() == "listener failed") ++recovered;
  });
  EventProcessor p(nullptr);
  p.On("ev", [](const std::shared_ptr<const CustomEvent>&) { base::Panic("listener failed"); });
  p.On("ev", counting(calls));
  ASSERT_FALSE(p.Emit(event("ev")));
  ASSERT_TRUE(base::WaitTasksIdle(kDeadline));
  EXPECT_EQ(recovered, 1);
  // The other listener still ran, since each listener has its own task.
  EXPECT_EQ(calls, 1);
  // Clearing the handler keeps its captured locals from being used after this test ends.
  base::SetPanicRecovery(nullptr);
}

// A carrier whose first delivery waits until the test opens it; records what it is handed.
struct gatedCarrier {
  std::mutex mu;
  std::vector<base::JSON> carried;
  std::atomic<bool> open{false};
  std::atomic<bool> firstWaitedForOpen{false};

  CustomEventListener listener() {
    return [this](const std::shared_ptr<const CustomEvent>& e) {
      bool first = false;
      {
        std::lock_guard lock(mu);
        // Whether this is the first delivery is decided under the lock from an empty record, so
        // only that one blocks on the gate.
        first = carried.empty();
        carried.push_back(e->Data);
      }
      // The wait's result is kept so the test can confirm the gate actually held the first
      // delivery.
      if (first) firstWaitedForOpen = Driver::WaitFor([this] { return open.load(); });
    };
  }
  std::vector<base::JSON> Carried() {
    std::lock_guard lock(mu);
    return carried;
  }
};

TEST(EventProcessorTest, AFullQueueTowardsThePagesDropsItsOldestAndWarnsOnceThenWithTheTotal) {
  std::mutex mu;
  std::vector<std::string> warnings;
  auto warn = [&](const std::string& text) {
    std::lock_guard lock(mu);
    warnings.push_back(text);
  };
  auto warned = [&] {
    std::lock_guard lock(mu);
    return warnings;
  };

  gatedCarrier byCount;
  EventProcessor p(byCount.listener(), warn, {.maxEvents = 4, .maxBytes = 1 << 20});
  ASSERT_FALSE(p.Emit(event("ev", 0)));
  // Event 0 has left the queue and is blocked in the carrier, so the next ten pile up behind it.
  ASSERT_TRUE(Driver::WaitFor([&] { return byCount.Carried().size() == 1; }));
  // With maxEvents 4, emissions 1 to 4 fill the queue and 5 to 10 each drop the oldest; only the
  // first drop warns.
  for (int i = 1; i <= 10; ++i) ASSERT_FALSE(p.Emit(event("ev", i)));
  ASSERT_EQ(warned().size(), 1u);
  EXPECT_EQ(warned()[0],
            "custom events are emitted faster than the pages take them: their queue holds the most it may (4 events, "
            "1048576 bytes); dropped the oldest, and will drop more while it stays full");
  byCount.open = true;
  ASSERT_TRUE(base::WaitTasksIdle(kDeadline));
  EXPECT_TRUE(byCount.firstWaitedForOpen);
  EXPECT_EQ(byCount.Carried(), (std::vector<base::JSON>{0, 7, 8, 9, 10}));
  ASSERT_EQ(warned().size(), 2u);
  // The total of 6 (events 1 to 6) is reported once the drain finds the queue empty.
  EXPECT_EQ(warned()[1], "6 custom events were dropped on their way to the pages while their queue was full");

  // By bytes: the newest stays even when it alone is larger than the bound.
  gatedCarrier byBytes;
  EventProcessor q(byBytes.listener(), nullptr, {.maxEvents = 100, .maxBytes = 1000});
  ASSERT_FALSE(q.Emit(event("ev", "gate")));
  ASSERT_TRUE(Driver::WaitFor([&] { return byBytes.Carried().size() == 1; }));
  const base::JSON a = std::string(600, 'a'), b = std::string(600, 'b'), big = std::string(5000, 'c');
  // Each 600-character event takes over half of the 1000-byte bound: queuing b drops a, then big,
  // larger than the bound alone, drops b and stays as the only queued event.
  for (const base::JSON& data : {a, b, big}) ASSERT_FALSE(q.Emit(event("ev", data)));
  byBytes.open = true;
  ASSERT_TRUE(base::WaitTasksIdle(kDeadline));
  EXPECT_EQ(byBytes.Carried(), (std::vector<base::JSON>{"gate", big}));
}

TEST(EventDataRegistryTest, DeclaredTypesAreCheckedOnEmissionAndOnDecoding) {
  // A custom type named "string" that accepts only string data.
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
    // The event is cancelled exactly when Emit returns an error.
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
  // "registry:free" has no registered type, so any well-formed JSON decodes; Void accepts only
  // null, and the text type rejects a number.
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
  // Malformed text fails to decode even for a name with no registered type.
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
      // 8 threads make 400 emissions; counting down under the listeners' lock holds the listeners
      // to exactly 5 and 1 calls.
      for (int i = 0; i < 50; ++i) p.Emit(event("ev"));
    });
  }
  for (auto& t : emitters) t.join();
  ASSERT_TRUE(base::WaitTasksIdle(kDeadline));
  EXPECT_EQ(five, 5);
  EXPECT_EQ(once, 1);
}

TEST(EventProcessorConcurrencyTest, CarriersGetEachEmittersEventsInOrderOneAtATimeAndEmittersNeverWait) {
  gatedCarrier carrier;
  std::atomic<int> inside{0}, overlapped{0};
  CustomEventListener record = carrier.listener();
  EventProcessor p([&](const std::shared_ptr<const CustomEvent>& e) {
    // inside counts carriers running at once; any overlap would show the queue was drained by more
    // than one task.
    if (++inside > 1) ++overlapped;
    record(e);
    --inside;
  });
  // The first delivery holds the queue until both emitters are done: they finish only if Emit never
  // waits for the carriers.
  constexpr int kEach = 3000;
  std::vector<std::thread> emitters;
  for (int t = 0; t < 2; ++t) {
    emitters.emplace_back([&p, t] {
      for (int i = 0; i < kEach; ++i) p.Emit(event("ev", base::JSON::array({t, i})));
    });
  }
  for (auto& t : emitters) t.join();
  carrier.open = true;
  ASSERT_TRUE(base::WaitTasksIdle(kDeadline));
  EXPECT_TRUE(carrier.firstWaitedForOpen);
  EXPECT_EQ(overlapped, 0);

  const std::vector<base::JSON> carried = carrier.Carried();
  ASSERT_EQ(carried.size(), 2u * kEach);
  // next[t] is each emitter's expected sequence number; the two emitters may interleave, but each
  // one's events must arrive 0, 1, 2 and on.
  int next[2] = {0, 0};
  for (const base::JSON& data : carried) {
    const int t = data[0].get<int>();
    ASSERT_EQ(data[1].get<int>(), next[t]) << "emitter " << t;
    ++next[t];
  }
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
    // The hook changes each "b" emission's data, while h removes it again in the same round.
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
  // Nothing more reaches listeners registered before the final OffAll.
  for (int i = 0; i < 20; ++i) p.Emit(event(i % 2 == 0 ? "a" : "b"));
  ASSERT_TRUE(base::WaitTasksIdle(kDeadline));
  EXPECT_EQ(calls, before);
  std::atomic<int> fresh{0};
  p.On("a", counting(fresh));
  p.OnMultiple("b", counting(fresh), 3);
  for (int i = 0; i < 10; ++i) p.Emit(event(i % 2 == 0 ? "a" : "b"));
  ASSERT_TRUE(base::WaitTasksIdle(kDeadline));
  // Five "a" emissions call the unlimited listener 5 times, while the "b" listener's counter of 3
  // stops it after three of its five.
  EXPECT_EQ(fresh, 5 + 3);
  EXPECT_GT(carried, 0);
}

}  // namespace
}  // namespace tolvy::application
