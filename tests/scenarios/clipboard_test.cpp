// Text on the clipboard from the application, with another application on the other side of the pasteboard.
#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/run_app.hpp"
#include "tolvy/application/app/app.hpp"
#include "tolvy/toolkit/driver/driver.hpp"
#include "tolvy/toolkit/pasteboard.hpp"

namespace tolvy::application {
namespace {

using namespace std::string_literals;
using tests::RunAppWith;
using toolkit::Driver;

using TextResult = std::pair<std::string, bool>;

TEST(ClipboardScenario, TextGoesToAndComesFromThePasteboard) {
  App* app = New({});
  RunAppWith(app, [&] {
    // From a worker: the call waits for the main thread, where the pasteboard is used (off it, the
    // toolkit would end the process).
    EXPECT_TRUE(app->Clipboard.SetText("hello"));
    EXPECT_EQ(Driver::PasteboardString(), "hello");
    Driver::PutPasteboardText("from elsewhere");
    EXPECT_EQ(app->Clipboard.Text(), TextResult("from elsewhere", true));

    // From the main thread itself.
    EXPECT_TRUE(Driver::OnMain([&] { return app->Clipboard.SetText("on main"); }));
    EXPECT_EQ(Driver::OnMain([&] { return app->Clipboard.Text(); }), TextResult("on main", true));

    // Only something other than text: empty, and still true.
    Driver::PutPasteboardNonText();
    EXPECT_EQ(app->Clipboard.Text(), TextResult("", true));

    // The empty text leaves an empty string, not an empty pasteboard.
    EXPECT_TRUE(app->Clipboard.SetText(""));
    EXPECT_EQ(Driver::PasteboardString(), "");

    // The whole text, also past a NUL byte.
    EXPECT_TRUE(app->Clipboard.SetText("a\0b"s));
    EXPECT_EQ(Driver::PasteboardString(), "a\0b"s);
    EXPECT_EQ(app->Clipboard.Text(), TextResult("a\0b"s, true));

    // Text that is not UTF-8 is refused and what the user had copied stays.
    EXPECT_FALSE(app->Clipboard.SetText("bad \xc3("));
    EXPECT_EQ(Driver::PasteboardString(), "a\0b"s);
  });
}

TEST(ClipboardConcurrencyTest, FourWorkersAtOnce) {
  App* app = New({});
  RunAppWith(app, [&] {
    const int before = Driver::OnMain([] { return toolkit::Pasteboard::General().Accesses(); });
    constexpr int kWorkers = 4, kRounds = 50;
    std::latch start(kWorkers);
    std::vector<std::thread> workers;
    std::atomic<int> bad{0};
    for (int w = 0; w < kWorkers; ++w) {
      workers.emplace_back([&, w] {
        start.arrive_and_wait();
        for (int i = 0; i < kRounds; ++i) {
          if (!app->Clipboard.SetText("w" + std::to_string(w))) ++bad;
          auto [text, ok] = app->Clipboard.Text();
          // Whatever a worker reads is a whole text that some worker put.
          if (!ok || text.size() != 2 || text[0] != 'w' || text[1] < '0' || text[1] >= '0' + kWorkers) ++bad;
        }
      });
    }
    for (auto& t : workers) t.join();
    EXPECT_EQ(bad, 0);
    // Each SetText clears and sets, each Text reads: every one of them reached the pasteboard.
    const int after = Driver::OnMain([] { return toolkit::Pasteboard::General().Accesses(); });
    EXPECT_EQ(after - before, kWorkers * kRounds * 3);
  });
}

}  // namespace
}  // namespace tolvy::application
