/*
 * Checks the event identifier tables against fixed numbers: each group's count and consecutive
 * runs in the name table, chosen anchor values of the typed constants, page-only names of the ios
 * and android groups, and which typed constants are application events rather than window events.
 * The small helpers turn typed constants, ranges and table rows into plain unsigned vectors, so
 * every expectation is a comparison of numbers. The last test expands the shared event list again
 * with its own macros, so each declared constant passes through an overload set that sorts it by
 * its enum type.
 */
#include "tolvy/events/events.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tolvy/events/event_names.hpp"

namespace tolvy::events {
namespace {

// Strips the enum type so that identifiers of either kind compare as plain numbers; there is one
// overload per enum because the two scoped enums never convert to each other.
unsigned u(ApplicationEventType t) { return static_cast<unsigned>(t); }
unsigned u(WindowEventType t) { return static_cast<unsigned>(t); }

// Inclusive at both ends: span(1024, 1029) yields the six numbers 1024 through 1029, and first
// greater than last yields an empty vector.
std::vector<unsigned> span(unsigned first, unsigned last) {
  std::vector<unsigned> ids;
  for (unsigned id = first; id <= last; ++id) {
    ids.push_back(id);
  }
  return ids;
}

// a is taken by value and extended in place, so concat(span(1, 2), {5}) gives 1, 2, 5 without
// touching either argument.
std::vector<unsigned> concat(std::vector<unsigned> a, const std::vector<unsigned>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Rows are collected in table order, so comparing the result with a span also checks that a
// group's rows ascend within each run; the group name must match exactly, lower case included.
std::vector<unsigned> idsOf(std::string_view group) {
  std::vector<unsigned> ids;
  for (const EventName& e : kEventNames) {
    if (e.group == group) {
      ids.push_back(e.id);
    }
  }
  return ids;
}

// Each group's identifiers, in list order, are exactly its runs of consecutive numbers; together the runs
// cover 1024-1291 once each, so no number is shared or skipped.
TEST(EventsTest, GroupsHoldTheirRunsAndCounts) {
  struct Case {
    std::string_view group;
    std::size_t count;
    std::vector<unsigned> ids;
  };
  // Each count is the sum of its run lengths, for example common is 28 (1024-1051) plus 5
  // (1287-1291) for 33, and mac is 136 (1065-1200) plus the lone 1267 for 137.
  const Case cases[] = {
      {"common", 33, concat(span(1024, 1051), span(1287, 1291))},
      {"mac", 137, concat(span(1065, 1200), {1267})},
      {"windows", 44, span(1201, 1244)},
      {"linux", 13, span(1052, 1064)},
      {"ios", 27, concat(span(1245, 1266), span(1277, 1281))},
      {"android", 14, concat(span(1268, 1276), span(1282, 1286))},
  };
  // A multiset, so a number listed under two groups appears twice and fails the final comparison
  // with the single full range.
  std::multiset<unsigned> all;
  for (const Case& c : cases) {
    EXPECT_EQ(EventCount(c.group), c.count) << c.group;
    EXPECT_EQ(idsOf(c.group), c.ids) << c.group;
    all.insert(c.ids.begin(), c.ids.end());
  }
  // 268 is 1291 - 1024 + 1, the size of the whole range, and also 33 + 137 + 44 + 13 + 27 + 14.
  EXPECT_EQ(std::size(kEventNames), 268u);
  const std::vector<unsigned> every = span(1024, 1291);
  EXPECT_EQ(all, std::multiset<unsigned>(every.begin(), every.end()));
  // Group lookup is case-sensitive, so the capitalised name matches no row.
  EXPECT_EQ(EventCount("Common"), 0u);
}

TEST(EventsTest, AnchoredNumbers) {
  struct Case {
    unsigned got;
    unsigned want;
    const char* name;
  };
// Stringizes the group and name into a label such as Common::ThemeChanged, which is printed when
// that anchor fails.
#define ANCHOR(group, name, want) {u(group::name), want, #group "::" #name}
  const Case cases[] = {
      ANCHOR(Common, ApplicationOpenedWithFile, 1024),
      ANCHOR(Common, ApplicationStarted, 1025),
      ANCHOR(Common, ThemeChanged, 1027),
      ANCHOR(Common, SystemDidWake, 1028),
      ANCHOR(Common, SystemWillSleep, 1029),
      ANCHOR(Common, WindowClosing, 1030),
      ANCHOR(Common, WindowFocus, 1035),
      ANCHOR(Common, WindowLostFocus, 1038),
      ANCHOR(Common, WindowMaximise, 1039),
      ANCHOR(Common, WindowRuntimeReady, 1043),
      ANCHOR(Common, WindowUnMinimise, 1047),
      ANCHOR(Common, WindowZoomReset, 1051),
      ANCHOR(Common, BatteryChanged, 1287),
      ANCHOR(Common, LowMemory, 1291),
      ANCHOR(Mac, ApplicationDidBecomeActive, 1065),
      ANCHOR(Mac, ApplicationDidChangeTheme, 1073),
      ANCHOR(Mac, ApplicationDidFinishLaunching, 1074),
      ANCHOR(Mac, ApplicationDidWake, 1079),
      ANCHOR(Mac, ApplicationShouldHandleReopen, 1082),
      ANCHOR(Mac, ApplicationWillSleep, 1087),
      ANCHOR(Mac, ApplicationWillUpdate, 1090),
      ANCHOR(Mac, MenuDidAddItem, 1091),
      ANCHOR(Mac, MenuWillUpdate, 1113),
      ANCHOR(Mac, WebViewDidCommitNavigation, 1114),
      ANCHOR(Mac, WebViewDidFinishNavigation, 1115),
      ANCHOR(Mac, WindowDidBecomeKey, 1118),
      ANCHOR(Mac, WindowDidChangeOcclusionState, 1126),
      ANCHOR(Mac, WindowDidDeminiaturize, 1138),
      ANCHOR(Mac, WindowDidEnterFullScreen, 1140),
      ANCHOR(Mac, WindowDidExitFullScreen, 1142),
      ANCHOR(Mac, WindowDidMiniaturize, 1146),
      ANCHOR(Mac, WindowDidMove, 1147),
      ANCHOR(Mac, WindowDidResignKey, 1150),
      ANCHOR(Mac, WindowDidResize, 1152),
      ANCHOR(Mac, WindowDidZoom, 1160),
      ANCHOR(Mac, WindowHide, 1164),
      ANCHOR(Mac, WindowMaximise, 1165),
      ANCHOR(Mac, WindowUnMaximise, 1166),
      ANCHOR(Mac, WindowMinimise, 1167),
      ANCHOR(Mac, WindowUnMinimise, 1168),
      ANCHOR(Mac, WindowShouldClose, 1169),
      ANCHOR(Mac, WindowShow, 1170),
      ANCHOR(Mac, WindowZoomIn, 1198),
      ANCHOR(Mac, WindowZoomOut, 1199),
      ANCHOR(Mac, WindowZoomReset, 1200),
      ANCHOR(Mac, WebViewWebContentProcessDidTerminate, 1267),
      ANCHOR(Windows, APMPowerSettingChange, 1201),
      ANCHOR(Windows, SystemThemeChanged, 1207),
      ANCHOR(Windows, WebViewNavigationCompleted, 1208),
      ANCHOR(Windows, WindowUnMaximise, 1244),
      ANCHOR(Linux, ApplicationStartup, 1052),
      ANCHOR(Linux, SystemWillSleep, 1055),
      ANCHOR(Linux, WindowDeleteEvent, 1056),
      ANCHOR(Linux, WindowLoadFinished, 1064),
  };
#undef ANCHOR
  for (const Case& c : cases) {
    EXPECT_EQ(c.got, c.want) << c.name;
  }
}

// The groups that exist only as page names are anchored through the name table.
TEST(EventsTest, AnchoredPageOnlyNames) {
  struct Case {
    unsigned id;
    std::string_view name;
  };
  // ios and android have no typed struct, so they are reached only by number through eventToJS,
  // whose text is the group, a colon and the name.
  const Case cases[] = {
      {1245, "ios:ApplicationDidBecomeActive"},
      {1252, "ios:WindowDidLoad"},
      {1266, "ios:WebViewDecidePolicyForNavigationAction"},
      {1277, "ios:BatteryChanged"},
      {1281, "ios:ScreenUnlocked"},
      {1268, "android:ActivityCreated"},
      {1274, "android:ApplicationLowMemory"},
      {1276, "android:WebViewPageFinished"},
      {1282, "android:BatteryChanged"},
      {1286, "android:ScreenUnlocked"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(eventToJS(c.id), c.name) << c.id;
  }
}

// Which identifiers the group records type as application events; every other one is a window event.
struct Kinds {
  std::set<unsigned> application;
  std::set<unsigned> window;
  // Overload resolution on the constant's enum type picks the set, so the split follows the kind
  // each list entry was declared with.
  void operator()(ApplicationEventType t) { application.insert(u(t)); }
  void operator()(WindowEventType t) { window.insert(u(t)); }
};

TEST(EventsTest, ApplicationAndWindowTypes) {
  Kinds kinds;
// Each macro turns one entry of the list into a call on kinds; the include below runs it for every
// event of the four typed groups.
#define TOLVY_COMMON_EVENT(kind, name, id) kinds(Common::name);
#define TOLVY_MAC_EVENT(kind, name, id) kinds(Mac::name);
#define TOLVY_WINDOWS_EVENT(kind, name, id) kinds(Windows::name);
#define TOLVY_LINUX_EVENT(kind, name, id) kinds(Linux::name);
#include "tolvy/events/event_list.inc"

  std::set<unsigned> want;
  // Application events are the leading part of each run: common 1024-1029 and 1287-1291, mac
  // 1065-1113, windows 1201-1207, linux 1052-1055; the rest of each run is window events.
  for (const auto& ids : {span(1024, 1029), span(1287, 1291), span(1065, 1113), span(1201, 1207), span(1052, 1055)}) {
    want.insert(ids.begin(), ids.end());
  }
  EXPECT_EQ(kinds.application, want);
  // 227 is the sum of the four typed groups' counts, so no constant is missing, and since sets
  // merge duplicates, no number may be declared twice.
  EXPECT_EQ(kinds.application.size() + kinds.window.size(), 33u + 137u + 44u + 13u);
}

}  // namespace
}  // namespace tolvy::events
