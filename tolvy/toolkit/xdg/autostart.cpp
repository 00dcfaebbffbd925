/*
 * Writes and removes the login autostart entries of the desktop session. entryPath checks the
 * label and places it in AutostartDirectory; DesktopExecLine checks each argument, quotes it by
 * the Exec rules, joins the arguments with spaces and escapes the whole line as a string value;
 * WriteAutostartEntry builds the entry from these, writes it to a temporary file beside the target
 * and renames it into place. RemoveAutostartEntry deletes the entry the same label names.
 */
#include "tolvy/toolkit/xdg/autostart.hpp"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "tolvy/base/sprintf.hpp"
#include "tolvy/base/utf8.hpp"

namespace tolvy::toolkit {
namespace {

namespace fs = std::filesystem;

// Characters that make an Exec argument need quotes.
constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";

// One argument as the Exec rules take it: "%" doubled, and quoted when it is empty or holds a reserved
// character, with '"', '`', '$' and '\' escaped inside the quotes.
std::string quoteArgument(std::string_view arg) {
  // For example "a b" becomes "a b" in quotes, "50%" stays unquoted as "50%%", and $x becomes
  // "\$x" in quotes.
  const bool quoted = arg.empty() || arg.find_first_of(reserved) != std::string_view::npos;
  std::string out;
  if (quoted) out += '"';
  for (char c : arg) {
    if (c == '%') {
      out += "%%";
      continue;
    }
    if (quoted && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    out += c;
  }
  if (quoted) out += '"';
  return out;
}

// A value of type string (or localestring) as a key file holds it on one line.
std::string escapeValue(std::string_view value) {
  std::string out;
  for (char c : value) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  // Only a leading space is encoded as \s, since a key file reader drops the leading whitespace of
  // a value.
  if (!out.empty() && out.front() == ' ') out.replace(0, 1, "\\s");
  return out;
}

base::Error checkText(std::string_view what, std::string_view text) {
  if (!base::utf8::Valid(text)) return base::Errorf("%s %q is not UTF-8", what, text);
  for (unsigned char c : text) {
    // Tab, line feed and carriage return are allowed because escapeValue writes them as \t, \n and
    // \r.
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7f) {
      return base::Errorf("%s %q holds a control character", what, text);
    }
  }
  // A null error means the text passed.
  return nullptr;
}

base::Result<std::string> entryPath(const std::string& label) {
  // Rejects empty labels, labels with a slash and those starting with '.', which also covers "."
  // and "..".
  if (label.empty() || label.find('/') != std::string::npos || label.front() == '.') {
    return base::Errorf("autostart entry name %q is not a file name", label);
  }
  base::Result<std::string> dir = AutostartDirectory();
  if (!dir) return dir.Err();
  // For example label "sync" with HOME /h and no XDG_CONFIG_HOME gives
  // /h/.config/autostart/sync.desktop.
  return *dir + "/" + label + ".desktop";
}

}  // namespace

base::Result<std::string> AutostartDirectory() {
  // A relative configuration folder is ignored, as the base directory rules say.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/') {
    return std::string(config) + "/autostart";
  }
  const char* home = std::getenv("HOME");
  // A relative HOME is refused too, under the same message.
  if (home == nullptr || home[0] != '/') return base::NewError("autostart: $HOME is not set");
  return std::string(home) + "/.config/autostart";
}

base::Result<std::string> DesktopExecLine(const std::vector<std::string>& argv) {
  // argv[0] is the program, so it must not be empty.
  if (argv.empty() || argv.front().empty()) return base::NewError("autostart: no program to start");
  std::string line;
  for (const std::string& arg : argv) {
    // Each argument is checked before quoting, so no control character other than tab, LF or CR
    // reaches the line.
    if (base::Error err = checkText("autostart: argument", arg)) return err;
    if (!line.empty()) line += ' ';
    line += quoteArgument(arg);
  }
  // The whole line is escaped after quoting: {"tool", "a b"} gives tool "a b", with any backslash,
  // tab or newline then encoded.
  return escapeValue(line);
}

base::Error WriteAutostartEntry(const std::string& label, const std::vector<std::string>& argv) {
  base::Result<std::string> path = entryPath(label);
  if (!path) return path.Err();
  if (base::Error err = checkText("autostart: name", label)) return err;
  base::Result<std::string> exec = DesktopExecLine(argv);
  if (!exec) return exec.Err();
  const std::string text = "[Desktop Entry]\nType=Application\nName=" + escapeValue(label) + "\nExec=" + *exec + "\n";

  std::error_code ec;
  const fs::path target(*path);
  fs::create_directories(target.parent_path(), ec);
  if (ec) return base::Errorf("autostart: create %s: %s", target.parent_path().string(), ec.message());
  // Written beside the entry and renamed over it: the session never reads half an entry.
  const fs::path temporary =
      target.parent_path() / base::Sprintf(".%s.%d.tmp", target.filename().string(), static_cast<int>(::getpid()));
  {
    // trunc empties a temporary file that an earlier attempt by the same process left behind.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    // Checked after close, so a failed open, write or flush all land here and the partial file is
    // removed.
    if (!out) {
      fs::remove(temporary, ec);
      return base::Errorf("autostart: write %s failed", temporary.string());
    }
  }
  // The rename replaces any earlier entry of the same name in one step.
  fs::rename(temporary, target, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return base::Errorf("autostart: write %s: %s", target.string(), ec.message());
  }
  return nullptr;
}

base::Error RemoveAutostartEntry(const std::string& label) {
  base::Result<std::string> path = entryPath(label);
  if (!path) return path.Err();
  std::error_code ec;
  // With an error_code, removing a file that does not exist returns false without setting ec, so a
  // missing entry is no error.
  fs::remove(*path, ec);
  if (ec) return base::Errorf("autostart: remove %s: %s", *path, ec.message());
  return nullptr;
}

}  // namespace tolvy::toolkit
