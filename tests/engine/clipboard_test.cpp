// The clipboard on a real display is the desktop's: what the runtime's Clipboard sets, another program
// pastes, and the reverse; the page's own Ctrl+C and Ctrl+V use the same one.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "tests/engine/engine_app.hpp"
#include "tests/engine/windows/private_display.hpp"
#include "tests/engine/windows/x_input.hpp"
#include "tolvy/base/process.hpp"

namespace tolvy::application {
namespace {

using tests::EngineApp;
using tests::kStart;
using toolkit::Driver;

constexpr char kPage[] =
    "<!DOCTYPE html><html><body><textarea id=src>copied by keys</textarea><input id=dst>"
    "<script type=module>import '/tolvy/runtime.js'; window.runtimeReady = true;</script></body></html>";

// What the other program reads from the clipboard; nullopt when it finds no text.
std::optional<std::string> peerReads() {
  auto out = base::process::Run({.Args = {TOLVY_CLIPBOARD_PEER, "get"}}, std::chrono::seconds(30));
  if (!out.Ok() || !out.Value().Status.Success()) return std::nullopt;
  return out.Value().Stdout;
}

class EngineClipboard : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { tests::StartPrivateDisplay(true); }
};

TEST_F(EngineClipboard, TheRuntimeThePageAndAnotherProgramShareOneClipboard) {
  EngineApp engine({{"/", {"text/html", kPage}}});
  engine.Run([&](toolkit::WebView& view) {
    ASSERT_TRUE(Driver::WaitForPage(view, "window.runtimeReady === true", kStart));

    // The runtime sets, the other program pastes (the bytes whole).
    Driver::RunScript(view, "tolvy.Clipboard.SetText('from the app \\u00e9').then(() => { window.set = true; })");
    ASSERT_TRUE(Driver::WaitForPage(view, "window.set === true"));
    EXPECT_EQ(peerReads(), "from the app \xc3\xa9");

    // The other program sets, the runtime reads.
    auto peer = base::process::Child::Start({.Args = {TOLVY_CLIPBOARD_PEER, "set", "from another program"}});
    ASSERT_TRUE(peer.Ok()) << peer.Err().Message();
    EXPECT_TRUE(Driver::WaitForPage(
        view, "tolvy.Clipboard.Text().then((t) => { window.seen = t; }), window.seen === 'from another program'"));

    // The page's Ctrl+C puts the selection where the runtime and the other program find it.
    ASSERT_TRUE(tests::WaitForDisplayFocus(engine.Page().number));
    Driver::RunScript(view, "src.focus(); src.select(); true");
    tests::PressKeys("ctrl+c");
    EXPECT_TRUE(Driver::WaitFor([] { return peerReads() == std::optional<std::string>("copied by keys"); }));
    EXPECT_TRUE(Driver::WaitForPage(
        view, "tolvy.Clipboard.Text().then((t) => { window.seen = t; }), window.seen === 'copied by keys'"));

    // What the runtime sets is what the page's Ctrl+V pastes.
    Driver::RunScript(view, "tolvy.Clipboard.SetText('pasted by keys').then(() => { window.set = 'again'; })");
    ASSERT_TRUE(Driver::WaitForPage(view, "window.set === 'again'"));
    Driver::RunScript(view, "dst.focus(); true");
    tests::PressKeys("ctrl+v");
    EXPECT_TRUE(Driver::WaitForPage(view, "dst.value === 'pasted by keys'"));

    peer.Value()->Signal(SIGTERM);
    (void)peer.Value()->Wait();
  });
}

}  // namespace
}  // namespace tolvy::application
