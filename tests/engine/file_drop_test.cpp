// Files dragged from another program onto a window on a real display: with file drop on, the drag is the
// window's (the page's drop target lights up, the application hears of the dropped paths, a drag taken out
// again drops nothing) and the engine's DOM sees none of it; with file drop off it is the engine's own.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "tests/engine/engine_app.hpp"
#include "tests/engine/windows/private_display.hpp"
#include "tests/engine/windows/x_input.hpp"
#include "tolvy/base/process.hpp"
#include "tolvy/toolkit/gtk/drop.hpp"
#include "tolvy/toolkit/gtk/webview.hpp"

namespace tolvy::application {
namespace {

using tests::EngineApp;
using tests::kStart;
using toolkit::Driver;

// A drop target over the page's top-left, and a record of the DOM's own drag events; the page takes any DOM
// drop and keeps what it was given.
constexpr char kPage[] =
    "<!DOCTYPE html><html><body style='margin:0'>"
    "<div id=zone data-file-drop-target style='position:fixed;left:0;top:0;width:300px;height:300px'>zone</div>"
    "<script>window.domDrags = 0; window.domDrops = [];"
    "document.addEventListener('dragenter', () => { window.domDrags++; }, true);"
    "for (const type of ['dragenter', 'dragover'])"
    "  window.addEventListener(type, (e) => { e.preventDefault(); e.dataTransfer.dropEffect = 'copy'; });"
    "window.addEventListener('drop', (e) => { e.preventDefault();"
    "  window.domDrops.push(Array.from(e.dataTransfer.types).map((t) => e.dataTransfer.getData(t)).join(' ')); });</script>"
    "<script type=module>import '/tolvy/runtime.js'; window.runtimeReady = true;</script></body></html>";

constexpr char kLink[] = "https://example.org/page";

constexpr char kActive[] = "zone.classList.contains('file-drop-target-active')";

// A hand's drag with the primary button: down at one point, moved to others in steps (a pause after each,
// for both programs to follow), up where it ends.
void pressAt(int x, int y) {
  tests::MovePointer(x, y);
  tests::SetButton(1, true);
}
void moveInSteps(int fromX, int fromY, int toX, int toY) {
  tests::GlidePointer(fromX, fromY, toX, toY, 25, std::chrono::milliseconds(40));
}
void release() { tests::SetButton(1, false); }

struct screenRect {
  int x = 0, y = 0, width = 0, height = 0;
  int midX() const { return x + width / 2; }
  int midY() const { return y + height / 2; }
};

// The other program, showing its files to drag on the screen's lower right.
class dragSource {
 public:
  explicit dragSource(const std::vector<std::string>& uris) {
    ready_ = std::filesystem::temp_directory_path() / ("tolvy-drag-source-" + std::to_string(::getpid()));
    std::filesystem::remove(ready_);
    std::vector<std::string> args = {TOLVY_DRAG_SOURCE, ready_.string(), "900", "560"};
    args.insert(args.end(), uris.begin(), uris.end());
    auto child = base::process::Child::Start({.Args = args});
    if (child.Ok()) child_ = std::move(child).Value();
  }
  ~dragSource() {
    if (child_) {
      child_->Signal(SIGTERM);
      (void)child_->Wait();
    }
    std::filesystem::remove(ready_);
  }
  // Where its files are on the screen, once it shows them.
  std::optional<screenRect> Area() {
    std::optional<screenRect> area;
    Driver::WaitFor([&] {
      std::ifstream in(ready_);
      screenRect r;
      if (in >> r.x >> r.y >> r.width >> r.height) area = r;
      return area.has_value();
    }, std::chrono::seconds(20));
    return area;
  }

