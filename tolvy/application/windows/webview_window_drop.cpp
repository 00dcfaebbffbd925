// Key presses, file drops and context menus reaching a window.
#include "tolvy/application/windows/webview_window.hpp"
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

// Opening a context menu needs the application's context-menu registry, which does not exist yet.
void WebviewWindow::OpenContextMenu(const ContextMenuData&) {}

}  // namespace tolvy::application
