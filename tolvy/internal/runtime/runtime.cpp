/*
 * Builds the page bootstrap script by joining fixed script pieces with JSON written for embedding
 * in a script. The environment JSON is made once and kept for the life of the process. Core builds
 * a fresh string for each set of flags.
 */
#include "tolvy/internal/runtime/runtime.hpp"

namespace tolvy::internal::runtime {
namespace {

constexpr std::string_view kNamespace =
    "window._tolvy=window._tolvy||{};window._tolvy.flags=window._tolvy.flags||{};window.tolvy=window.tolvy||{};";
constexpr std::string_view kInvoke =
    "window._tolvy.invoke=function(msg){window.webkit.messageHandlers.external.postMessage(msg);};";
// The platform this build stands for; the page reads these as text.
constexpr std::string_view kOS = "darwin";
constexpr std::string_view kArch = TOLVY_ARCH;
// Every build of the runtime is a development build.
constexpr bool kDebug = true;

}  // namespace

std::string_view environmentJSON() {
  // Built once on the first call and never destroyed, so the returned view stays valid until the
  // process ends.
  static const std::string* json = [] {
    base::JSON env = base::JSON::object();
    env["OS"] = kOS;
    env["Arch"] = kArch;
    env["Debug"] = kDebug;
    return new std::string(base::json::Write(env, {.script = true}));
  }();
  return *json;
}

std::string Core(const Flags& flags) {
  std::string script(kNamespace);
  // With no flags the assignment is left out, and the page keeps the object that the namespace
  // piece makes.
  if (!flags.empty()) {
    base::JSON table = base::JSON::object();
    // std::map iterates its keys in sorted order, so equal flag sets always give the same script.
    for (const auto& [key, value] : flags) table[key] = value;
    script += "window._tolvy.flags=";
    base::json::Append(script, table, {.script = true});
    script += ';';
  }
  script += kInvoke;
  script += "window._tolvy.environment=";
  script += environmentJSON();
  script += ';';
  return script;
}

}  // namespace tolvy::internal::runtime
