// The macOS platform application.
#pragma once

#include "tolvy/application/app/platform_app.hpp"

namespace tolvy::application {

class App;

class macosApp final : public platformApp {
 public:
  explicit macosApp(App& parent) : parent_(parent) {}

  FlagsTable GetFlags(const Options& options) override;
  void destroy() override;
  void dispatchOnMainThread(uint32_t id) override;
  std::string getAccentColor() override;
  uint32_t getCurrentWindowID() override;
  base::Result<std::shared_ptr<Screen>> getPrimaryScreen() override;
  base::Result<std::vector<std::shared_ptr<Screen>>> getScreens() override;
  void hide() override;
  bool isDarkMode() override;
  bool isOnMainThread() override;
  std::string name() override;
  void on(uint32_t eventID) override;
  base::Error run() override;
  void setApplicationMenu(const std::shared_ptr<Menu>& menu) override;
  void setIcon(const std::vector<uint8_t>& icon) override;
  void show() override;
  void showAboutDialog(const std::string& title, const std::string& message,
                       const std::vector<uint8_t>& icon) override;

 private:
  // Reads the system's screens and lays them out in the screen manager.
  base::Error processAndCacheScreens();
  // The listeners that raise the common application events and answer a reopen (events/).
  void setupCommonEvents();

  [[maybe_unused]] App& parent_;
  std::shared_ptr<Menu> applicationMenu_;
  // Whether applicationMenu_ is a default menu made for a caller that set none.
  bool showsDefaultMenu_ = false;
};

}  // namespace tolvy::application
