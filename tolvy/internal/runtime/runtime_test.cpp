/*
 * Checks the exact text of the bootstrap script, with and without flags, against copies of its
 * fixed pieces and the build's architecture.
 */
#include "tolvy/internal/runtime/runtime.hpp"

#include <gtest/gtest.h>

namespace tolvy::internal::runtime {
namespace {

// The pieces are copied here rather than shared, so any change to them in runtime.cpp fails these
// tests.
const std::string kNamespace =
    "window._tolvy=window._tolvy||{};window._tolvy.flags=window._tolvy.flags||{};window.tolvy=window.tolvy||{};";
const std::string kInvoke =
    "window._tolvy.invoke=function(msg){window.webkit.messageHandlers.external.postMessage(msg);};";
const std::string kEnvironment =
    std::string(R"(window._tolvy.environment={"OS":"darwin","Arch":")") + TOLVY_ARCH + R"(","Debug":true};)";

TEST(CoreTest, WithoutFlagsTheScriptIsNamespaceInvokeAndEnvironment) {
  EXPECT_EQ(Core({}), kNamespace + kInvoke + kEnvironment);
  const std::string arch = TOLVY_ARCH;
  EXPECT_TRUE(arch == "amd64" || arch == "arm64") << arch;
}

TEST(CoreTest, FlagsComeBeforeInvokeAsScriptSafeJSON) {
  const Flags flags{
      {"system.resizeHandleWidth", 8},
      {"note", "</script><b>&"},
      {"ratio", 1.0},
  };
  EXPECT_EQ(Core(flags), kNamespace +
                             R"(window._tolvy.flags={"note":"\u003c/script\u003e\u003cb\u003e\u0026","ratio":1,)"
                             R"("system.resizeHandleWidth":8};)" +
                             kInvoke + kEnvironment);
}

}  // namespace
}  // namespace tolvy::internal::runtime
