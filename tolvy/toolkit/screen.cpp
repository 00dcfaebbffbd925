#include "tolvy/toolkit/screen.hpp"

#include <algorithm>

#include "tolvy/toolkit/application.hpp"
#include "tolvy/toolkit/face.hpp"
#include "tolvy/toolkit/fault.hpp"
#include "tolvy/toolkit/window.hpp"

namespace tolvy::toolkit {
namespace {

// One display of 1920 x 1080 points at scale 1 with a 25-point menu bar, until the Driver says otherwise.
std::vector<std::shared_ptr<Screen>>& screens() {
  static auto* list = new std::vector<std::shared_ptr<Screen>>{std::make_shared<Screen>(Screen::Description{
      .DisplayNumber = 1,
      .LocalizedName = "Built-in Display",
      .Frame = {0, 0, 1920, 1080},
      .VisibleFrame = {0, 0, 1920, 1055},
      .DeviceSize = {1920, 1080},
      .BackingScaleFactor = 1,
      .Rotation = 0,
  })};
  return *list;
}

}  // namespace

double NSRect::OverlapArea(const NSRect& other) const {
  const double w = std::min(X + Width, other.X + other.Width) - std::max(X, other.X);
  const double h = std::min(Y + Height, other.Y + other.Height) - std::max(Y, other.Y);
  return w > 0 && h > 0 ? w * h : 0;
}

std::vector<std::shared_ptr<Screen>> Screen::Screens() {
  RequireMainThread("Screen::Screens");
  // The GTK face reads the display's monitors when it is chosen.
  CurrentFace();
  return screens();
}

std::shared_ptr<Screen> Screen::MainScreen() {
  RequireMainThread("Screen::MainScreen");
  if (auto key = Application::Shared().KeyWindow()) {
    if (auto s = key->Screen()) return s;
  }
  auto list = Screens();
  return list.empty() ? nullptr : list.front();
}

void Screen::SetScreens(std::vector<Description> list) {
  RequireMainThread("Screen::SetScreens");
  std::vector<std::shared_ptr<Screen>> made;
  made.reserve(list.size());
  for (auto& d : list) {
    // A screen described without a visible frame (no menu bar, no dock) shows all of itself.
    if (d.VisibleFrame.Width <= 0 || d.VisibleFrame.Height <= 0) d.VisibleFrame = d.Frame;
    made.push_back(std::make_shared<Screen>(std::move(d)));
  }
  screens() = std::move(made);
}

double DisplayRotation(uint32_t displayNumber) {
  for (const auto& s : screens()) {
    if (s->d_.DisplayNumber == displayNumber) return s->d_.Rotation;
  }
  return 0;
}

}  // namespace tolvy::toolkit
