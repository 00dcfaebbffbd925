/*
 * Keeps launch agents for the current user's GUI domain in files. Bootstrap parses the agent's
 * property list, writes an autostart entry, and records a JSON file named after the Label in the
 * domain's state directory. Boot-out removes both, and LaunchdLoaded reads the records back.
 * Failures use the native tool's message wording.
 */
#include "tolvy/toolkit/launchd.hpp"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tolvy/base/json.hpp"
#include "tolvy/base/sprintf.hpp"
#include "tolvy/toolkit/property_list.hpp"
#include "tolvy/toolkit/temporary_directory.hpp"
#include "tolvy/toolkit/xdg/autostart.hpp"

namespace tolvy::toolkit {
namespace {

// Example: for uid 501, only "gui/501" passes, and every other domain is refused.
base::Result<std::string> domainDirectory(const std::string& domain) {
  // Only this user's GUI domain exists for this user.
  if (domain != LaunchdUserDomain()) return base::Errorf("domain %s: operation not permitted", domain);
  return StateDirectory("launchd");
}

// The label becomes a file name, so it must be a single path component: not empty, no slash, and
// neither "." nor "..".
bool validLabel(const std::string& label) {
  return !label.empty() && label.find('/') == std::string::npos && label != "." && label != "..";
}

struct agentFile {
  std::string label;
  std::vector<std::string> arguments;
};

base::Result<agentFile> readAgent(const std::string& plist) {
  base::Result<PropertyList> parsed = ReadPropertyList(plist);
  if (!parsed) return parsed.Err();
  agentFile agent{PropertyString(*parsed, "Label"), {}};
  if (auto it = parsed->find("ProgramArguments"); it != parsed->end()) {
    // A ProgramArguments value that is not a list of strings is ignored, and then reported as
    // missing.
    if (const auto* args = std::get_if<std::vector<std::string>>(&it->second)) agent.arguments = *args;
  }
  if (!validLabel(agent.label)) return base::NewError("the property list has no valid Label");
  if (agent.arguments.empty()) return base::NewError("the property list has no ProgramArguments");
  return agent;
}

}  // namespace

std::string LaunchdUserDomain() { return base::Sprintf("gui/%d", static_cast<int>(::getuid())); }

base::Error LaunchdBootstrap(const std::string& domain, const std::string& plist) {
  base::Result<std::string> dir = domainDirectory(domain);
  if (!dir) return dir.Err();
  base::Result<agentFile> agent = readAgent(plist);
  if (!agent) return base::Errorf("Bootstrap failed: 5: Input/output error: %w", agent.Err());
  // What the session starts at the next login is the autostart entry: it follows the property list even when
  // the agent is loaded already.
  if (base::Error err = WriteAutostartEntry(agent->label, agent->arguments)) {
    return base::Errorf("Bootstrap failed: 5: Input/output error: %w", err);
  }
  // The record path is the directory string joined directly with the label.
  const std::string record = *dir + agent->label + ".json";
  // The autostart entry has already been rewritten here, so a repeated bootstrap still updates the
  // next login's command while reporting already loaded.
  if (std::filesystem::exists(record)) return base::NewError("Bootstrap failed: 5: Input/output error: already loaded");
  nlohmann::json j{{"label", agent->label}, {"path", plist}, {"programArguments", agent->arguments}};
  // The stream is a temporary, so the file is flushed and closed at the end of this statement.
  std::ofstream(record) << base::json::Write(j);
  return nullptr;
}

base::Error LaunchdBootout(const std::string& domain, const std::string& plist) {
  base::Result<std::string> dir = domainDirectory(domain);
  if (!dir) return dir.Err();
  base::Result<agentFile> agent = readAgent(plist);
  if (!agent) return base::Errorf("Boot-out failed: 5: Input/output error: %w", agent.Err());
  // The autostart entry is removed first, so a missing record still leaves the entry removed while
  // the call reports No such process.
  if (base::Error err = RemoveAutostartEntry(agent->label)) {
    return base::Errorf("Boot-out failed: 5: Input/output error: %w", err);
  }
  std::error_code ec;
  // remove returns false both when the file is absent and on an error, which it puts in ec instead
  // of throwing.
  if (!std::filesystem::remove(*dir + agent->label + ".json", ec)) {
    return base::NewError("Boot-out failed: 3: No such process");
  }
  return nullptr;
}

// A refused domain or unreadable directory gives an empty list; files that are not JSON objects
// are skipped, and missing fields stay empty.
std::vector<LaunchAgent> LaunchdLoaded(const std::string& domain) {
  std::vector<LaunchAgent> out;
  base::Result<std::string> dir = domainDirectory(domain);
  if (!dir) return out;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(*dir, ec)) {
    if (entry.path().extension() != ".json") continue;
    std::ifstream in(entry.path());
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    base::Result<nlohmann::json> j = base::json::Parse<nlohmann::json>(text);
    if (!j || !j->is_object()) continue;
    LaunchAgent a;
    a.Label = j->value("label", "");
    a.Path = j->value("path", "");
    if (j->contains("programArguments") && (*j)["programArguments"].is_array()) {
      for (const auto& arg : (*j)["programArguments"]) {
        if (arg.is_string()) a.ProgramArguments.push_back(arg.get<std::string>());
      }
    }
    out.push_back(std::move(a));
  }
  // Directory iteration order is unspecified, so sorting by label makes the listing repeatable.
  std::sort(out.begin(), out.end(), [](const LaunchAgent& a, const LaunchAgent& b) { return a.Label < b.Label; });
  return out;
}

}  // namespace tolvy::toolkit
