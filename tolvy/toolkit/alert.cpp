/*
 * Keeps each alert's model and brings it up and down. show opens a panel window, attaches it as a
 * sheet when the parent number resolves to a window or else makes it key, adds the alert to a
 * process-wide shown list and hands it to a backend from the current integration. RunModal nests
 * the main loop until End stops it or an abort or an outer stop ends it. A sheet instead closes
 * inside End and then calls its completion. The report calls turn button presses and key
 * equivalents into End with 1000 plus the button's index.
 */
#include "tolvy/toolkit/alert.hpp"

#include <algorithm>
#include <atomic>

#include "tolvy/toolkit/application.hpp"
#include "tolvy/toolkit/fault.hpp"
#include "tolvy/toolkit/integration.hpp"
#include "tolvy/toolkit/runloop.hpp"
#include "tolvy/toolkit/screen.hpp"
#include "tolvy/toolkit/window.hpp"

namespace tolvy::toolkit {
namespace {

// Counts alerts constructed and not yet destroyed, as LiveCount reports; a shown alert stays
// counted because the shown list holds it.
std::atomic<int> liveAlerts{0};

std::vector<std::shared_ptr<Alert>>& shown() {
  // Allocated once and never freed, so the list stays usable while the process exits.
  static auto* alerts = new std::vector<std::shared_ptr<Alert>>;
  return *alerts;
}

NSRect alertFrame() {
  constexpr double kWidth = 420, kHeight = 180;
  auto screen = Screen::MainScreen();
  if (!screen) return {0, 0, kWidth, kHeight};
  const NSRect f = screen->Frame();
  // Centred across and two thirds of the way along the height: on a 1440 by 900 screen at the
  // origin, x = (1440 - 420) / 2 = 510 and y = (900 - 180) * 2 / 3 = 480.
  return {f.X + (f.Width - kWidth) / 2, f.Y + (f.Height - kHeight) * 2 / 3, kWidth, kHeight};
}

}  // namespace

Alert::Alert() { ++liveAlerts; }
Alert::~Alert() { --liveAlerts; }

std::shared_ptr<Alert> Alert::Make() { return std::shared_ptr<Alert>(new Alert); }

int Alert::LiveCount() { return liveAlerts.load(); }

void Alert::AddButtonWithTitle(std::string title) {
  // Only the first button gets Return: after adding "OK" then "Cancel", Return presses index 0,
  // which answers 1000.
  AlertButton button{std::move(title), buttons_.empty() ? U"\r" : U""};
  buttons_.push_back(std::move(button));
}

void Alert::SetButtonKeyEquivalent(size_t index, std::u32string key) {
  if (index < buttons_.size()) buttons_[index].KeyEquivalent = std::move(key);
}

void Alert::show() {
  // The added "OK" is then the first button and so answers Return.
  if (buttons_.empty()) AddButtonWithTitle("OK");
  shown_ = true;
  // Reset so that an alert ended earlier can be shown and ended again.
  ended_ = false;
  window_ = Window::Make(alertFrame(), Window::Kind::Panel);
  // A sheet is attached to its window (which tells its delegate); any other alert is key on its own.
  if (auto parent = Application::Shared().WindowWithNumber(sheetParent_)) {
    // Holds the alert weakly, so the parent's callback neither keeps it alive nor ends one already
    // destroyed.
    parent->BeginSheet(window_, [weak = weak_from_this()] {
      if (auto self = weak.lock()) self->End(kModalResponseCancel);
    });
  } else {
    window_->MakeKeyAndOrderFront();
  }
  // The strong reference keeps the alert alive while shown even if its caller drops it;
  // shared_from_this needs shared ownership, which the private constructor and Make ensure.
  shown().push_back(shared_from_this());
  // Made on the first show and reused later; with no backend the model runs alone.
  if (!backend_) backend_ = CurrentIntegration().MakeAlertBackend(*this);
  if (backend_) backend_->Show(Application::Shared().WindowWithNumber(sheetParent_));
}

void Alert::close() {
  shown_ = false;
  if (backend_) backend_->Close();
  std::erase(shown(), shared_from_this());
  // Ends the parent's sheet only while this alert's window is still attached to it; a parent that
  // is gone or carries another sheet is left alone.
  if (auto parent = Application::Shared().WindowWithNumber(sheetParent_);
      parent && window_ && parent->AttachedSheet() == window_) {
    parent->EndSheet();
  }
  if (window_) window_->Close();
  window_.reset();
}

int Alert::RunModal() {
  RequireMainThread("Alert::RunModal");
  // Keeps the alert alive across close, which drops the shown list's reference.
  auto self = shared_from_this();
  show();
  Application& app = Application::Shared();
  // AbortModal raises this count before stopping the loop, so a changed count marks an abort and
  // an unchanged one a plain stop.
  const int abortsBefore = app.ModalAborts();
  RunMain();
  if (!ended_) {
    response_ = app.ModalAborts() != abortsBefore ? kModalResponseAbort : kModalResponseStop;
    // A stop meant for an outer loop ended this one: pass it on.
    if (response_ == kModalResponseStop) StopMain();
  }
  // A modal End only stops the loop, so the closing happens here, after it returns.
  close();
  return response_;
}

void Alert::BeginSheetModalForWindow(const std::shared_ptr<Window>& window, std::function<void(int)> completion) {
  RequireMainThread("Alert::BeginSheetModalForWindow");
  completion_ = std::move(completion);
  // 0 when window is null, so no parent window resolves.
  sheetParent_ = window ? window->WindowNumber() : 0;
  show();
}

void Alert::End(int response) {
  RequireMainThread("Alert::End");
  // Makes a second end, such as a button press after the parent's close cancelled the sheet, do
  // nothing.
  if (!shown_ || ended_) return;
  ended_ = true;
  response_ = response;
  // A modal alert only stops its nested loop here; RunModal closes it and returns the response.
  if (sheetParent_ == 0) {
    StopMain();
    return;
  }
  // close may drop the last other reference to this alert.
  auto self = shared_from_this();
  close();
  // Moved into a local so the completion can begin this alert again, setting completion_ anew,
  // while it runs.
  if (auto completion = std::move(completion_)) completion(response);
}

bool Alert::ReportButton(size_t index) {
  RequireMainThread("Alert::ReportButton");
  if (!shown_ || ended_ || index >= buttons_.size()) return false;
  // Index 1 answers 1001.
  End(kAlertFirstButtonReturn + static_cast<int>(index));
  return true;
}

bool Alert::ReportKey(char32_t key) {
  RequireMainThread("Alert::ReportKey");
  for (size_t i = 0; i < buttons_.size(); ++i) {
    // Only a one-character key equivalent can match, and the lowest-indexed matching button is
    // pressed.
    if (buttons_[i].KeyEquivalent == std::u32string(1, key)) return ReportButton(i);
  }
  return false;
}

// 0 once closed, since close resets window_.
int Alert::WindowNumber() const { return window_ ? window_->WindowNumber() : 0; }

// A copy, so callers may end alerts while walking it.
std::vector<std::shared_ptr<Alert>> ShownAlerts() { return shown(); }

}  // namespace tolvy::toolkit
