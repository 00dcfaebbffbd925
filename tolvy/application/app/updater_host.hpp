// What the updater needs of the application, implemented over it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tolvy/updater/host.hpp"

namespace tolvy::application {

class App;

class updaterHost final : public updater::Host {
 public:
  explicit updaterHost(App& app) : app_(app) {}

  // App::Event.Emit with the same name and values; returns its cancelled flag.
  bool Emit(const std::string& name, std::vector<base::JSON> values) override;
  // A listener without a call limit; the callback gets the event's data (null for none).
  std::function<void()> OnEvent(const std::string& name, std::function<void(const base::JSON&)> callback) override;
  // A new webview window from options, its page allowed to raise simple events, shown at once.
  std::shared_ptr<updater::WindowHandle> OpenWindow(const updater::WindowOptions& options) override;
  // App::Quit: the platform's destroy on the main thread, waited for; nothing before the run.
  void Quit() override;

 private:
  App& app_;
};

}  // namespace tolvy::application
