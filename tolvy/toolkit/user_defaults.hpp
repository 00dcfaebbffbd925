// The user's defaults database as the application sees it: the standard defaults, text values by key
// (such as "AppleInterfaceStyle", "Dark" while the dark appearance is on). Readable from any thread.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace tolvy::toolkit {

class UserDefaults {
 public:
  static UserDefaults& Standard();

  std::optional<std::string> StringForKey(const std::string& key) const;
  void SetString(const std::string& key, std::string value);
  void RemoveObject(const std::string& key);

 private:
  UserDefaults() = default;
  mutable std::mutex mu_;
  std::map<std::string, std::string> values_;
};

}  // namespace tolvy::toolkit
