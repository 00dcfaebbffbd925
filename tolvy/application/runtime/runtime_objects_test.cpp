// The object and method numbers are shared with the page runtime through one committed fixture.
#include "tolvy/application/runtime/runtime_objects.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "tolvy/base/json.hpp"

namespace tolvy::application {
namespace {

base::JSON fixture() {
  std::ifstream in(TOLVY_RUNTIME_NUMBERS_FIXTURE);
  std::stringstream text;
  text << in.rdbuf();
  return base::JSON::parse(text.str());
}

TEST(RuntimeObjectsTest, NumbersMatchThePageRuntimesFixture) {
  const base::JSON numbers = fixture();
  // The page names the object "IOS"; the back end's call log says "iOS".
  auto backEndName = [](const std::string& name) { return name == "IOS" ? std::string("iOS") : name; };
  std::set<std::string> seen;
  for (const auto& [name, number] : numbers.at("objects").items()) {
    EXPECT_EQ(runtimeObjectName(number.get<int>()), backEndName(name)) << name;
    seen.insert(backEndName(name));
  }
  for (int object = 0; !runtimeObjectName(object).empty(); ++object) {
    EXPECT_TRUE(seen.contains(std::string(runtimeObjectName(object)))) << object;
  }

  // The mobile objects' page names are paths the back end refuses whatever the number; Flags reaches pages
  // with their bootstrap script, not through a call.
  const std::set<std::string> backEndOnly{"System.Flags"};
  for (const auto& [object, methods] : numbers.at("methods").items()) {
    if (object == "IOS" || object == "Android") continue;
    const int objectNumber = numbers.at("objects").at(object).get<int>();
    const auto names = runtimeMethodNames(objectNumber);
    for (const auto& [method, number] : methods.items()) {
      const auto n = number.get<size_t>();
      ASSERT_LT(n, names.size()) << object << "." << method;
      EXPECT_EQ(names[n], method) << object << "." << method;
    }
    for (size_t n = 0; n < names.size(); ++n) {
      const std::string name(names[n]);
      EXPECT_TRUE(methods.contains(name) || backEndOnly.contains(object + "." + name)) << object << "." << name;
    }
  }
  EXPECT_TRUE(runtimeMethodNames(iosRequest).empty());
  EXPECT_TRUE(runtimeMethodNames(androidRequest).empty());
}

TEST(RuntimeObjectsTest, CallNamesForTheLog) {
  EXPECT_EQ(runtimeCallName(windowRequest, 52), "Window.SetScreen");
  EXPECT_EQ(runtimeCallName(windowRequest, 53), "Window.");
  EXPECT_EQ(runtimeCallName(cancelCallRequest, 9), "CancelCall.Cancel");
  EXPECT_EQ(runtimeCallName(iosRequest, 0), "iOS.");
  EXPECT_FALSE(runtimeObjectNeedsWindow(callRequest));
  EXPECT_TRUE(runtimeObjectNeedsWindow(cancelCallRequest));
  EXPECT_TRUE(runtimeObjectNeedsWindow(13));
  EXPECT_TRUE(runtimeObjectNeedsWindow(-1));
}

}  // namespace
}  // namespace tolvy::application
