#include "tolvy/toolkit/window.hpp"

#include "tolvy/toolkit/application.hpp"

namespace tolvy::toolkit {

std::shared_ptr<Window> Window::Make(NSRect frame, Kind kind) {
  static int lastNumber = 0;
  std::shared_ptr<Window> w(new Window(++lastNumber, frame, kind));
  Application::Shared().addWindow(w);
  return w;
}

void Window::OrderFront() {
  if (closed_) return;
  visible_ = true;
  Application::Shared().orderFront(*this);
}

void Window::OrderOut() {
  if (!visible_) return;
  visible_ = false;
  Application::Shared().resign(*this);
}

void Window::MakeKeyAndOrderFront() {
  if (closed_) return;
  OrderFront();
  Application::Shared().makeKey(shared_from_this());
}

bool Window::IsKeyWindow() const { return Application::Shared().KeyWindow().get() == this; }

bool Window::IsMainWindow() const { return Application::Shared().MainWindow().get() == this; }

void Window::Close() {
  if (closed_) return;
  OrderOut();
  closed_ = true;
  // The delegate may be the last owner of what refers to this window: keep both alive for the call.
  auto self = shared_from_this();
  auto delegate = delegate_;
  if (delegate) delegate->WindowWillClose(*this);
  Application::Shared().windowClosed(*this);
}

std::shared_ptr<toolkit::Screen> Window::Screen() const {
  std::shared_ptr<toolkit::Screen> best;
  double bestArea = 0;
  for (const auto& s : Screen::Screens()) {
    const double area = frame_.OverlapArea(s->Frame());
    if (area > bestArea) {
      best = s;
      bestArea = area;
    }
  }
  return best;
}

void Window::SendEvent(const Event&) { ++mouseEvents_; }

}  // namespace tolvy::toolkit
