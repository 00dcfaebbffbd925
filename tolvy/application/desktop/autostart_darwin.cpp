/*
 * Turns autostart on and off for a macOS application by one of two strategies: SMAppService
 * registration from an app bundle with a bundle identifier on macOS 13 or later, or otherwise a
 * per-user launch agent plist. Enabling writes the plist atomically and bootstraps it with
 * launchctl; disabling and status find the agent again by scanning the plists for one whose first
 * program argument is this executable. Plists are built as escaped XML text and read back with
 * expat only as far as that argument.
 */
#include "tolvy/application/desktop/autostart_darwin.hpp"

#include <dirent.h>
#include <expat.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "tolvy/application/app/app.hpp"
#include "tolvy/base/path.hpp"
#include "tolvy/base/process.hpp"
#include "tolvy/base/quote.hpp"
#include "tolvy/base/sprintf.hpp"
#include "tolvy/base/utf8.hpp"
#include "tolvy/mac/bundle.hpp"

namespace tolvy::application {
namespace {

// Upper bound of 1 MiB on the bytes read from each plist and on the text the scanner gathers for
// one key or string.
constexpr size_t kMaxPlistRead = 1 << 20;

base::Error errnoError(std::string_view op, std::string_view path, int code) {
  return base::Errorf("%s %s: %s", op, path, std::strerror(code));
}

// Runs launchctl with the verb, the current user's GUI domain (for uid 501, "gui/501") and the
// plist path, giving up after 30 seconds; a nonzero exit becomes an error naming the verb and the
// status.
base::Error runLaunchctl(const char* verb, const std::string& path) {
  base::Result<base::process::Output> out = base::process::Run(
      {.Args = {systemToolPath("launchctl"), verb, base::Sprintf("gui/%d", static_cast<int>(::getuid())), path}},
      std::chrono::seconds(30));
  if (!out) return out.Err();
  if (!out->Status.Success()) return base::Errorf("launchctl %s: %s", verb, out->Status.String());
  return nullptr;
}

// The characters XML 1.0 allows in a document; xmlEscape replaces any other with U+FFFD.
bool inXMLCharRange(char32_t r) {
  return r == 0x09 || r == 0x0A || r == 0x0D || (r >= 0x20 && r <= 0xD7FF) || (r >= 0xE000 && r <= 0xFFFD) ||
         (r >= 0x10000 && r <= 0x10FFFF);
}

std::string homeDir(base::Error& err) {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') {
    err = base::NewError("$HOME is not defined");
    return "";
  }
  return home;
}

// Creates dir and any missing parents like mkdir -p; an existing directory is success, an existing
// non-directory an error, and EEXIST from a concurrent creation is accepted. Recursion stops at
// "/", "." or a parent equal to dir.
base::Error mkdirAll(const std::string& dir, mode_t mode) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return nullptr;
    return base::Errorf("mkdir %s: not a directory", dir);
  }
  const std::string parent = base::PathDir(dir);
  if (parent != dir && parent != "/" && parent != ".") {
    if (base::Error err = mkdirAll(parent, mode)) return err;
  }
  if (::mkdir(dir.c_str(), mode) != 0 && errno != EEXIST) return errnoError("mkdir", dir, errno);
  return nullptr;
}

}  // namespace

// Each error is one static instance, against which enable and disable compare returned errors to
// fall back or to ignore them.
const base::Error& errSMAppServiceUnavailable() {
  static const base::Error err = base::NewError("SMAppService unavailable on this macOS");
  return err;
}
const base::Error& errSMAppServiceNotRegistered() {
  static const base::Error err = base::NewError("SMAppService not registered");
  return err;
}
const base::Error& errSMAppServiceRequiresApproval() {
  static const base::Error err = base::NewError("SMAppService requires user approval in System Settings");
  return err;
}

// Held in std::function variables, so the launchctl calls can be swapped without changing their
// callers.
std::function<base::Error(const std::string&)> launchctlBootstrap = [](const std::string& path) {
  return runLaunchctl("bootstrap", path);
};
std::function<base::Error(const std::string&)> launchctlBootout = [](const std::string& path) {
  return runLaunchctl("bootout", path);
};

