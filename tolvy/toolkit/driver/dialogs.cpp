// The Driver's alerts and panels: reading them and answering them as the user.
#include "tolvy/toolkit/alert.hpp"
#include "tolvy/toolkit/driver/driver.hpp"
#include "tolvy/toolkit/panel.hpp"

namespace tolvy::toolkit {
namespace {

// The latest alert is the last in ShownAlerts' order; null when none is shown, which makes every
// answering call return false.
std::shared_ptr<Alert> latestAlert() {
  auto alerts = ShownAlerts();
  return alerts.empty() ? nullptr : alerts.back();
}

std::shared_ptr<Panel> latestPanel() {
  auto panels = OpenPanels();
  return panels.empty() ? nullptr : panels.back();
}

// Runs on the main thread and is false when no alert is shown or the latest alert does not take
// the key; Return is '\r' and Escape is '\x1b'.
bool pressKey(char32_t key) {
  return Driver::OnMain([key] {
    auto alert = latestAlert();
    return alert && alert->ReportKey(key);
  });
}

}  // namespace

// Each alert is read on the main thread while nothing else runs there, so one snapshot never mixes
// states from before and after a change.
std::vector<Driver::AlertState> Driver::Alerts() {
  return OnMain([] {
    std::vector<AlertState> out;
    for (const auto& alert : ShownAlerts()) {
      AlertState s;
      s.style = alert->Style();
      s.messageText = alert->MessageText();
      s.informativeText = alert->InformativeText();
      // iconFormat stays empty when the alert has no icon image; iconName is still copied.
      if (alert->Icon()) s.iconFormat = alert->Icon()->Format();
      s.iconName = alert->IconName();
      for (const auto& b : alert->Buttons()) {
        // buttons and keyEquivalents are filled together, so the same index names the same button
        // in both.
        s.buttons.push_back(b.Title);
        s.keyEquivalents.push_back(b.KeyEquivalent);
      }
      s.windowNumber = alert->WindowNumber();
      s.sheetParent = alert->SheetParentNumber();
      out.push_back(std::move(s));
    }
    return out;
  });
}

bool Driver::WaitForAlert(std::chrono::milliseconds deadline) {
  // Each poll hops to the main thread and waits there; while the main thread is busy a poll
  // blocks, and the deadline is tested only once it returns.
  return WaitFor([] { return OnMain([] { return !ShownAlerts().empty(); }); }, deadline);
}

bool Driver::PressAlertButton(size_t index) {
  return OnMain([index] {
    auto alert = latestAlert();
    return alert && alert->ReportButton(index);
  });
}

bool Driver::PressAlertReturn() { return pressKey(U'\r'); }
bool Driver::PressAlertEscape() { return pressKey(U'\x1b'); }

// Ends the latest alert with any response, without checking it against the alert's buttons; true
// as soon as an alert is shown.
bool Driver::EndAlert(int response) {
  return OnMain([response] {
    auto alert = latestAlert();
    if (!alert) return false;
    alert->End(response);
    return true;
  });
}

int Driver::LiveAlerts() { return Alert::LiveCount(); }

std::vector<Driver::PanelState> Driver::Panels() {
  return OnMain([] {
    std::vector<PanelState> out;
    for (const auto& panel : OpenPanels()) {
      PanelState s;
      s.open = panel->GetKind() == Panel::Kind::Open;
      s.settings = panel->Settings();
      // One extension per allowed content type, in the same order as the settings list them.
      for (const auto& type : panel->Settings().AllowedContentTypes) {
        s.allowedExtensions.push_back(type.PreferredFilenameExtension);
      }
      s.hasDelegate = panel->Delegate() != nullptr;
      s.sheetParent = panel->SheetParentNumber();
      out.push_back(std::move(s));
    }
    return out;
  });
}

bool Driver::WaitForPanel(std::chrono::milliseconds deadline) {
  return WaitFor([] { return OnMain([] { return !OpenPanels().empty(); }); }, deadline);
}

std::optional<bool> Driver::PanelMayChoose(const std::string& path) {
  // The optional tells no panel (empty) apart from a path the latest panel refuses (false).
  return OnMain([&]() -> std::optional<bool> {
    auto panel = latestPanel();
    if (!panel) return std::nullopt;
    return panel->MayChoose(path);
  });
}

bool Driver::ChoosePanelPaths(const std::vector<std::string>& paths) {
  return OnMain([&] {
    auto panel = latestPanel();
    return panel && panel->Choose(paths);
  });
}

bool Driver::CancelPanel() {
  return OnMain([] {
    // False both when no panel is open and when the latest panel's Cancel answers false.
    auto panel = latestPanel();
    return panel && panel->Cancel();
  });
}

}  // namespace tolvy::toolkit
