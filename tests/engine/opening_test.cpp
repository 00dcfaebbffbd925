// Opening URLs and files on a desktop: the desktop's xdg-open runs the handler registered for the URL's
// scheme or the file's type (here a recording handler, registered in the test's own XDG folders), a URL
// the validator refuses never reaches it, and an opener that fails is the caller's error.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/engine/engine_app.hpp"
#include "tests/engine/windows/private_display.hpp"

namespace tolvy::application {
namespace {

using tests::EngineApp;
using tests::kStart;
using toolkit::Driver;

constexpr char kRuntimePage[] =
    "<!DOCTYPE html><html><body><script type=module>import '/tolvy/runtime.js'; window.runtimeReady = true;"
    "</script></body></html>";

std::string root;

void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

std::string opened() {
  std::ifstream in(root + "/opened");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class EngineOpening : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tests::StartPrivateDisplay(true);
    char dir[] = "/tmp/tolvy-open-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    root = dir;
    for (const char* sub : {"/data", "/data/applications", "/config", "/files"}) ::mkdir((root + sub).c_str(), 0700);
    // The desktop's handlers are these only: no system-wide one, no browser to fall back on, no session bus.
    ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (root + "/data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (root + "/config").c_str(), 1);
    ::unsetenv("XDG_CURRENT_DESKTOP");
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::setenv("BROWSER", "false", 1);
    write(root + "/record", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + root + "/opened'\n");
    write(root + "/refuse", "#!/bin/sh\nexit 1\n");
    ::chmod((root + "/record").c_str(), 0700);
    ::chmod((root + "/refuse").c_str(), 0700);
    write(root + "/data/applications/tolvy-record.desktop",
          "[Desktop Entry]\nType=Application\nName=Record\nExec=" + root +
              "/record %u\nMimeType=x-scheme-handler/https;text/plain;inode/directory;\n");
    write(root + "/data/applications/tolvy-refuse.desktop",
          "[Desktop Entry]\nType=Application\nName=Refuse\nExec=" + root + "/refuse %u\nMimeType=application/json;\n");
    write(root + "/config/mimeapps.list",
          "[Default Applications]\nx-scheme-handler/https=tolvy-record.desktop\ntext/plain=tolvy-record.desktop\n"
          "inode/directory=tolvy-record.desktop\napplication/json=tolvy-refuse.desktop\n");
    write(root + "/files/note.txt", "a note\n");
    write(root + "/files/data.json", "{\"a\": 1}\n");
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(root); }
};

TEST_F(EngineOpening, TheDesktopsHandlersOpenWhatTheApplicationAsksAndTheirFailureIsTold) {
  EngineApp engine({{"/", {"text/html", kRuntimePage}}});
  engine.Run([&](toolkit::WebView& view) {
    ASSERT_TRUE(Driver::WaitForPage(view, "window.runtimeReady === true", kStart));

    // A URL the validator refuses is refused and reaches no handler; an https one reaches its handler.
    Driver::RunScript(view, R"(
      window.results = {};
      const settle = (name, p) => p.then(() => { results[name] = 'opened'; },
                                         (e) => { results[name] = 'refused: ' + e.message; });
      settle('script', tolvy.Browser.OpenURL('javascript:alert(1)'));
      settle('web', tolvy.Browser.OpenURL('https://example.invalid/a?b=c'));
    )");
    ASSERT_TRUE(Driver::WaitForPage(view, "Object.keys(window.results).length === 2"));
    const base::JSON r = Driver::RunScript(view, "window.results").Value;
    EXPECT_EQ(r["web"], "opened");
    EXPECT_NE(r["script"].get<std::string>().find("refused"), std::string::npos) << r;
    ASSERT_TRUE(Driver::WaitFor([] { return opened().find("https://example.invalid/") != std::string::npos; }));
    EXPECT_EQ(opened().find("javascript"), std::string::npos) << opened();

    // A file opens with the handler of its type; revealing one without a file manager opens its folder.
    EXPECT_EQ(engine.App()->Browser.OpenFile(root + "/files/note.txt"), nullptr);
    EXPECT_TRUE(Driver::WaitFor([] { return opened().find("/files/note.txt") != std::string::npos; })) << opened();
    EXPECT_EQ(engine.App()->Env.OpenFileManager(root + "/files/note.txt", true), nullptr);
    EXPECT_TRUE(Driver::WaitFor([] { return opened().find(root + "/files\n") != std::string::npos; })) << opened();

    // A handler that fails leaves the opener without a way to open the file: the caller gets its status.
    base::Error err = engine.App()->Env.OpenFileManager(root + "/files/data.json", false);
    ASSERT_NE(err, nullptr);
    EXPECT_NE(err.Message().find("exit status"), std::string::npos) << err.Message();
  });
}

}  // namespace
}  // namespace tolvy::application