std::unique_ptr<autostartImpl> newAutostartImpl(App& app) { return std::make_unique<darwinAutostart>(app); }

// Keeps the length readlink returns, as it writes no terminator; the real path is returned when
// realpath succeeds and the unresolved text otherwise.
base::Result<std::string> resolvedExecutable() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return base::Errorf("autostart: get executable path: %w", base::NewError("cannot find executable path"));
  std::string exe(buf, static_cast<size_t>(n));
  char resolved[PATH_MAX];
  if (::realpath(exe.c_str(), resolved) != nullptr) return std::string(resolved);
  return exe;
}

base::Error writeFileAtomic(const std::string& path, std::string_view data, mode_t mode) {
  const std::string dir = base::PathDir(path);
  // For /a/b.plist the template is /a/.b.plist.XXXXXX.tmp: hidden, in the same directory so the
  // rename stays on one file system, with mkstemps told to keep the 4-character ".tmp" suffix
  // after the random part.
  std::string tmpl = dir + "/." + std::string(base::PathBase(path)) + ".XXXXXX.tmp";
  int fd = ::mkstemps(tmpl.data(), 4);
  if (fd < 0) return errnoError("open", tmpl, errno);
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  // Closes the descriptor unless it is already closed (fd set to -1) and removes the temporary
  // file, so no failure leaves it behind.
  auto fail = [&](base::Error err) {
    if (fd >= 0) ::close(fd);
    ::unlink(tmpl.c_str());
    return err;
  };
  size_t written = 0;
  while (written < data.size()) {
    ssize_t w = ::write(fd, data.data() + written, data.size() - written);
    // A write interrupted by a signal is retried; a zero-byte write ends the loop with a
    // short-write error rather than spinning.
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return fail(w < 0 ? errnoError("write", tmpl, errno) : base::Errorf("write %s: short write", tmpl));
    written += static_cast<size_t>(w);
  }
  if (::fchmod(fd, mode) != 0) return fail(errnoError("chmod", tmpl, errno));
  // On disk before it takes the target's name, so a crash leaves the old file or the whole new one.
  if (::fsync(fd) != 0) return fail(errnoError("sync", tmpl, errno));
  if (::close(fd) != 0) {
    fd = -1;
    return fail(errnoError("close", tmpl, errno));
  }
  fd = -1;
  if (::rename(tmpl.c_str(), path.c_str()) != 0) return fail(errnoError("rename", tmpl, errno));
  // The directory is synced so the rename itself survives a crash; failing to open or sync it is
  // not reported.
  if (int dirfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirfd >= 0) {
    ::fsync(dirfd);
    ::close(dirfd);
  }
  return nullptr;
}

// Empty passes, as callers then use the default label; otherwise at most 200 bytes of A-Z, a-z,
// 0-9, '.', '_' and '-', and at the first other byte the character is decoded so the error quotes
// it whole, "é" rather than its first byte.
base::Error validateAutostartIdentifier(std::string_view identifier) {
  if (identifier.empty()) return nullptr;
  if (identifier.size() > 200) {
    return base::Errorf("autostart identifier too long (max 200): %s", base::GoQuote(identifier));
  }
  for (size_t i = 0; i < identifier.size();) {
    const unsigned char c = static_cast<unsigned char>(identifier[i]);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
        c == '-') {
      ++i;
      continue;
    }
    base::utf8::Decoded d = base::utf8::DecodeRune(identifier, i);
    return base::Errorf("autostart identifier contains invalid character %s (allowed: A-Za-z0-9._-)",
                        base::GoQuoteRune(d.rune));
  }
  return nullptr;
}

// Lower-cases ASCII letters, turns spaces and tabs into '-', drops every other character, then
// trims '-', '.' and '_' from both ends: "My App!" gives "my-app", and "  ~~ " gives "---", then
// "" and so "tolvy-app".
std::string autostartSlug(std::string_view name) {
  std::string out;
  for (char ch : name) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-') {
      out.push_back(ch);
    } else if (c >= 'A' && c <= 'Z') {
      out.push_back(static_cast<char>(c - 'A' + 'a'));
    } else if (c == ' ' || c == '\t') {
      out.push_back('-');
    }
  }
  const auto trimmed = [](char c) { return c == '-' || c == '.' || c == '_'; };
  size_t start = 0, end = out.size();
  while (start < end && trimmed(out[start])) ++start;
  while (end > start && trimmed(out[end - 1])) --end;
  out = out.substr(start, end - start);
  return out.empty() ? "tolvy-app" : out;
}

