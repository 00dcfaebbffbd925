/*
 * Stands in for the native status item in tests. The constructor copies the tray's label, icon,
 * menu, icon position and template flag into a state snapshot. Each platform operation then
 * appends a TrayCall through record and updates that snapshot while still holding the lock record
 * returns. Tests read copies back with Calls, CallsOf, Count and State, script positionWindow
 * failures with FailPositionWindow, and simulate clicks on the main thread with Press.
 * RecordingTrays::Install registers a factory that builds one recorder per realised tray, files it
 * by tray ID and counts how often one was made.
 */
#include "tests/support/recording_tray.hpp"

#include "tolvy/application/app/main_thread.hpp"
#include "tolvy/application/windows/window.hpp"
#include "tolvy/base/mainthread.hpp"

namespace tolvy::tests {

// tray_ is a weak pointer, so the recorder does not keep the application's tray alive; Press
// checks it before reporting.
RecordingTray::RecordingTray(application::SystemTray& tray) : id_(tray.ID()), tray_(tray.weak_from_this()) {
  // What the native item is made from; the tooltip and the dark-mode icon are not handed over.
  state_.label = tray.Label();
  state_.icon = tray.icon();
  state_.menu = tray.menu();
  state_.iconPosition = tray.iconPosition();
  state_.templateIcon = tray.isTemplateIcon();
}

// The lock comes back still held. Callers that keep it update state_ in the same step as the
// recording; callers that discard it release it at the end of the statement.
std::unique_lock<std::mutex> RecordingTray::record(std::string_view op, std::string args) {
  std::unique_lock lock(mu_);
  calls_.push_back(TrayCall{.op = std::string(op), .args = std::move(args), .onMainThread = base::IsMainThread()});
  return lock;
}

std::vector<TrayCall> RecordingTray::Calls() const {
  std::lock_guard lock(mu_);
  return calls_;
}

std::vector<TrayCall> RecordingTray::CallsOf(std::string_view op) const {
  std::lock_guard lock(mu_);
  std::vector<TrayCall> out;
  for (const auto& call : calls_) {
    if (call.op == op) out.push_back(call);
  }
  return out;
}

// Copies the matching calls only to count them, taking the lock once through CallsOf.
size_t RecordingTray::Count(std::string_view op) const { return CallsOf(op).size(); }

RecordedTrayState RecordingTray::State() const {
  std::lock_guard lock(mu_);
  return state_;
}

// The stored error is answered on every positionWindow call until it is replaced.
void RecordingTray::FailPositionWindow(base::Error err) {
  std::lock_guard lock(mu_);
  positionError_ = std::move(err);
}

void RecordingTray::Press(application::TrayButton button) {
  application::InvokeSync([this, button] {
    // A press after the tray is gone is dropped.
    auto tray = tray_.lock();
    if (!tray) return;
    bool hasMenu = false;
    {
      // The menu is read under the lock, but the lock is released before clicked runs. The tray's
      // handler may call back into openMenu, which needs the same non-recursive mutex.
      std::lock_guard lock(mu_);
      hasMenu = state_.menu != nullptr;
    }
    tray->clicked(button, hasMenu);
  });
}

// Callers must already hold mu_. The parsed parts' text is concatenated; if the parser reports an
// error, the raw label is shown instead.
void RecordingTray::showLabel(const std::string& label) {
  auto [parts, err] = application::SystemTrayLabelParser()(label);
  std::string shown;
  for (const auto& part : parts) shown += part.Text;
  state_.label = label;
  state_.shownText = err ? label : shown;
}

void RecordingTray::Hide() {
  auto lock = record("Hide");
  state_.visible = false;
}

void RecordingTray::Show() {
  auto lock = record("Show");
  state_.visible = true;
}

base::Result<application::Rect> RecordingTray::bounds() {
  // The result is discarded, so the lock is released at once; the bounds are a fixed 24x24 square
  // at the origin.
  record("bounds");
  return application::Rect{0, 0, 24, 24};
}

void RecordingTray::destroy() {
  auto lock = record("destroy");
  state_.destroyed = true;
  // A destroyed item also counts as hidden.
  state_.visible = false;
}

base::Result<std::shared_ptr<application::Screen>> RecordingTray::getScreen() {
  record("getScreen");
  return base::NewError("the recording tray has no screen");
}

void RecordingTray::openMenu() {
  auto lock = record("openMenu");
  ++state_.menuOpens;
}

base::Error RecordingTray::positionWindow(const std::shared_ptr<application::Window>& window, int offset) {
  // A null window is recorded as ID 0; window 3 with offset 5 is recorded as "3,5".
  auto lock = record("positionWindow", std::to_string(window ? window->ID() : 0) + "," + std::to_string(offset));
  return positionError_;
}

void RecordingTray::run() {
  auto lock = record("run");
  state_.created = true;
  state_.visible = true;
  // Computes shownText from the label captured at construction, since setLabel may never be
  // called.
  showLabel(state_.label);
}

void RecordingTray::setDarkModeIcon(const std::vector<uint8_t>& icon) {
  auto lock = record("setDarkModeIcon", std::to_string(icon.size()));
  state_.darkModeIcon = icon;
}

void RecordingTray::setIcon(const std::vector<uint8_t>& icon) {
  auto lock = record("setIcon", std::to_string(icon.size()));
  state_.icon = icon;
  // setIcon and setTemplateIcon share the icon field, so whichever ran last decides templateIcon.
  state_.templateIcon = false;
}

void RecordingTray::setIconPosition(application::IconPosition position) {
  auto lock = record("setIconPosition", std::to_string(static_cast<int>(position)));
  state_.iconPosition = position;
}

void RecordingTray::setLabel(const std::string& label) {
  auto lock = record("setLabel", label);
  showLabel(label);
}

void RecordingTray::setMenu(const std::shared_ptr<application::Menu>& menu) {
  auto lock = record("setMenu");
  state_.menu = menu;
}

void RecordingTray::setTemplateIcon(const std::vector<uint8_t>& icon) {
  auto lock = record("setTemplateIcon", std::to_string(icon.size()));
  state_.icon = icon;
  state_.templateIcon = true;
}

void RecordingTray::setTooltip(const std::string& tooltip) {
  auto lock = record("setTooltip", tooltip);
  state_.tooltip = tooltip;
}

std::shared_ptr<RecordingTrays> RecordingTrays::Install(application::App& app) {
  auto trays = std::make_shared<RecordingTrays>();
  // A weak capture keeps the factory from holding the collection alive; once the test drops it,
  // the factory returns null.
  std::weak_ptr<RecordingTrays> weak = trays;
  app.SystemTray.setPlatformTrayFactory(
      [weak](application::SystemTray& tray) -> std::shared_ptr<application::systemTrayImpl> {
        auto self = weak.lock();
        if (!self) return nullptr;
        auto made = std::make_shared<RecordingTray>(tray);
        std::lock_guard lock(self->mu_);
        // A tray realised again replaces its earlier recorder here, while made_ keeps counting.
        self->trays_[tray.ID()] = made;
        ++self->made_[tray.ID()];
        return made;
      });
  return trays;
}

std::shared_ptr<RecordingTray> RecordingTrays::For(uint64_t trayID) const {
  std::lock_guard lock(mu_);
  auto it = trays_.find(trayID);
  return it != trays_.end() ? it->second : nullptr;
}

int RecordingTrays::MadeFor(uint64_t trayID) const {
  std::lock_guard lock(mu_);
  auto it = made_.find(trayID);
  return it != made_.end() ? it->second : 0;
}

}  // namespace tolvy::tests
