#include "tolvy/events/event_names.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>

#include "tolvy/events/events.hpp"

namespace tolvy::events {
namespace {

// Every identifier of the four group records has its own page name, built from its group and field name.
TEST(EventNamesTest, GroupRecordsAgreeWithNameTable) {
  int checked = 0;
  auto check = [&](auto id, std::string_view want) {
    EXPECT_EQ(eventToJS(static_cast<unsigned>(id)), want);
    ++checked;
  };
#define TOLVY_COMMON_EVENT(kind, name, id) check(Common::name, "common:" #name);
#define TOLVY_MAC_EVENT(kind, name, id) check(Mac::name, "mac:" #name);
#define TOLVY_WINDOWS_EVENT(kind, name, id) check(Windows::name, "windows:" #name);
#define TOLVY_LINUX_EVENT(kind, name, id) check(Linux::name, "linux:" #name);
#include "tolvy/events/event_list.inc"
  EXPECT_EQ(checked, 33 + 137 + 44 + 13);
}

TEST(EventNamesTest, EveryIdentifierHasExactlyOneUniqueName) {
  std::set<unsigned> ids;
  std::set<std::string_view> names;
  for (const EventName& e : kEventNames) {
    EXPECT_TRUE(ids.insert(e.id).second) << "identifier " << e.id << " listed twice";
    EXPECT_TRUE(names.insert(e.pageName).second) << e.pageName << " listed twice";
    EXPECT_EQ(e.pageName, std::string(e.group) + ":" + std::string(e.field));
    EXPECT_EQ(eventToJS(e.id), e.pageName);
  }
  EXPECT_EQ(ids.size(), 268u);
  EXPECT_EQ(names.size(), 268u);
}

TEST(EventNamesTest, UnknownIdentifierHasEmptyName) {
  for (unsigned id : {0u, 1u, 1023u, 1292u, 4096u, ~0u}) {
    EXPECT_EQ(eventToJS(id), "") << id;
  }
}

// The page runtime's Events.Types table leaves this one out.
constexpr std::string_view kNotInPageTypes = "mac:WebViewWebContentProcessDidTerminate";

// "groups": every identifier by group prefix and name, for checks by number.
// "Types": exactly the page runtime's Events.Types, group by group.
nlohmann::ordered_json pageNamesFixture() {
  nlohmann::ordered_json groups = nlohmann::ordered_json::object();
  for (const EventName& e : kEventNames) {
    groups[std::string(e.group)][std::string(e.field)] = e.id;
  }
  constexpr std::pair<const char*, std::string_view> kTypeGroups[] = {
      {"Windows", "windows"}, {"Mac", "mac"},         {"Linux", "linux"},
      {"iOS", "ios"},         {"Android", "android"}, {"Common", "common"},
  };
  nlohmann::ordered_json types = nlohmann::ordered_json::object();
  for (const auto& [typeName, group] : kTypeGroups) {
    nlohmann::ordered_json& names = types[typeName] = nlohmann::ordered_json::object();
    for (const EventName& e : kEventNames) {
      if (e.group == group && e.pageName != kNotInPageTypes) {
        names[std::string(e.field)] = e.pageName;
      }
    }
  }
  nlohmann::ordered_json fixture = nlohmann::ordered_json::object();
  fixture["groups"] = std::move(groups);
  fixture["Types"] = std::move(types);
  return fixture;
}

// The committed fixture is what the page runtime's tests check Events.Types against. After a deliberate
// change to the event list, rewrite it with
//   TOLVY_UPDATE_FIXTURES=1 build/default/tolvy/events/tolvy_events_test --gtest_filter='*Fixture*'
// and commit the result.
TEST(EventNamesTest, FixtureMatchesList) {
  const nlohmann::ordered_json want = pageNamesFixture();
  ASSERT_EQ(want["Types"]["Mac"].size(), 136u);

  if (const char* update = std::getenv("TOLVY_UPDATE_FIXTURES"); update != nullptr && *update != '\0') {
    std::ofstream out(TOLVY_EVENT_NAMES_FIXTURE, std::ios::binary | std::ios::trunc);
    out << want.dump(2) << '\n';
    ASSERT_TRUE(out.flush()) << "cannot write " << TOLVY_EVENT_NAMES_FIXTURE;
    GTEST_SKIP() << "rewrote " << TOLVY_EVENT_NAMES_FIXTURE;
  }

  std::ifstream in(TOLVY_EVENT_NAMES_FIXTURE, std::ios::binary);
  ASSERT_TRUE(in) << "cannot read " << TOLVY_EVENT_NAMES_FIXTURE;
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), want.dump(2) + "\n")
      << TOLVY_EVENT_NAMES_FIXTURE << " differs from the event list; regenerate it (see the comment above)";
}

}  // namespace
}  // namespace tolvy::events
