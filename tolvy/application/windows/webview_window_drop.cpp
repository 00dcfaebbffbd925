// Key presses, file drops and context menus reaching a window.
#include "tolvy/application/windows/webview_window.hpp"
#include "tolvy/application/menus/context_menu.hpp"
#include "tolvy/application/menus/context_menu_manager.hpp"
#include "tolvy/base/json.hpp"
#include "tolvy/base/sprintf.hpp"

namespace tolvy::application {

void WebviewWindow::HandleKeyEvent(const std::string& acceleratorText) {
  onLive([&](webviewWindowImpl& impl) { impl.handleKeyEvent(acceleratorText); });
}

void WebviewWindow::InitiateFrontendDropProcessing(const std::vector<std::string>& filenames, int x, int y) {
  if (liveImpl() == nullptr) return;
  base::JSON paths = base::JSON::array();
  for (const auto& name : filenames) paths.push_back(name);
  // Held back until the page runtime is ready, as every script for the page is.
  ExecJS(base::Sprintf("window._tolvy.handlePlatformFileDrop(%s, %d, %d);",
                       base::json::Write(paths, {.script = true}), x, y));
}

void WebviewWindow::handleDragAndDropMessage(const std::vector<std::string>& filenames,
                                             std::shared_ptr<DropTargetDetails> target) {
  std::map<std::string, std::any> data{{"droppedFiles", filenames}};
  if (target) data.emplace("dropTargetDetails", std::move(target));
  auto event = std::make_shared<WindowEvent>(std::make_shared<WindowEventContext>(std::move(data)));
  // Only listeners, in order, on this task: hooks are not consulted and a cancel stops nothing.
  for (const auto& listener : snapshot(eventListeners_, eventListenersLock_,
                                       static_cast<unsigned>(events::Common::WindowFilesDropped))) {
    listener->callback(event);
  }
}

bool WebviewWindow::feedbackWanted() {
  if (liveImpl() == nullptr) return false;
  std::lock_guard lock(pendingJSMutex_);
  return runtimeLoaded_;
}

void WebviewWindow::HandleDragEnter() {
  if (!feedbackWanted()) return;
  onLive([this](webviewWindowImpl& impl) {
    dragHover_ = {};
    impl.execJS("window._tolvy.handleDragEnter();");
  });
}

void WebviewWindow::HandleDragOver(int x, int y) {
  if (!feedbackWanted()) return;
  // The throttle is decided on the main thread too, so points from several callers are sent in the order
  // they were kept.
  onLive([this, x, y](webviewWindowImpl& impl) {
    if (!dragHover_.moveTo(x, y)) return;
    if (auto* direct = dynamic_cast<dragOverExecutor*>(&impl)) {
      direct->execJSDragOver(x, y);
      return;
    }
    impl.execJS(base::Sprintf("window._tolvy.handleDragOver(%d,%d)", x, y));
  });
}

void WebviewWindow::HandleDragLeave() {
  if (!feedbackWanted()) return;
  onLive([](webviewWindowImpl& impl) { impl.execJS("window._tolvy.handleDragLeave();"); });
}

void App::handleDragAndDropMessage(std::shared_ptr<dragAndDropMessage> message) {
  std::shared_ptr<application::Window> window;
  if (message->windowId <= UINT32_MAX) window = Window.GetByID(static_cast<uint32_t>(message->windowId));
  if (!window) {
    warning("WebviewWindow #%d not found", message->windowId);
    return;
  }
  window->handleDragAndDropMessage(message->filenames, message->DropTarget);
}

void WebviewWindow::OpenContextMenu(const ContextMenuData& data) {
  App* app = globalApplication();
  std::shared_ptr<ContextMenu> menu = app != nullptr ? app->ContextMenu.Get(data.Id) : nullptr;
  if (!menu) {
    Error("no context menu found for id: %s", data.Id);
    return;
  }
  // Every item of the tree carries this opening's data, replacing the last one's, shown or not.
  menu->Menu->setContextData(std::make_shared<ContextMenuData>(data));
  onLive([&](webviewWindowImpl& impl) { impl.openContextMenu(menu->Menu, data); });
}

}  // namespace tolvy::application