// True when the executable sits at X.app/Contents/MacOS/<name>: its directory is MacOS, that one's
// parent Contents, and the next parent ends in ".app".
bool runningFromAppBundle() {
  base::Result<std::string> exe = resolvedExecutable();
  if (!exe) return false;
  const std::string macos = base::PathDir(*exe);
  const std::string contents = base::PathDir(macos);
  const std::string bundle = base::PathDir(contents);
  return base::PathBase(macos) == "MacOS" && base::PathBase(contents) == "Contents" && bundle.ends_with(".app");
}

// Parses the part of sw_vers -productVersion before the first dot: "14.2.1\n" trims to "14.2.1"
// and gives 14, "13" gives 13. A leading sign is allowed; a part over 10 characters, empty after
// the sign, or holding a non-digit gives 0 and an error.
std::pair<int, base::Error> darwinMajorVersion() {
  base::Result<base::process::Output> out =
      base::process::Run({.Args = {systemToolPath("sw_vers"), "-productVersion"}}, std::chrono::seconds(10));
  if (!out) return {0, out.Err()};
  if (!out->Status.Success()) return {0, base::NewError(out->Status.String())};
  std::string_view text = out->Stdout;
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  const size_t dot = text.find('.');
  std::string_view major = dot == std::string_view::npos || dot == 0 ? text : text.substr(0, dot);
  std::string digits(major);
  size_t i = digits.size() > 0 && (digits[0] == '+' || digits[0] == '-') ? 1 : 0;
  if (i == digits.size() || digits.size() > 10 ||
      !std::all_of(digits.begin() + static_cast<long>(i), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return {0, base::Errorf("strconv.Atoi: parsing %s: invalid syntax", base::GoQuote(digits))};
  }
  return {std::stoi(digits), nullptr};
}

// Replaces &, <, >, both quotes, tab, newline and carriage return with character references, and
// each invalid UTF-8 byte or character outside XML's range with U+FFFD; anything else is copied as
// it is, so "a<b" becomes "a&lt;b".
std::string xmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    base::utf8::Decoded d = base::utf8::DecodeRune(text, i);
    const bool invalid = d.rune == base::utf8::kRuneError && d.size == 1;
    switch (d.rune) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&#34;"; break;
      case '\'': out += "&#39;"; break;
      case '\t': out += "&#x9;"; break;
      case '\n': out += "&#xA;"; break;
      case '\r': out += "&#xD;"; break;
      default:
        if (invalid || !inXMLCharRange(d.rune)) {
          out += "\xEF\xBF\xBD";
        } else {
          out.append(text.substr(i, d.size));
        }
    }
    i += d.size;
  }
  return out;
}

// The executable comes first in ProgramArguments, then the given arguments; the agent runs at load
// and is not kept alive. Every string goes through xmlEscape, and the returned error is null.
std::pair<std::string, base::Error> launchAgentPlist(const std::string& label, const std::string& executable,
                                                     const std::vector<std::string>& arguments) {
  std::string out;
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n";
  out += "<plist version=\"1.0\">\n";
  out += "  <dict>\n";
  out += "    <key>Label</key>\n";
  out += "    <string>" + xmlEscape(label) + "</string>\n";
  out += "    <key>ProgramArguments</key>\n";
  out += "    <array>\n";
  out += "      <string>" + xmlEscape(executable) + "</string>\n";
  for (const std::string& arg : arguments) out += "      <string>" + xmlEscape(arg) + "</string>\n";
  out += "    </array>\n";
  out += "    <key>RunAtLoad</key>\n";
  out += "    <true/>\n";
  out += "    <key>KeepAlive</key>\n";
  out += "    <false/>\n";
  out += "  </dict>\n";
  out += "</plist>\n";
  return {out, nullptr};
}

