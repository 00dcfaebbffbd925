// The platform objects behind a Menu and its items, one each once realised. A platform menu rebuilds itself
// from the model on the main thread; a platform item's setters switch to the main thread where the
// platform needs it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tolvy/application/windows/accelerator.hpp"

namespace tolvy::application {

class Menu;

class menuImpl {
 public:
  virtual ~menuImpl() = default;
  // Builds or rebuilds the native menu from the model and waits for it.
  virtual void update() = 0;
};

class menuItemImpl {
 public:
  virtual ~menuItemImpl() = default;
  // Releases the native item.
  virtual void destroy() = 0;
  // None clears the key equivalent.
  virtual void setAccelerator(const std::optional<accelerator>& accel) = 0;
  virtual void setBitmap(const std::vector<uint8_t>& bitmap) = 0;
  virtual void setChecked(bool checked) = 0;
  virtual void setDisabled(bool disabled) = 0;
  virtual void setHidden(bool hidden) = 0;
  virtual void setLabel(const std::string& label) = 0;
  virtual void setTooltip(const std::string& tooltip) = 0;
};

// Makes the platform menu of a menu at its first realisation; null when the platform makes none.
using platformMenuFactory = std::function<std::shared_ptr<menuImpl>(Menu&)>;

}  // namespace tolvy::application
