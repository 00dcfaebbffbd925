// The updater window an application chooses: the built-in one (with its own settings), one of its own, or
// none; and the built-in page.
#pragma once

#include <memory>
#include <string>
#include <variant>

#include "tolvy/updater/host.hpp"

namespace tolvy::updater {

struct BuiltinWindow {
  std::string HTML;  // a complete page in place of the built-in one
  std::string CSS;   // style rules added after the built-in page's own
  WindowOptions Options;
};

struct windowNoneType {};

struct byoWindow {
  std::shared_ptr<WindowHandle> handle;
};

// Config::Window: left empty, the built-in window with its defaults.
using WindowOption =
    std::variant<std::monostate, std::shared_ptr<BuiltinWindow>, windowNoneType, std::shared_ptr<byoWindow>>;

// No window at all; the six action events still drive the updater.
WindowOption NoWindow();
// A window the application made itself (see WebviewWindow::AsUpdaterWindow); the updater never shows it.
WindowOption OwnWindow(std::shared_ptr<WindowHandle> handle);

enum windowMode { windowModeBuiltin = 0, windowModeBYO = 1, windowModeNone = 2 };

// The built-in window's settings without InitialHTML.
WindowOptions defaultWindowOptions();

// The built-in page.
const std::string& defaultWindowHTML();

// The page for the built-in window: the application's own HTML, or the built-in page with its CSS added.
std::string composeHTML(const BuiltinWindow* builtin);

}  // namespace tolvy::updater
