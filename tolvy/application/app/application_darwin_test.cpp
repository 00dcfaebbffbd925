/*
 * Tests the native-to-back-end hand-over without a running application: each call queues one event
 * on applicationEvents, and next() takes it straight off, so the queue never fills past its
 * capacity of 5.
 */
#include "tolvy/application/app/application_events_darwin.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "tolvy/application/app/application_darwin_native.hpp"
#include "tolvy/application/app/dispatch_queues.hpp"
#include "tolvy/application/events/application_event.hpp"
#include "tolvy/events/events.hpp"
#include "tolvy/toolkit/dictionary.hpp"

namespace tolvy::application {
namespace {

// No application runs here: the events wait on the queue, where the test takes them.
std::shared_ptr<ApplicationEvent> next() { return applicationEvents().Receive(); }

TEST(MacosApplicationEventsTest, DetailsBecomeTheContextUnlessTheSerialiserRejectsThem) {
  const unsigned id = static_cast<unsigned>(events::Mac::ApplicationDidChangeOcclusionState);
  const toolkit::Dictionary valid{{"a", 1}, {"b", toolkit::DictionaryArray{"x", true}}};
  processApplicationEvent(id, &valid);
  auto e = next();
  EXPECT_EQ(e->Id, id);
  EXPECT_EQ(e->Context().Data(), (base::JSON{{"a", 1}, {"b", {"x", true}}}));

  // One dictionary holds raw data and one holds an infinite number; each is expected to yield an
  // empty context rather than a partial one.
  for (const toolkit::Dictionary& invalid :
       {toolkit::Dictionary{{"a", 1}, {"raw", toolkit::DataValue{{0xff}}}}, toolkit::Dictionary{{"n", INFINITY}}}) {
    processApplicationEvent(id, &invalid);
    EXPECT_EQ(next()->Context().Data(), base::JSON::object());
  }
  // Null details also give an empty object.
  processApplicationEvent(id, nullptr);
  EXPECT_EQ(next()->Context().Data(), base::JSON::object());
}

TEST(MacosApplicationEventsTest, OpenedFilesAndURLsCarryTheirText) {
  HandleOpenFile("/tmp/a b.txt");
  auto file = next();
  EXPECT_EQ(file->Id, static_cast<unsigned>(events::Common::ApplicationOpenedWithFile));
  EXPECT_EQ(file->Context().Filename(), "/tmp/a b.txt");
  HandleOpenURL("x-app://a?b=1");
  auto url = next();
  EXPECT_EQ(url->Id, static_cast<unsigned>(events::Common::ApplicationLaunchedWithUrl));
  EXPECT_EQ(url->Context().URL(), "x-app://a?b=1");
}

TEST(MacosApplicationEventsTest, TheListenerTableIgnoresIDsBeyondIt) {
  // 1065 lies inside the table, while 1u << 20 lies beyond its 1292 slots and is dropped rather
  // than wrapped.
  native::registerListener(1065);
  native::registerListener(1u << 20);
  EXPECT_TRUE(native::hasRegisteredListener(1065));
  // The unmarked neighbour shows that only the marked index was set.
  EXPECT_FALSE(native::hasRegisteredListener(1066));
  EXPECT_FALSE(native::hasRegisteredListener(1u << 20));
}

}  // namespace
}  // namespace tolvy::application
