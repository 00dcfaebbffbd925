// Opening URLs and files in their default applications.
#pragma once

#include <string>

#include "tolvy/base/error.hpp"

namespace tolvy::application {

class App;

class BrowserManager {
 public:
  explicit BrowserManager(App& app) : app_(app) {}
  BrowserManager(const BrowserManager&) = delete;
  BrowserManager& operator=(const BrowserManager&) = delete;

  // Opens url in the default browser; the URL is not checked here. Returns once the opener has started;
  // an opener that then ends badly is reported as a warning.
  base::Error OpenURL(const std::string& url);
  // Opens the file with its default application, the same way.
  base::Error OpenFile(const std::string& path);

 private:
  App& app_;
};

}  // namespace tolvy::application
