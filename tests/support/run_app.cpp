/*
 * Runs an application on the calling thread while a worker waits for the native loop to answer,
 * runs the test body, and then stops the loop. TextLog keeps its texts under one mutex, so
 * handlers on any thread can append while a test reads copies.
 */
#include "tests/support/run_app.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "tolvy/toolkit/application.hpp"
#include "tolvy/toolkit/driver/driver.hpp"

namespace tolvy::tests {

void RunAppWith(application::App* app, const std::function<void()>& body) {
  std::atomic<bool> runReturned{false};
  std::thread worker([&] {
    // The loop runs once the main thread answers; a run that ends early leaves the wait at its deadline.
    if (toolkit::Driver::WaitFor([&] { return runReturned || !toolkit::Driver::MainThreadBlocked(); }) &&
        !runReturned) {
      body();
    } else {
      ADD_FAILURE() << "the application's loop did not start";
    }
    toolkit::Driver::StopLoop();
  });
  base::Error err = app->Run();
  // Setting this lets the worker's wait see that Run ended, so body is skipped and the failure is
  // reported.
  runReturned = true;
  EXPECT_FALSE(err) << err.Message();
  worker.join();
}

void TextLog::Add(std::string text) {
  std::lock_guard lock(mu_);
  texts_.push_back(std::move(text));
}

std::vector<std::string> TextLog::Texts() const {
  std::lock_guard lock(mu_);
  return texts_;
}

size_t TextLog::Size() const {
  std::lock_guard lock(mu_);
  return texts_.size();
}

bool TextLog::Has(const std::string& want) const {
  std::lock_guard lock(mu_);
  return std::find(texts_.begin(), texts_.end(), want) != texts_.end();
}

std::function<void(const std::string&)> TextLog::WarningHandler() {
  // The handler keeps this pointer, so the log must outlive every caller, which Make's leak
  // provides.
  return [this](const std::string& text) { Add(text); };
}

std::function<void(const base::Error&)> TextLog::ErrorHandler() {
  return [this](const base::Error& err) { Add(err.Message()); };
}

}  // namespace tolvy::tests
