// The platform application behind App: one implementation per platform (macosApp here).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tolvy/application/app/options.hpp"
#include "tolvy/base/result.hpp"

namespace tolvy::application {

class Menu;
struct Screen;

class platformApp {
 public:
  virtual ~platformApp() = default;

  virtual FlagsTable GetFlags(const Options& options) = 0;
  // Asks the native application to terminate.
  virtual void destroy() = 0;
  // Hands a main-thread function ID to the main thread's loop.
  virtual void dispatchOnMainThread(uint32_t id) = 0;
  virtual std::string getAccentColor() = 0;
  virtual uint32_t getCurrentWindowID() = 0;
  virtual base::Result<std::shared_ptr<Screen>> getPrimaryScreen() = 0;
  virtual base::Result<std::vector<std::shared_ptr<Screen>>> getScreens() = 0;
  virtual void hide() = 0;
  virtual bool isDarkMode() = 0;
  virtual bool isOnMainThread() = 0;
  virtual std::string name() = 0;
  // Marks an application-event ID in the native listener table.
  virtual void on(uint32_t eventID) = 0;
  // Runs the native loop on the calling (main) thread.
  virtual base::Error run() = 0;
  virtual void setApplicationMenu(const std::shared_ptr<Menu>& menu) = 0;
  virtual void setIcon(const std::vector<uint8_t>& icon) = 0;
  virtual void show() = 0;
  virtual void showAboutDialog(const std::string& title, const std::string& message,
                               const std::vector<uint8_t>& icon) = 0;
};

}  // namespace tolvy::application
