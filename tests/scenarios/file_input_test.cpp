// The page's file input in the product's window: the window's delegate shows an open panel as a sheet on
// the page's window with the input's settings, and the files the user chooses reach the page; a cancelled
// panel gives the page no files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/run_app.hpp"
#include "tolvy/application/app/app.hpp"
#include "tolvy/application/windows/webview_window.hpp"
#include "tolvy/toolkit/driver/driver.hpp"

namespace tolvy::application {
namespace {

using tests::RunAppWith;
using toolkit::Driver;
using Files = std::vector<std::string>;

// A folder with two files and a sub-folder, for the user to choose from.
struct Scratch {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("tolvy-file-input-" + std::to_string(::getpid()));
  std::string a = (dir / "a.txt").string();
  std::string b = (dir / "b.png").string();
  std::string folder = (dir / "folder").string();
  Scratch() {
    std::filesystem::create_directories(folder);
    std::ofstream(a) << "a";
    std::ofstream(b) << "b";
  }
  ~Scratch() { std::filesystem::remove_all(dir); }
};

struct Page {
  std::shared_ptr<WebviewWindow> window;
  int number = 0;
  std::shared_ptr<toolkit::WebView> view;
};

Page openPage(App* app) {
  Page p;
  p.window = std::static_pointer_cast<WebviewWindow>(app->Window.NewWithOptions({.Title = "Upload"}));
  p.number = Driver::WindowNumberOf(p.window->NativeWindow());
  p.view = Driver::WebViewOf(p.number);
  return p;
}

TEST(FileInputScenario, TheChosenFilesReachThePageFromASheetWithTheInputsSettings) {
  Scratch s;
  struct Case {
    const char* name;
    toolkit::OpenPanelParameters input;
    Files chosen;
  };
  const Case cases[] = {
      {"one file", {}, {s.a}},
      {"several files", {.AllowsMultipleSelection = true}, {s.a, s.b}},
      {"a folder", {.AllowsDirectories = true}, {s.folder}},
  };
  App* app = New({});
  RunAppWith(app, [&] {
    Page page = openPage(app);
    ASSERT_NE(page.view, nullptr);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      ASSERT_TRUE(Driver::ClickFileInput(*page.view, c.input, {.RequestURL = "tolvy://localhost/"}));
      ASSERT_TRUE(Driver::WaitForPanel());
      const Driver::PanelState panel = Driver::Panels().back();
      EXPECT_TRUE(panel.open);
      EXPECT_EQ(panel.sheetParent, page.number);
      EXPECT_EQ(panel.settings.AllowsMultipleSelection, c.input.AllowsMultipleSelection);
      EXPECT_EQ(panel.settings.CanChooseDirectories, c.input.AllowsDirectories);
      // The page waits while the panel is up.
      EXPECT_EQ(Driver::FileInputFiles(*page.view), std::nullopt);
      ASSERT_TRUE(Driver::ChoosePanelPaths(c.chosen));
      EXPECT_EQ(Driver::FileInputFiles(*page.view), c.chosen);
      EXPECT_TRUE(Driver::Panels().empty());
    }
  });
}

TEST(FileInputScenario, ACancelledPanelGivesThePageNoFiles) {
  Scratch s;
  App* app = New({});
  RunAppWith(app, [&] {
    Page page = openPage(app);
    ASSERT_NE(page.view, nullptr);
    ASSERT_TRUE(Driver::ClickFileInput(*page.view, {}));
    ASSERT_TRUE(Driver::WaitForPanel());
    // A single-file input takes neither two files nor a folder.
    EXPECT_FALSE(Driver::ChoosePanelPaths({s.a, s.b}));
    EXPECT_FALSE(Driver::ChoosePanelPaths({s.folder}));
    ASSERT_TRUE(Driver::CancelPanel());
    EXPECT_EQ(Driver::FileInputFiles(*page.view), Files{});

    // A panel still up as a sheet when its window closes ends as cancelled: the page gets no files.
    ASSERT_TRUE(Driver::ClickFileInput(*page.view, {}));
    ASSERT_TRUE(Driver::WaitForPanel());
    page.window->Close();
    ASSERT_TRUE(Driver::WaitFor([] { return Driver::Panels().empty(); }));
    EXPECT_FALSE(Driver::ChoosePanelPaths({s.a}));
    EXPECT_EQ(Driver::FileInputFiles(*page.view), Files{});
  });
}

}  // namespace
}  // namespace tolvy::application
