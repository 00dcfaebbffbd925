// A platform tray for tests: it keeps what the native status item would show, records every call with the
// thread it came on, and presses the item's buttons on the main thread the way the native item reports
// them. Install it with RecordingTrays::Install before trays run.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "tolvy/application/app/app.hpp"
#include "tolvy/application/tray/system_tray.hpp"

namespace tolvy::tests {

struct TrayCall {
  std::string op;
  std::string args;
  bool onMainThread = false;
};

// What the status item shows.
struct RecordedTrayState {
  bool created = false;  // run was called
  bool destroyed = false;
  bool visible = false;
  std::string label;      // as handed over
  std::string shownText;  // the label as the package's label parser leaves it
  std::vector<uint8_t> icon;
  std::vector<uint8_t> darkModeIcon;
  bool templateIcon = false;
  application::IconPosition iconPosition = application::NSImageLeading;
  std::shared_ptr<application::Menu> menu;
  std::string tooltip;
  int menuOpens = 0;
};

class RecordingTray final : public application::systemTrayImpl {
 public:
  explicit RecordingTray(application::SystemTray& tray);

  uint64_t TrayID() const { return id_; }
  std::vector<TrayCall> Calls() const;
  std::vector<TrayCall> CallsOf(std::string_view op) const;
  size_t Count(std::string_view op) const;
  RecordedTrayState State() const;
  // positionWindow answers err from now on (null: succeeds again).
  void FailPositionWindow(base::Error err);
  // The user presses a button on the item: reported to the tray on the main thread; returns once handled.
  void Press(application::TrayButton button);

  void Hide() override;
  void Show() override;
  base::Result<application::Rect> bounds() override;
  void destroy() override;
  base::Result<std::shared_ptr<application::Screen>> getScreen() override;
  void openMenu() override;
  base::Error positionWindow(const std::shared_ptr<application::Window>& window, int offset) override;
  void run() override;
  void setDarkModeIcon(const std::vector<uint8_t>& icon) override;
  void setIcon(const std::vector<uint8_t>& icon) override;
  void setIconPosition(application::IconPosition position) override;
  void setLabel(const std::string& label) override;
  void setMenu(const std::shared_ptr<application::Menu>& menu) override;
  void setTemplateIcon(const std::vector<uint8_t>& icon) override;
  void setTooltip(const std::string& tooltip) override;

 private:
  std::unique_lock<std::mutex> record(std::string_view op, std::string args = {});
  void showLabel(const std::string& label);

  const uint64_t id_;
  std::weak_ptr<application::SystemTray> tray_;
  mutable std::mutex mu_;
  std::vector<TrayCall> calls_;
  RecordedTrayState state_;
  base::Error positionError_;
};

// Makes every tray of the application realise on a RecordingTray.
class RecordingTrays {
 public:
  static std::shared_ptr<RecordingTrays> Install(application::App& app);

  // The platform tray made for a tray, or null before it ran.
  std::shared_ptr<RecordingTray> For(uint64_t trayID) const;
  // How many platform trays were made for a tray.
  int MadeFor(uint64_t trayID) const;

 private:
  mutable std::mutex mu_;
  std::map<uint64_t, std::shared_ptr<RecordingTray>> trays_;
  std::map<uint64_t, int> made_;
};

}  // namespace tolvy::tests
