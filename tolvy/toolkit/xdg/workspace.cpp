/*
 * Maps the two "open" requests a caller can make onto freedesktop tools: a plain target goes to
 * xdg-open, and "-R PATH" asks the session bus's file manager to show the item when that bus name
 * has an owner, else runs xdg-open on the item's folder. Each request becomes a child process
 * through run, which returns an OpenInvocation whose cancel kills the child and which a background
 * task ends with the child's exit code, or as killed. MakeXdgWorkspace hands out the
 * implementation behind the Workspace interface.
 */
#include "tolvy/toolkit/xdg/workspace.hpp"

#include <csignal>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tolvy/base/error.hpp"
#include "tolvy/base/go.hpp"
#include "tolvy/base/process.hpp"

namespace tolvy::toolkit {
namespace {

constexpr char kFileManager[] = "org.freedesktop.FileManager1";

// A file URI of an absolute path, every byte but the unreserved ones and "/" percent-encoded (so that it
// also stands safely in the bus call's text).
std::string fileURI(const std::string& path) {
  // Each byte outside the plain set becomes "%" and two hex digits: a space (0x20) gives c >> 4 =
  // 2 and c & 15 = 0, so "%20"; the first byte 0xC3 of a UTF-8 "é" gives "%C3".
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (const unsigned char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                       c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  return uri;
}

// Whether a file manager owns its name on the session bus.
bool fileManagerPresent() {
  auto out = base::process::Run({.Args = {"gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                                          "--object-path", "/org/freedesktop/DBus", "--method",
                                          "org.freedesktop.DBus.NameHasOwner", kFileManager}},
                                std::chrono::seconds(5));
  // The reply is text such as "(true,)", so only the substring "true" is looked for; a failed
  // gdbus run or a non-zero exit counts as no file manager, which sends the caller to the folder
  // fallback.
  return out.Ok() && out.Value().Status.Success() && out.Value().Stdout.find("true") != std::string::npos;
}

// Starts command; the invocation (recorded as asked) ends with the child's status, or as killed.
base::Result<std::shared_ptr<OpenInvocation>> run(std::vector<std::string> asked, std::vector<std::string> command) {
  auto started = base::process::Child::Start({.Args = std::move(command),
                                              .Stdout = base::process::Stream::Null,
                                              .Stderr = base::process::Stream::Inherit});
  if (!started.Ok()) return started.Err();
  std::shared_ptr<base::process::Child> child = std::move(started).Value();
  // The cancel callback holds its own reference to the child, so the child object lives as long as
  // either the invocation or the waiting task; the result of the kill is dropped.
  auto invocation = std::make_shared<OpenInvocation>(std::move(asked), [child] { (void)child->Signal(SIGKILL); });
  // The wait runs off the caller's thread; a child ended by a signal (Exited false) or a failed
  // Wait both end the invocation as killed.
  base::Go([child, invocation] {
    auto status = child->Wait();
    if (status.Ok() && status.Value().Exited) {
      invocation->End(status.Value().ExitCode);
    } else {
      invocation->EndKilled();
    }
  });
  return invocation;
}

class xdgWorkspace final : public Workspace {
 public:
  base::Result<std::shared_ptr<OpenInvocation>> Open(std::vector<std::string> argv) override {
    if (argv.size() == 2 && argv[0] == "open") {
      // Copied before argv is moved into the invocation's record.
      std::string target = argv[1];
      return run(std::move(argv), {"xdg-open", std::move(target)});
    }
    if (argv.size() == 3 && argv[0] == "open" && argv[1] == "-R") {
      const std::string path = argv[2];
      if (fileManagerPresent()) {
        std::string items = "['";
        items.append(fileURI(path)).append("']");
        return run(std::move(argv), {"gdbus", "call", "--session", "--dest", kFileManager, "--object-path",
                                     "/org/freedesktop/FileManager1", "--method",
                                     "org.freedesktop.FileManager1.ShowItems", std::move(items), ""});
      }
      // Without a file manager the containing folder is opened instead: "/home/u/a.txt" opens
      // "/home/u".
      return run(std::move(argv), {"xdg-open", std::filesystem::path(path).parent_path().string()});
    }
    // Any other shape, such as a flag other than -R or more arguments, is refused without starting
    // a child.
    return base::NewError("open: this desktop's opener takes a URL or file, or -R and a file");
  }
};

}  // namespace

std::unique_ptr<Workspace> MakeXdgWorkspace() { return std::make_unique<xdgWorkspace>(); }

}  // namespace tolvy::toolkit
