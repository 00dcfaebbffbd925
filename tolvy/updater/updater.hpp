// The update manager: checks release providers, downloads, verifies and installs new versions.
#pragma once

#include <memory>
#include <string>

namespace tolvy::updater {

// What the updater needs of the application: application-wide events, windows and quitting.
class Host {
 public:
  virtual ~Host() = default;
};

class Updater {
 public:
  explicit Updater(std::shared_ptr<Host> host) : host_(std::move(host)) {}
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;

  // The update state; "unconfigured" until the application configures the updater.
  std::string State() const { return state_; }

 private:
  std::shared_ptr<Host> host_;
  std::string state_ = "unconfigured";
};

}  // namespace tolvy::updater
