// The product's own window on the real page engine: its page comes over the private scheme from the asset
// server and runs, and what the page sees of the answers is what the back end served.
#include <gtest/gtest.h>

#include "tests/engine/engine_app.hpp"

namespace tolvy::application {
namespace {

using tests::EngineApp;
using toolkit::Driver;

TEST(EngineWindow, LoadsItsPageOverThePrivateSchemeFromTheAssetServer) {
  EngineApp engine({
      {"/", {"text/html; charset=utf-8",
             "<!DOCTYPE html><html><head><link rel=stylesheet href=/style.css></head>"
             "<body><p id=greeting>hello from the back end</p><script src=/main.js></script></body></html>"}},
      {"/main.js", {"text/javascript", "window.mainRan = true;"}},
      {"/style.css", {"text/css", "#greeting { color: rgb(1, 2, 3); }"}},
      // No type given: the asset server sniffs one.
      {"/notes", {"", "<html><body>sniffed</body></html>"}},
      {"/bytes", {"application/octet-stream", std::string("\x00\x01\xfe\xff", 4)}},
  });
  engine.Run([&](toolkit::WebView& view) {
    ASSERT_TRUE(Driver::WaitForPage(view, "window.mainRan === true"));
    EXPECT_EQ(Driver::PageText(view), "hello from the back end");
    EXPECT_EQ(Driver::RunScript(view, "location.href").Value, "tolvy://localhost/");
    EXPECT_EQ(Driver::RunScript(view, "getComputedStyle(greeting).color").Value, "rgb(1, 2, 3)");

    // What fetch sees: status, type (given or sniffed) and the exact bytes.
    Driver::RunScript(view, R"(
      window.seen = null;
      Promise.all(['/notes', '/bytes', '/missing'].map(async (path) => {
        const r = await fetch(path);
        const bytes = [...new Uint8Array(await r.arrayBuffer())];
        return {path, status: r.status, type: r.headers.get('content-type'), bytes: bytes.length,
                first: bytes.slice(0, 4)};
      })).then((all) => { window.seen = all; }, (e) => { window.seen = String(e); });
    )");
    ASSERT_TRUE(Driver::WaitForPage(view, "window.seen !== null"));
    const base::JSON seen = Driver::RunScript(view, "window.seen").Value;
    ASSERT_TRUE(seen.is_array()) << seen.dump();
    EXPECT_EQ(seen[0]["status"], 200);
    EXPECT_EQ(seen[0]["type"], "text/html; charset=utf-8");
    EXPECT_EQ(seen[1]["type"], "application/octet-stream");
    EXPECT_EQ(seen[1]["first"], base::JSON::parse("[0, 1, 254, 255]"));
    EXPECT_EQ(seen[2]["status"], 404);
  });
}

}  // namespace
}  // namespace tolvy::application
