/*
 * Runs git as a child process with a 30-second limit and reads the hash of a folder's HEAD commit.
 * run first checks that git is on PATH and returns stdout followed by stderr. When git cannot run
 * or ends unsuccessfully, the error holds the arguments with any URL password shown as "***", the
 * cause, and the trimmed output. HeadHash runs "-C dir rev-parse HEAD" and keeps the first 8
 * characters of the trimmed output.
 */
#include "tolvy/internal/git/git.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "tolvy/base/process.hpp"
#include "tolvy/base/sprintf.hpp"
#include "tolvy/base/url.hpp"

namespace tolvy::internal::git {
namespace {

constexpr std::chrono::seconds kGitTimeout{30};

std::string_view trimSpace(std::string_view s) {
  constexpr std::string_view kSpace = " \t\r\n\v\f";
  const size_t first = s.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  // find_last_not_of cannot fail here, because first already found a non-space byte.
  return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

// Whether an executable of this name is on PATH.
bool onPath(std::string_view program) {
  // An unset PATH is treated as empty, which searches only ".". Any empty entry also means the
  // current folder, so "/usr/bin::/bin" checks /usr/bin, "." and /bin.
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "";
  while (true) {
    const size_t colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + std::string(program);
    if (::access(candidate.c_str(), X_OK) == 0) return true;
    if (colon == std::string_view::npos) return false;
    dirs.remove_prefix(colon + 1);
  }
}

// An argument that is a URL with a password is shown with the password hidden.
std::string redacted(const std::string& arg) {
  base::Result<base::URL> u = base::ParseURL(arg);
  // An argument is returned unchanged when it does not parse as a URL, has no user information, or
  // Password() reports no password.
  if (!u || !u->User || !u->User->Password().second) return arg;
  // The user information escapes "*", so the password is put in as a marker and swapped afterwards.
  constexpr std::string_view kMarker = "tolvyhiddenpassword";
  base::URL shown = *u;
  shown.User = base::Userinfo(u->User->Username(), std::string(kMarker));
  std::string out = shown.String();
  if (const size_t at = out.find(kMarker); at != std::string::npos) out.replace(at, kMarker.size(), "***");
  return out;
}

base::Result<std::string> run(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"git"};
  argv.insert(argv.end(), args.begin(), args.end());
  // Without git on PATH, nothing is started and the single ErrNotInstalled error is returned.
  if (!onPath("git")) return ErrNotInstalled();
  base::Result<base::process::Output> out = base::process::Run({.Args = std::move(argv)}, kGitTimeout);
  base::Error cause;
  std::string combined;
  if (!out) {
    cause = out.Err();
  } else {
    // Output is stdout followed by stderr, so a successful run may also return git's stderr text.
    combined = out->Stdout + out->Stderr;
    if (!out->Status.Success()) cause = base::NewError(out->Status.String());
  }
  if (!cause) return combined;
  std::string shown;
  for (const auto& arg : args) {
    if (!shown.empty()) shown += ' ';
    shown += redacted(arg);
  }
  // Arguments are joined with spaces after redaction, and the combined output goes on its own line
  // after the cause.
  return base::Errorf("git %s: %w\n%s", shown, cause, trimSpace(combined));
}

}  // namespace

// A function-local static, so every call returns the same error object.
const base::Error& ErrNotInstalled() {
  static const base::Error err =
      base::NewError("git is not installed; please install git from https://git-scm.com/downloads");
  return err;
}

base::Result<std::string> HeadHash(const std::string& dir) {
  base::Result<std::string> out = run({"-C", dir, "rev-parse", "HEAD"});
  if (!out) return out.Err();
  const std::string_view hash = trimSpace(*out);
  // Output shorter than 8 characters, empty output included, is an error; a full 40-character hash
  // is cut to its first 8.
  if (hash.size() < 8) return base::Errorf("git rev-parse returned unexpected output %q", hash);
  return std::string(hash.substr(0, 8));
}

}  // namespace tolvy::internal::git
