/*
 * Adapts App to the updater's host interface: events go through App::Event, windows through
 * App::Window, and quitting through App::Quit, with the JSON values reshaped to fit each side.
 */
#include "tolvy/application/app/updater_host.hpp"

#include <memory>
#include <utility>

#include "tolvy/application/app/app.hpp"
#include "tolvy/application/windows/webview_window.hpp"

namespace tolvy::application {

bool updaterHost::Emit(const std::string& name, std::vector<base::JSON> values) {
  base::JSON data = nullptr;
  // One value is sent as the data itself, several as a JSON array in their order, and none leaves
  // the data null; values "a","b" give ["a","b"] but the single value "a" gives "a".
  if (values.size() == 1) {
    data = std::move(values.front());
  } else if (values.size() > 1) {
    data = base::JSON::array();
    for (auto& v : values) data.push_back(std::move(v));
  }
  return app_.Event.EmitEvent(std::make_shared<CustomEvent>(name, std::move(data)));
}

std::function<void()> updaterHost::OnEvent(const std::string& name,
                                           std::function<void(const base::JSON&)> callback) {
  return app_.Event.On(name, [callback = std::move(callback)](const std::shared_ptr<const CustomEvent>& event) {
    // A null event pointer reaches the callback as a null JSON value.
    callback(event ? event->Data : base::JSON());
  });
}

std::shared_ptr<updater::WindowHandle> updaterHost::OpenWindow(const updater::WindowOptions& options) {
  WebviewWindowOptions opts;
  opts.Title = options.Title;
  opts.Width = options.Width;
  opts.Height = options.Height;
  opts.AlwaysOnTop = options.AlwaysOnTop;
  opts.DisableResize = options.DisableResize;
  opts.Frameless = options.Frameless;
  opts.HTML = options.InitialHTML;
  opts.AllowSimpleEventEmit = true;
  auto win = app_.Window.NewWithOptions(std::move(opts));
  // No window was made: the updater gets a null handle and nothing is shown.
  if (!win) return nullptr;
  win->Show();
  return win->AsUpdaterWindow();
}

void updaterHost::Quit() { app_.Quit(); }

}  // namespace tolvy::application
