// Scenario helpers: run the application on the main thread (the test body) while a worker drives it.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "tolvy/application/app/app.hpp"

namespace tolvy::tests {

// Runs app on the calling (main) thread and body on a worker once the native loop runs; the loop stops
// when body returns, also after a failed assertion inside it.
void RunAppWith(application::App* app, const std::function<void()>& body);

// Collects texts handed to an application's warning or error path. Leaked by Make, because tasks may
// still report while the process ends.
class TextLog {
 public:
  static TextLog* Make() { return new TextLog; }

  void Add(std::string text);
  std::vector<std::string> Texts() const;
  size_t Size() const;
  // Whether some text equals want.
  bool Has(const std::string& want) const;

  std::function<void(const std::string&)> WarningHandler();
  std::function<void(const base::Error&)> ErrorHandler();

 private:
  TextLog() = default;
  mutable std::mutex mu_;
  std::vector<std::string> texts_;
};

}  // namespace tolvy::tests
