/*
 * Polls through the Driver for the window's native number, then its web view; if WaitFor gives up,
 * view stays null.
 */
#include "tests/support/product_window.hpp"

namespace tolvy::tests {

ProductWindow NativeOf(application::Window& window) {
  using toolkit::Driver;
  ProductWindow found;
  Driver::WaitFor([&] {
    found.number = Driver::WindowNumberOf(window.NativeWindow());
    found.view = found.number != 0 ? Driver::WebViewOf(found.number) : nullptr;
    return found.view != nullptr;
  });
  return found;
}

}  // namespace tolvy::tests
