// Application events travelling from the queue through the running application's dispatch loop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tolvy/application/app/app.hpp"
#include "tolvy/toolkit/driver/driver.hpp"

namespace tolvy::application {
namespace {

using toolkit::Driver;
using namespace std::chrono_literals;

TEST(ApplicationEventsScenario, ASecondEventIsDeliveredWhileAListenerBlocksOnTheFirst) {
  App* app = New({});
  // Static: the application's own activation raises the first event again, and its listener may still wait
  // on these after the test has returned.
  static std::atomic<bool> secondDelivered{false}, firstSawSecond{false}, firstDone{false};
  app->Event.OnApplicationEvent(events::Mac::ApplicationDidBecomeActive, [&](const auto&) {
    firstSawSecond = Driver::WaitFor([&] { return secondDelivered.load(); });
    firstDone = true;
  });
  app->Event.OnApplicationEvent(events::Mac::ApplicationDidResignActive,
                                [&](const auto&) { secondDelivered = true; });
  std::thread os([&] {
    applicationEvents().Send(std::make_shared<ApplicationEvent>(events::Mac::ApplicationDidBecomeActive));
    applicationEvents().Send(std::make_shared<ApplicationEvent>(events::Mac::ApplicationDidResignActive));
    EXPECT_TRUE(Driver::WaitFor([&] { return firstDone.load(); }));
    Driver::StopLoop();
  });
  app->Run();
  os.join();
  EXPECT_TRUE(firstSawSecond);
}

TEST(ApplicationEventsScenario, SixEventsRaisedBeforeTheLoopRunsAreAllDelivered) {
  App* app = New({});
  std::atomic<int> delivered{0}, sent{0};
  app->Event.OnApplicationEvent(events::Mac::ApplicationDidChangeScreenParameters, [&](const auto&) { ++delivered; });
  std::thread producer([&] {
    for (int i = 0; i < 6; ++i) {
      applicationEvents().Send(std::make_shared<ApplicationEvent>(events::Mac::ApplicationDidChangeScreenParameters));
      ++sent;
    }
  });
  // No loop reads the queue yet: five events fit and the sixth waits for room.
  ASSERT_TRUE(Driver::WaitFor([&] { return sent == 5; }));
  EXPECT_FALSE(Driver::WaitFor([&] { return sent == 6; }, 100ms));
  std::thread os([&] {
    EXPECT_TRUE(Driver::WaitFor([&] { return delivered == 6; }));
    Driver::StopLoop();
  });
  app->Run();
  producer.join();
  os.join();
  EXPECT_EQ(delivered, 6);
}

}  // namespace
}  // namespace tolvy::application