// Returns the first string inside the array that follows a ProgramArguments key, or "" when there
// is none, the list is empty or no parser can be made; parsing stops once the answer is known.
std::string plistFirstProgramArg(std::string_view data) {
  struct scan {
    XML_Parser parser = nullptr;
    bool sawDict = false;
    std::string lastKey;
    std::string text;
    bool inKey = false;
    bool inArgs = false;
    bool inString = false;
    bool done = false;
    std::string result;
  } s;
  s.parser = XML_ParserCreate(nullptr);
  if (s.parser == nullptr) return "";
  XML_SetUserData(s.parser, &s);
  XML_SetElementHandler(
      s.parser,
      [](void* d, const XML_Char* name, const XML_Char**) {
        auto* x = static_cast<scan*>(d);
        const std::string_view n = name;
        if (n == "dict") x->sawDict = true;
        // Keys count only inside a dict; their text becomes lastKey when the key closes, which
        // lets the next array be recognised as the argument list.
        if (n == "key" && x->sawDict) {
          x->inKey = true;
          x->text.clear();
        }
        if (n == "array" && x->lastKey == "ProgramArguments") x->inArgs = true;
        if (n == "string" && x->inArgs) {
          x->inString = true;
          x->text.clear();
        }
      },
      [](void* d, const XML_Char* name) {
        auto* x = static_cast<scan*>(d);
        const std::string_view n = name;
        if (n == "key" && x->inKey) {
          x->inKey = false;
          x->lastKey = x->text;
        } else if (n == "string" && x->inString) {
          x->result = x->text;
          x->done = true;
          XML_StopParser(x->parser, XML_FALSE);
        } else if (n == "array" && x->inArgs) {
          x->done = true;  // the list ended before any argument
          XML_StopParser(x->parser, XML_FALSE);
        }
      });
  XML_SetCharacterDataHandler(s.parser, [](void* d, const XML_Char* text, int len) {
    auto* x = static_cast<scan*>(d);
    // Text is appended, as expat may deliver it in pieces, and only within a key or argument
    // string, until it reaches kMaxPlistRead.
    if ((x->inKey || x->inString) && x->text.size() < kMaxPlistRead) x->text.append(text, static_cast<size_t>(len));
  });
  const XML_Status status = XML_Parse(s.parser, data.data(), static_cast<int>(data.size()), XML_TRUE);
  XML_ParserFree(s.parser);
  // Only a found argument or a closed empty list counts; a document with neither gives "" whatever
  // status the parse ended with.
  if (s.done) return s.result;
  (void)status;
  return "";
}

// The login-item service.

AutostartStrategy darwinAutostart::strategy() const {
  // A version that cannot be read counts as 0 and so picks the launch agent.
  if (!runningFromAppBundle()) return AutostartStrategyLaunchAgent;
  if (mac::GetBundleID().empty()) return AutostartStrategyLaunchAgent;
  auto [major, err] = darwinMajorVersion();
  if (err) major = 0;
  if (major < 13) return AutostartStrategyLaunchAgent;
  return AutostartStrategySMAppService;
}

base::Result<std::string> darwinAutostart::launchAgentsDir() const {
  base::Error err;
  std::string home = homeDir(err);
  if (err) return base::Errorf("autostart: %w", err);
  return base::JoinPath(base::JoinPath(home, "Library"), "LaunchAgents");
}

std::string darwinAutostart::defaultLabel() const {
  // A bundle identifier that would not pass as a label (it names a file) gives way to the name's slug.
  if (std::string id = mac::GetBundleID(); !id.empty() && !validateAutostartIdentifier(id)) return id;
  return "tolvy.autostart." + autostartSlug(app_.Config().Name);
}

// An invalid identifier fails before anything changes. Under SMAppService a successful
// registration ends here; only the unavailable error falls through to the launch agent, and any
// other registration error is returned.
base::Error darwinAutostart::enable(const AutostartOptions& options) {
  if (base::Error err = validateAutostartIdentifier(options.Identifier)) return err;
  if (strategy() == AutostartStrategySMAppService) {
    base::Error err = smAppServiceRegister();
    if (!err) return nullptr;
    if (err != errSMAppServiceUnavailable()) return base::Errorf("SMAppService register: %w", err);
  }
  return enableLaunchAgent(options);
}

