// The window example on a real display: its window appears with its title and size and shows its page, and the
// README's picture of it waits for the back end's first tick.
#include <fcntl.h>
#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "examples/window/example.hpp"
#include "tests/engine/windows/private_display.hpp"
#include "tests/support/product_window.hpp"
#include "tests/support/run_app.hpp"
#include "tolvy/application/windows/webview_window.hpp"
#include "tolvy/base/slog/handler.hpp"
#include "tolvy/toolkit/application.hpp"
#include "tolvy/toolkit/driver/driver.hpp"
#include "tolvy/toolkit/gtk/window.hpp"

namespace {

using tolvy::toolkit::Driver;

// Whether the window's picture holds more than one colour.
bool drawn(GtkWindow* native) {
  GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(native));
  if (g == nullptr) return false;
  GdkPixbuf* p = gdk_pixbuf_get_from_window(g, 0, 0, gdk_window_get_width(g), gdk_window_get_height(g));
  if (p == nullptr) return false;
  const int channels = gdk_pixbuf_get_n_channels(p);
  const int stride = gdk_pixbuf_get_rowstride(p);
  const guchar* px = gdk_pixbuf_get_pixels(p);
  bool found = false;
  for (int y = 0; y < gdk_pixbuf_get_height(p) && !found; ++y) {
    for (int x = 0; x < gdk_pixbuf_get_width(p) && !found; ++x) {
      found = std::memcmp(px + y * stride + x * channels, px, 3) != 0;
    }
  }
  g_object_unref(p);
  return found;
}

class ExampleWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { tolvy::tests::StartPrivateDisplay(false); }
};

TEST_F(ExampleWindowTest, OpensItsWindowWithItsTitleSizeAndPage) {
  auto* app = tolvy::application::New(example::window::Options(tolvy::base::slog::DiscardLogger()));
  auto window = example::window::Start(app);
  tolvy::tests::RunAppWith(app, [&] {
    const tolvy::tests::ProductWindow product = tolvy::tests::NativeOf(*window);
    ASSERT_NE(product.number, 0);
    auto native = [&] {
      auto w = tolvy::toolkit::Application::Shared().WindowWithNumber(product.number);
      return w ? tolvy::toolkit::NativeWindow(*w) : nullptr;
    };
    // The window shows once its page has loaded: the engine starts its processes first, slower on a loaded
    // machine.
    constexpr std::chrono::seconds kStart{30};
    ASSERT_TRUE(Driver::WaitFor([&] {
      return Driver::OnMain([&] { return native() != nullptr && gtk_widget_get_mapped(GTK_WIDGET(native())); });
    }, kStart));
    Driver::OnMain([&] {
      EXPECT_STREQ(gtk_window_get_title(native()), example::window::kTitle);
      int width = 0;
      int height = 0;
      gtk_window_get_size(native(), &width, &height);
      // The window's content is made one point narrower and lower than asked; its web view, one point
      // larger than that content, is clipped to it.
      EXPECT_EQ(width, example::window::kWidth - 1);
      EXPECT_GT(height, 0);
    });
    EXPECT_TRUE(Driver::WaitFor([&] { return Driver::OnMain([&] { return drawn(native()); }); }, kStart))
        << "the window shows nothing";

    tolvy::toolkit::WebView& page = *product.view;
    ASSERT_TRUE(Driver::WaitForPage(page, "document.getElementById('result') !== null", kStart));
    const std::string text = Driver::PageText(page);
    EXPECT_NE(text.find("Enter a name and click Greet"), std::string::npos) << text;
    // The page is the server example's, in the window example's own words.
    EXPECT_EQ(Driver::RunScript(page, "document.title").Value, example::window::kTitle);
    EXPECT_EQ(Driver::RunScript(page, "document.getElementById('heading').textContent").Value, example::window::kTitle);
    // Greet with no name typed: the bound service answers through the page's runtime.
    ASSERT_TRUE(Driver::ClickElement(page, "#greet"));
    EXPECT_TRUE(Driver::WaitForPage(page, "document.getElementById('result').textContent === 'Hello, World!'"))
        << Driver::PageText(page);
  });
}

// The run script's way without a display: the example in its own process, its log in a file, and window-shot
// waiting for the log's first tick, which the example prints 7 s after its start.
TEST_F(ExampleWindowTest, PictureIsTakenAfterTheFirstTick) {
  char folder[] = "/tmp/tolvy-example-shot.XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const std::string log = std::string(folder) + "/example.log";
  const std::string shot = std::string(folder) + "/shot.png";
  const auto start = std::chrono::steady_clock::now();
  const pid_t example = ::fork();
  ASSERT_GE(example, 0);
  if (example == 0) {
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    ::execl(WINDOW_EXAMPLE, WINDOW_EXAMPLE, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::string command = WINDOW_SHOT;
  command.append(" '").append(example::window::kTitle).append("' ").append(shot).append(" 60 ").append(log);
  command.append(" 'Emitted server-tick event'");
  const int status = std::system(command.c_str());
  const auto taken = std::chrono::steady_clock::now() - start;
  std::ifstream in(log);
  const std::string printed{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ::kill(example, SIGTERM);
  ::waitpid(example, nullptr, 0);
  ASSERT_EQ(status, 0) << printed;
  EXPECT_GE(taken, std::chrono::seconds(7)) << "the picture was taken before the first tick";

  GError* error = nullptr;
  GdkPixbuf* p = gdk_pixbuf_new_from_file(shot.c_str(), &error);
  ASSERT_NE(p, nullptr) << (error != nullptr ? error->message : "");
  // The window's own area: its page, and the application menu's bar above it.
  EXPECT_EQ(gdk_pixbuf_get_width(p), example::window::kWidth - 1);
  EXPECT_GT(gdk_pixbuf_get_height(p), example::window::kHeight - 1);
  EXPECT_LT(gdk_pixbuf_get_height(p), example::window::kHeight - 1 + 60);
  g_object_unref(p);
  std::remove(shot.c_str());
  std::remove(log.c_str());
  ::rmdir(folder);
}

}  // namespace
