#include "tests/browser/host/product_window_bridge.hpp"

#include <chrono>

#include "tests/browser/host/browser_bridge.hpp"
#include "tolvy/toolkit/driver/driver.hpp"

namespace tolvy::tests::browser {
namespace {

using namespace std::chrono_literals;
using toolkit::Driver;

// The web view is looked up by its window's number each time: a closed window has none.
class ProductPage final : public BridgedWindow {
 public:
  explicit ProductPage(int windowNumber) : windowNumber_(windowNumber) {}

  toolkit::WebView* View() override {
    view_ = Driver::WebViewOf(windowNumber_);
    return view_.get();
  }
  void Loaded() override { Driver::FinishNavigation(Driver::WebViewOf(windowNumber_)); }

 private:
  const int windowNumber_;
  // The last view handed out, kept while the bridge uses it on the main thread.
  std::shared_ptr<toolkit::WebView> view_;
};

}  // namespace

int ServeProductWindow(const std::shared_ptr<application::WebviewWindow>& window, std::string& why) {
  if (!Driver::WaitFor([] { return !Driver::MainThreadBlocked(); }, 30s)) {
    why = "the application's loop did not start";
    return 0;
  }
  int number = 0;
  const bool made = Driver::WaitFor(
      [&] {
        number = Driver::WindowNumberOf(window->NativeWindow());
        return number != 0 && Driver::WebViewOf(number) != nullptr;
      },
      30s);
  if (!made) {
    why = "the window made no native window with a web view";
    return 0;
  }
  return Serve(std::make_shared<ProductPage>(number), why);
}

}  // namespace tolvy::tests::browser