 private:
  std::filesystem::path ready_;
  std::unique_ptr<base::process::Child> child_;
};

// Where the page's point is on the screen.
std::optional<screenRect> pageOnScreen(toolkit::WebView& view) {
  auto* page = dynamic_cast<toolkit::GtkWebView*>(&view);
  if (page == nullptr) return std::nullopt;
  return Driver::OnMain([&]() -> std::optional<screenRect> {
    GtkWidget* widget = page->NativeWidget();
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    if (!gtk_widget_get_mapped(widget) || !GTK_IS_WINDOW(top)) return std::nullopt;
    screenRect r;
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(top), &x, &y);
    if (!gtk_widget_translate_coordinates(widget, top, 0, 0, &r.x, &r.y)) return std::nullopt;
    r.x += x;
    r.y += y;
    r.width = gtk_widget_get_allocated_width(widget);
    r.height = gtk_widget_get_allocated_height(widget);
    return r;
  });
}

// What the application heard of drops: each one's paths and target element.
struct drops {
  std::mutex mu;
  std::vector<std::vector<std::string>> files;
  std::vector<std::string> targets;
  int exits = 0;

  void Listen(WebviewWindow& w) {
    w.OnWindowEvent(events::Common::WindowFilesDropped, [this](const std::shared_ptr<WindowEvent>& event) {
      std::lock_guard lock(mu);
      files.push_back(event->Context()->DroppedFiles().value_or(std::vector<std::string>{}));
      auto target = event->Context()->DropTargetDetails();
      targets.push_back(target ? target->ElementID : "<none>");
    });
    w.OnWindowEvent(events::Mac::WindowFileDraggingExited, [this](const std::shared_ptr<WindowEvent>&) {
      std::lock_guard lock(mu);
      ++exits;
    });
  }
  size_t Dropped() {
    std::lock_guard lock(mu);
    return files.size();
  }
  int Exits() {
    std::lock_guard lock(mu);
    return exits;
  }
};

class EngineFileDrop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { tests::StartPrivateDisplay(true); }

  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("tolvy-drop-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    file_ = (dir_ / "a b \xc3\xa9t\xc3\xa9.txt").string();
    std::ofstream(file_) << "dropped";
    gchar* uri = g_filename_to_uri(file_.c_str(), nullptr, nullptr);
    uri_ = uri;
    g_free(uri);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Runs body with the window shown at the screen's top left, and where its page is on the screen.
  void Run(bool fileDrop, const std::function<void(toolkit::WebView&, screenRect page)>& body) {
    EngineApp engine({{"/", {"text/html", kPage}}});
    engine.Run(
        [&](toolkit::WebView& view) {
          ASSERT_TRUE(Driver::WaitForPage(view, "window.runtimeReady === true", kStart));
          drops_.Listen(*engine.Window());
          std::optional<screenRect> page;
          // The window manager places the window where the application asked (the page's left edge is the
          // frame's) before the page's place on the screen counts.
          ASSERT_TRUE(Driver::WaitFor([&] { return (page = pageOnScreen(view)).has_value() && page->x == 20; }))
              << (page ? page->x : -1) << "," << (page ? page->y : -1);
          body(view, *page);
        },
        {.Width = 500, .Height = 400, .InitialPosition = WindowXY, .X = 20, .Y = 20, .EnableFileDrop = fileDrop});
  }

  // The page's file and a link, which is no file.
  std::vector<std::string> fileAndLink() const { return {uri_, kLink}; }

  std::filesystem::path dir_;
  std::string file_;
  std::string uri_;
  drops drops_;
};

TEST_F(EngineFileDrop, FilesFromAnotherProgramReachThePageAndTheApplicationAndOthersDropNothing) {
  Run(true, [&](toolkit::WebView& view, screenRect page) {
    const int zoneX = page.x + 150, zoneY = page.y + 150;
    {
      dragSource files(fileAndLink());
      const auto source = files.Area();
      ASSERT_TRUE(source) << "the other program showed nothing";

      // Into the drop target, which lights up, and out again: the drag leaves and nothing drops.
      pressAt(source->midX(), source->midY());
      moveInSteps(source->midX(), source->midY(), zoneX, zoneY);
      EXPECT_TRUE(Driver::WaitForPage(view, kActive));
      moveInSteps(zoneX, zoneY, source->midX(), source->midY());
      EXPECT_TRUE(Driver::WaitFor([&] { return drops_.Exits() == 1; }));
      EXPECT_TRUE(Driver::WaitForPage(view, std::string("!") + kActive));
      release();
      EXPECT_FALSE(Driver::WaitFor([&] { return drops_.Dropped() != 0; }, std::chrono::milliseconds(1500)));

      // Dropped on the target: the application hears of the file's path (the link left out) and the target.
      pressAt(source->midX(), source->midY());
      moveInSteps(source->midX(), source->midY(), zoneX, zoneY);
      EXPECT_TRUE(Driver::WaitForPage(view, kActive));
      release();
      ASSERT_TRUE(Driver::WaitFor([&] { return drops_.Dropped() == 1; }));
      {
        std::lock_guard lock(drops_.mu);
        EXPECT_EQ(drops_.files[0], std::vector<std::string>{file_});
        EXPECT_EQ(drops_.targets[0], "zone");
      }
      EXPECT_TRUE(Driver::WaitForPage(view, std::string("!") + kActive));
    }

    // A link alone names no file: the window refuses it, and it drops nothing.
    dragSource link({kLink});
    const auto source = link.Area();
    ASSERT_TRUE(source) << "the other program showed nothing";
    pressAt(source->midX(), source->midY());
    moveInSteps(source->midX(), source->midY(), zoneX, zoneY);
    EXPECT_FALSE(Driver::WaitForPage(view, kActive, std::chrono::milliseconds(1000)));
    release();
    EXPECT_FALSE(Driver::WaitFor([&] { return drops_.Dropped() != 1; }, std::chrono::milliseconds(1500)));

    // The engine saw none of it.
    EXPECT_EQ(Driver::RunScript(view, "window.domDrags").Value, base::JSON(0));
  });
}

TEST_F(EngineFileDrop, WithoutFileDropTheDragIsTheEnginesOwn) {
  Run(false, [&](toolkit::WebView& view, screenRect page) {
    dragSource files(fileAndLink());
    const auto source = files.Area();
    ASSERT_TRUE(source) << "the other program showed nothing";
    pressAt(source->midX(), source->midY());
    moveInSteps(source->midX(), source->midY(), page.x + 150, page.y + 150);
    EXPECT_TRUE(Driver::WaitForPage(view, "window.domDrags > 0"));
    release();
    EXPECT_TRUE(Driver::WaitForPage(view, "window.domDrops.length === 1"));
    // With what the other program gave (the engine keeps the file's address out of the list, not out of
    // every type).
    const base::JSON dropped = Driver::RunScript(view, "window.domDrops[0]").Value;
    EXPECT_TRUE(dropped.is_string() && dropped.get<std::string>().find(uri_) != std::string::npos) << dropped.dump();
    EXPECT_FALSE(Driver::WaitFor([&] { return drops_.Dropped() != 0; }, std::chrono::milliseconds(1500)));
  });
}

// What another program's list of dragged URIs gives as files.
TEST(FileDropURIList, FileURIsAreDecodedAndTheRestLeftOut) {
  const struct {
    const char* list;
    std::vector<std::string> files;
  } cases[] = {
      {"file:///tmp/a%20b%20%C3%A9t%C3%A9.txt\r\nfile:///c\r\n", {"/tmp/a b \xc3\xa9t\xc3\xa9.txt", "/c"}},
      {"# a comment\r\nhttps://example.org/x\r\nfile:///kept\r\n", {"/kept"}},
      {"file://localhost/local\nfile://elsewhere.example/remote\n", {"/local"}},
      {"file:///no-line-end", {"/no-line-end"}},
      {"not a uri\r\n\r\n", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toolkit::FilesOfURIList(c.list), c.files) << c.list;
  }
}

}  // namespace
}  // namespace tolvy::application
