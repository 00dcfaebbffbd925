/*
 * Resolves a path and shows it with "open", waiting at most a configurable time. OpenFileManager
 * expands environment references, cleans the path, makes it absolute against the working directory
 * and checks with stat that it exists. It then runs a browser::Command up to a deadline fixed on
 * entry, so the time spent resolving counts against the limit. The limit is one atomic value
 * shared by all calls and read only at the start of each. Each failure is wrapped with the name of
 * the step it came from.
 */
#include "tolvy/internal/fileexplorer/fileexplorer.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "tolvy/base/fs.hpp"
#include "tolvy/base/path.hpp"
#include "tolvy/base/sprintf.hpp"
#include "tolvy/internal/browser/command.hpp"

namespace tolvy::internal::fileexplorer {
namespace {

// Kept as a raw nanosecond count so that it can live in an atomic integer that any thread may read
// or set.
std::atomic<std::chrono::nanoseconds::rep> timeLimit{std::chrono::nanoseconds(std::chrono::seconds(10)).count()};

bool isAlphaNum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// Characters that form a one-character special name such as "$*" or "$1". Digits count too, so
// "$12" names only "1" and leaves "2" as plain text.
bool isShellSpecial(char c) {
  switch (c) {
    case '*': case '#': case '$': case '@': case '!': case '?': case '-':
      return true;
    default:
      return c >= '0' && c <= '9';
  }
}

// The name after a "$" and how many bytes it takes; an empty name with a width is bad syntax, eaten.
std::pair<std::string_view, size_t> shellName(std::string_view s) {
  // s is never empty here, because ExpandEnv calls this only when at least one byte follows the
  // "$". "${1}" gives the name "1" with width 3, and "${}" gives an empty name with width 2, so
  // the braces are eaten.
  if (s[0] == '{') {
    if (s.size() > 2 && isShellSpecial(s[1]) && s[2] == '}') return {s.substr(1, 1), 3};
    for (size_t i = 1; i < s.size(); ++i) {
      if (s[i] == '}') {
        if (i == 1) return {{}, 2};
        return {s.substr(1, i - 1), i + 1};
      }
    }
    // With no closing brace, only the "{" is eaten and the rest is copied as text, so "${TOLVY_FX"
    // becomes "TOLVY_FX".
    return {{}, 1};
  }
  if (isShellSpecial(s[0])) return {s.substr(0, 1), 1};
  size_t i = 0;
  while (i < s.size() && isAlphaNum(s[i])) ++i;
  // A "$" followed by a non-name byte, as in "$/x", gives an empty name with width 0, and
  // ExpandEnv keeps that "$".
  return {s.substr(0, i), i};
}

// Takes the message from the generic category and lowers its first letter, so ENOENT gives "no
// such file or directory".
base::Error errnoError(int code) {
  std::string text = std::generic_category().message(code);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return base::NewError(std::move(text));
}

base::Result<std::string> absolute(const std::string& path) {
  if (!path.empty() && path.front() == '/') return base::CleanPath(path);
  std::vector<char> buf(4096);
  // getcwd fails with ERANGE when the buffer is too small, so the buffer doubles from 4096 until
  // the path fits. Any other errno becomes a "getwd" path error.
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return base::MakePathError("getwd", "", errnoError(errno));
    buf.resize(buf.size() * 2);
  }
  return base::JoinPath(buf.data(), path);
}

}  // namespace

std::chrono::nanoseconds TimeLimit() { return std::chrono::nanoseconds(timeLimit.load()); }

void SetTimeLimit(std::chrono::nanoseconds limit) { timeLimit.store(limit.count()); }

std::string ExpandEnv(std::string_view s) {
  std::string out;
  size_t from = 0;
  for (size_t j = 0; j < s.size(); ++j) {
    // A "$" as the last byte is skipped here and copied later with the tail, so "a$" stays "a$".
    if (s[j] != '$' || j + 1 >= s.size()) continue;
    out.append(s.substr(from, j - from));
    auto [name, width] = shellName(s.substr(j + 1));
    if (name.empty() && width == 0) {
      out.push_back('$');  // a "$" not followed by a name stays
    } else if (!name.empty()) {
      if (const char* value = std::getenv(std::string(name).c_str())) out.append(value);
    }
    // With the loop's own increment, j lands on the last byte of the reference. For "$TOLVY_FX/a",
    // width 8 moves j to 8, and from becomes 9, the "/".
    j += width;
    from = j + 1;
  }
  out.append(s.substr(std::min(from, s.size())));
  return out;
}

base::Error OpenFileManager(const std::string& path, bool selectFile) {
  const auto deadline = std::chrono::steady_clock::now() + TimeLimit();

  // Expansion comes before cleaning, so "$HOME/missing/.." collapses lexically and never needs
  // "missing" to exist. Cleaning comes before the absolute step.
  auto resolved = absolute(base::CleanPath(ExpandEnv(path)));
  if (!resolved.Ok()) return base::Errorf("failed to resolve the absolute path: %w", resolved.Err());
  const std::string& target = resolved.Value();

  struct stat info {};
  if (::stat(target.c_str(), &info) != 0) {
    return base::Errorf("failed to access the specified path: %w", base::MakePathError("stat", target, errnoError(errno)));
  }

  std::vector<std::string> args{"open"};
  // "-R" is added only for something that is not a folder when selectFile is set; a folder is
  // always opened as itself.
  if (selectFile && !S_ISDIR(info.st_mode)) args.emplace_back("-R");
  args.push_back(target);

  browser::Command cmd(std::move(args));
  base::Error err = cmd.Start();
  // The wait runs only after a successful start. A tool still running at the deadline is killed,
  // and that surfaces as "signal: killed".
  if (!err) err = cmd.WaitUntil(deadline);
  if (err) return base::Errorf("failed to open the file explorer: %w", err);
  return nullptr;
}

}  // namespace tolvy::internal::fileexplorer
