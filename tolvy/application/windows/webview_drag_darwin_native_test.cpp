#include "tolvy/application/windows/webview_drag_darwin_native.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace tolvy::application::native {
namespace {

struct StoppableTimer : base::Timer {
  bool stopped = false;
  bool Stop() override {
    const bool was = !stopped;
    stopped = true;
    return was;
  }
};

// No window has this ID: the throttle keeps its state all the same, and the first point arms a timer.
constexpr uint32_t kWindow = 0xD7A6;

TEST(DragThrottleTest, ATimerArmedForAWindowClearedMeanwhileIsStoppedAndAClearStopsAPendingOne) {
  // The window is cleared (from another thread, say) while its timer is being armed.
  auto orphan = std::make_shared<StoppableTimer>();
  setDragTimerSource([&](std::chrono::milliseconds, const std::function<void()>&) -> std::shared_ptr<base::Timer> {
    clearWindowDragCache(kWindow);
    return orphan;
  });
  macosOnDragOver(kWindow, 1, 1);
  EXPECT_TRUE(orphan->stopped);

  // The next point starts over; its timer stays pending until the window is cleared.
  auto pending = std::make_shared<StoppableTimer>();
  int armed = 0;
  setDragTimerSource([&](std::chrono::milliseconds, const std::function<void()>&) -> std::shared_ptr<base::Timer> {
    ++armed;
    return pending;
  });
  macosOnDragOver(kWindow, 1, 1);
  macosOnDragOver(kWindow, 40, 40);  // held: a timer is pending
  EXPECT_EQ(armed, 1);
  EXPECT_FALSE(pending->stopped);
  clearWindowDragCache(kWindow);
  EXPECT_TRUE(pending->stopped);
  setDragTimerSource(nullptr);
}

}  // namespace
}  // namespace tolvy::application::native
