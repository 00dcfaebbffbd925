/*
 * Reads the macOS product version and build number through sysctl, names the release from a fixed
 * table and packs the results into an OS record that can be logged or written as JSON.
 * platformInfo calls sysctlValue twice, version first. If either call fails, its error is returned
 * in place of the record. releaseName then derives Branding from the version alone. sysctlValue
 * runs the program at the native sysctlPath under a time limit, then strips the "name: " prefix
 * and surrounding white space.
 */
#include "tolvy/internal/operatingsystem/operatingsystem.hpp"

#include <chrono>
#include <string>

#include "tolvy/base/process.hpp"
#include "tolvy/base/sprintf.hpp"
#include "tolvy/internal/operatingsystem/operatingsystem_darwin_native.hpp"

namespace tolvy::internal::operatingsystem {
namespace {

// An all-space input gives an empty view; otherwise the span from the first to the last non-space
// character, so " 15.1\n" gives "15.1".
std::string_view trimSpace(std::string_view s) {
  constexpr std::string_view kSpace = " \t\r\n\v\f";
  const size_t first = s.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

// A tool that does not answer within this time is taken as failed rather than holding start-up.
constexpr std::chrono::seconds kSysctlTimeout{10};

}  // namespace

std::vector<std::string> OS::AsLogSlice() const {
  return {"ID", ID, "Name", Name, "Version", Version, "Branding", Branding};
}

void to_json(base::JSON& j, const OS& os) {
  j = base::JSON::object();
  j["ID"] = os.ID;
  j["Name"] = os.Name;
  j["Version"] = os.Version;
  j["Branding"] = os.Branding;
}

const std::map<std::string, std::string, std::less<>>& macOSNames() {
  // The table is built on the first call and never destroyed, so callers still see it while the
  // process exits.
  static const auto* names = new std::map<std::string, std::string, std::less<>>{
      {"10.10", "Yosemite"}, {"10.11", "El Capitan"}, {"10.12", "Sierra"},   {"10.13", "High Sierra"},
      {"10.14", "Mojave"},   {"10.15", "Catalina"},   {"11", "Big Sur"},     {"12", "Monterey"},
      {"13", "Ventura"},     {"14", "Sonoma"},        {"15", "Sequoia"},
  };
  return *names;
}

// Traced: "10.15.7" keys "10.15" and gives Catalina; "15.1" keys "15" and gives Sequoia; "11" has
// no dot and keys itself; "10.9.5" keys "10.9", which has no entry, so the result is "MacOS
// 10.9.5".
std::string releaseName(std::string_view version) {
  std::string_view key = version;
  if (version.starts_with("10.")) {
    // "10.15.7" is a Catalina release: the tens are named by their first two numbers.
    const size_t second = version.find('.', 3);
    // A bare "10.15" has no second dot and keeps the whole version as its key.
    if (second != std::string_view::npos) key = version.substr(0, second);
  } else if (const size_t dot = version.find('.'); dot != std::string_view::npos) {
    key = version.substr(0, dot);
  }
  const auto& names = macOSNames();
  // The transparent std::less<> lets the string_view key be looked up without building a string.
  if (const auto it = names.find(key); it != names.end()) return it->second;
  return "MacOS " + std::string(version);
}

base::Result<std::string> sysctlValue(std::string_view name) {
  base::Result<base::process::Output> out = base::process::Run(
      {.Args = {native::sysctlPath(), std::string(name)}, .Stdout = base::process::Stream::Capture,
       .Stderr = base::process::Stream::Capture},
      kSysctlTimeout);
  // A failure to start or a timeout is passed on unchanged. A non-zero exit becomes an error
  // holding only the status text, such as "exit status 1".
  if (!out) return out.Err();
  if (!out->Status.Success()) return base::NewError(out->Status.String());
  std::string_view text = out->Stdout;
  const std::string prefix = std::string(name) + ": ";
  // The prefix is removed only when it is present, so a bare value is kept as printed.
  if (text.starts_with(prefix)) text.remove_prefix(prefix.size());
  return std::string(trimSpace(text));
}

base::Result<OS> platformInfo() {
  // Name stays "MacOS". ID and Version are always replaced in a record that is returned, since a
  // failed read returns its error instead.
  OS os{.ID = "Unknown", .Name = "MacOS", .Version = "Unknown", .Branding = ""};
  base::Result<std::string> version = sysctlValue("kern.osproductversion");
  if (!version) return version.Err();
  os.Version = std::move(*version);
  base::Result<std::string> id = sysctlValue("kern.osversion");
  if (!id) return id.Err();
  os.ID = std::move(*id);
  os.Branding = releaseName(os.Version);
  return os;
}

}  // namespace tolvy::internal::operatingsystem
