// An application whose front end is a few fixed assets, with its one window on the real page engine: the
// body runs on a worker with the window's web view once the window made it.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "tests/support/product_window.hpp"
#include "tests/support/run_app.hpp"
#include "tolvy/application/app/app.hpp"
#include "tolvy/application/windows/webview_window.hpp"
#include "tolvy/base/slog/handler.hpp"
#include "tolvy/toolkit/application.hpp"
#include "tolvy/toolkit/driver/driver.hpp"
#include "tolvy/toolkit/gtk/window.hpp"

namespace tolvy::tests {

// How long a page may take to come up: the engine starts its processes first, slower on a loaded machine.
inline constexpr std::chrono::seconds kStart{30};

struct Asset {
  // "" leaves the type to the asset server.
  std::string type;
  std::string body;
};

class EngineApp {
 public:
  // Assets by path; any other path answers 404.
  explicit EngineApp(std::map<std::string, Asset> assets, application::Options options = {})
      : assets_(std::make_shared<std::map<std::string, Asset>>(std::move(assets))) {
    auto served = assets_;
    if (!options.Logger) options.Logger = base::slog::DiscardLogger();
    if (!options.Assets.Handler) {
      options.Assets.Handler = base::http::HandlerFunc([served](base::http::ResponseWriter& w, base::http::Request& r) {
        auto it = served->find(r.URL.Path);
        if (it == served->end()) {
          w.WriteHeader(404);
          w.Write("not found");
          return;
        }
        if (!it->second.type.empty()) w.Header().Set("Content-Type", it->second.type);
        w.Write(it->second.body);
      });
    }
    app_ = application::New(std::move(options));
  }

  application::App* App() const { return app_; }

  // Opens the window with these options and runs body with its web view.
  void Run(const std::function<void(toolkit::WebView&)>& body, application::WebviewWindowOptions window = {}) {
    if (window.Name.empty()) window.Name = "main";
    RunAppWith(app_, [&] {
      window_ = app_->Window.NewWithOptions(window);
      page_ = NativeOf(*window_);
      ASSERT_TRUE(page_.view) << "the window made no web view";
      body(*page_.view);
    });
  }

  const std::shared_ptr<application::WebviewWindow>& Window() const { return window_; }
  const ProductWindow& Page() const { return page_; }

 private:
  std::shared_ptr<std::map<std::string, Asset>> assets_;
  application::App* app_ = nullptr;
  std::shared_ptr<application::WebviewWindow> window_;
  ProductWindow page_;
};

// The GDK window that shows the window with this number on the display; null while none does. Main thread.
inline GdkWindow* DisplayedWindow(int number) {
  auto w = toolkit::Application::Shared().WindowWithNumber(number);
  GtkWindow* native = w ? toolkit::NativeWindow(*w) : nullptr;
  return native != nullptr ? gtk_widget_get_window(GTK_WIDGET(native)) : nullptr;
}

// Waits until the window with this number has the display's keyboard focus (not the model's key status,
// which a window takes as soon as it asks for the focus), so that keys typed now reach it.
inline bool WaitForDisplayFocus(int number) {
  return toolkit::Driver::WaitFor([number] {
    return toolkit::Driver::OnMain([number] {
      auto w = toolkit::Application::Shared().WindowWithNumber(number);
      GtkWindow* native = w ? toolkit::NativeWindow(*w) : nullptr;
      return native != nullptr && gtk_window_is_active(native);
    });
  });
}

// The same for the engine's own window.
inline bool WaitForDisplayFocus(const EngineApp& engine) { return WaitForDisplayFocus(engine.Page().number); }

}  // namespace tolvy::tests