base::Error darwinAutostart::enableLaunchAgent(const AutostartOptions& options) {
  base::Result<std::string> exe = resolvedExecutable();
  if (!exe) return exe.Err();
  base::Result<std::string> dir = launchAgentsDir();
  if (!dir) return dir.Err();
  if (base::Error err = mkdirAll(*dir, 0755)) return base::Errorf("autostart: create LaunchAgents dir: %w", err);
  // The label also names the file: label x.y is written as x.y.plist in the LaunchAgents
  // directory.
  const std::string label = options.Identifier.empty() ? defaultLabel() : options.Identifier;
  const std::string path = base::JoinPath(*dir, label + ".plist");
  auto [plist, plistErr] = launchAgentPlist(label, *exe, options.Arguments);
  if (plistErr) return plistErr;
  if (base::Error err = writeFileAtomic(path, plist, 0644)) return base::Errorf("autostart: write plist: %w", err);
  // launchctl's refusal does not undo the written file: it is loaded at the next login.
  (void)launchctlBootstrap(path);
  return nullptr;
}

base::Error darwinAutostart::disable() {
  std::vector<base::Error> errs;
  // Both strategies are undone, so a launch agent is removed under SMAppService too; its
  // unavailable and not-registered answers are not errors, and the remaining errors are joined
  // into the result.
  if (strategy() == AutostartStrategySMAppService) {
    base::Error err = smAppServiceUnregister();
    if (err && err != errSMAppServiceUnavailable() && err != errSMAppServiceNotRegistered()) {
      errs.push_back(base::Errorf("SMAppService unregister: %w", err));
    }
  }
  if (base::Error err = disableLaunchAgent()) errs.push_back(err);
  return base::Join(std::move(errs));
}

base::Error darwinAutostart::disableLaunchAgent() {
  // Nothing found is success; bootout's result is ignored, and a plist already gone at removal is
  // not an error.
  found agent = findLaunchAgent();
  if (agent.err) return agent.err;
  if (!agent.ok) return nullptr;
  (void)launchctlBootout(agent.path);
  if (::unlink(agent.path.c_str()) != 0 && errno != ENOENT) {
    return base::Errorf("autostart: remove plist: %w", errnoError("remove", agent.path, errno));
  }
  return nullptr;
}

// Checks the .plist files in sorted name order and returns the first whose first program argument
// equals this executable's resolved path. A missing directory means not found without error;
// directories and files that cannot be stat'ed or opened are skipped.
darwinAutostart::found darwinAutostart::findLaunchAgent() const {
  base::Result<std::string> dir = launchAgentsDir();
  if (!dir) return {"", false, dir.Err()};
  base::Result<std::string> exe = resolvedExecutable();
  if (!exe) return {"", false, exe.Err()};
  DIR* d = ::opendir(dir->c_str());
  if (d == nullptr) {
    if (errno == ENOENT) return {};
    return {"", false, base::Errorf("autostart: read LaunchAgents dir: %w", errnoError("open", *dir, errno))};
  }
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name.ends_with(".plist")) names.push_back(std::move(name));
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string path = base::JoinPath(*dir, name);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    std::ifstream in(path, std::ios::binary);
    if (!in) continue;
    std::string data(kMaxPlistRead, '\0');
    in.read(data.data(), static_cast<std::streamsize>(data.size()));
    data.resize(static_cast<size_t>(in.gcount()));
    if (plistFirstProgramArg(data) == *exe) return {path, true, nullptr};
  }
  return {};
}

std::pair<AutostartStatus, base::Error> darwinAutostart::status() {
  // A status of 2 under SMAppService reports enabled with the bundle identifier; otherwise a
  // launch agent for this executable reports enabled with its path, and with neither the status is
  // left at its default.
  if (strategy() == AutostartStrategySMAppService && smAppServiceStatus() == 2) {
    return {{true, mac::GetBundleID(), AutostartStrategySMAppService}, nullptr};
  }
  found agent = findLaunchAgent();
  if (agent.err) return {{}, agent.err};
  if (agent.ok) return {{true, agent.path, AutostartStrategyLaunchAgent}, nullptr};
  return {{}, nullptr};
}

}  // namespace tolvy::application
