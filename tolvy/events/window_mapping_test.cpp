/*
 * Checks the default window event tables: the exact darwin rows by number, that each platform maps
 * only its own events onto common window events with the expected row count, and the rows where
 * several sources share one target. Names come from eventToJS, whose text begins with the group
 * and a colon, so a prefix check stands for group membership.
 */
#include "tolvy/events/window_mapping.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>

#include "tolvy/events/event_names.hpp"

namespace tolvy::events {
namespace {

// Keys stay unique because the source map's keys are unique.
std::map<unsigned, unsigned> numbers(const WindowEventMapping& mapping) {
  std::map<unsigned, unsigned> out;
  for (const auto& [from, to] : mapping) {
    out.emplace(static_cast<unsigned>(from), static_cast<unsigned>(to));
  }
  return out;
}

TEST(WindowMappingTest, DarwinByNumber) {
  // Read with the anchors in events_test: 1150 (WindowDidResignKey) goes to 1038
  // (WindowLostFocus), and both 1165 and 1160 land on 1039, the common maximise.
  const std::map<unsigned, unsigned> want = {
      {1150, 1038}, {1118, 1035}, {1146, 1040}, {1138, 1047}, {1140, 1036}, {1142, 1045},
      {1165, 1039}, {1166, 1046}, {1147, 1031}, {1152, 1032}, {1160, 1039}, {1170, 1044},
      {1164, 1037}, {1198, 1049}, {1199, 1050}, {1200, 1051}, {1169, 1030},
  };
  EXPECT_EQ(numbers(defaultWindowEventMapping().at("darwin")), want);
}

// Sources are the platform's own events and targets are common window events.
TEST(WindowMappingTest, PlatformsMapTheirOwnEventsToCommonOnes) {
  const std::map<std::string, std::pair<std::string_view, std::size_t>> want = {
      {"darwin", {"mac:", 17}},
      {"windows", {"windows:", 18}},
      {"linux", {"linux:", 6}},
  };
  const auto& mappings = defaultWindowEventMapping();
  // Equal sizes plus every platform found in want means the two key sets match exactly.
  ASSERT_EQ(mappings.size(), want.size());
  for (const auto& [platform, mapping] : mappings) {
    ASSERT_TRUE(want.contains(platform)) << platform;
    const auto& [prefix, size] = want.at(platform);
    EXPECT_EQ(mapping.size(), size) << platform;
    for (const auto& [from, to] : mapping) {
      EXPECT_TRUE(eventToJS(static_cast<unsigned>(from)).starts_with(prefix)) << platform;
      // Every target must have the common group and a name starting with Window, so no application
      // event and no platform event is a target.
      EXPECT_TRUE(eventToJS(static_cast<unsigned>(to)).starts_with("common:Window")) << platform;
    }
  }
}

TEST(WindowMappingTest, ManyToOneRows) {
  const auto& windows = defaultWindowEventMapping().at("windows");
  for (WindowEventType focus : {Windows::WindowClickActive, Windows::WindowActive, Windows::WindowSetFocus}) {
    EXPECT_EQ(windows.at(focus), Common::WindowFocus);
  }
  EXPECT_EQ(windows.at(Windows::WindowInactive), Common::WindowLostFocus);
  EXPECT_EQ(windows.at(Windows::WindowKillFocus), Common::WindowLostFocus);

  const auto& linuxMapping = defaultWindowEventMapping().at("linux");
  EXPECT_EQ(linuxMapping.at(Linux::WindowDeleteEvent), Common::WindowClosing);
  EXPECT_EQ(linuxMapping.at(Linux::WindowLoadFinished), Common::WindowShow);
}

}  // namespace
}  // namespace tolvy::events
