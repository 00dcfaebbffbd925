// Scenario helpers for tests that start the test application (tests/programs) as real processes.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "tolvy/base/process.hpp"
#include "tolvy/toolkit/driver/driver.hpp"

extern char** environ;

namespace tolvy::tests {

// The folders made by makeTestDir, removed when the test process ends: one may hold a copy of the test
// application, hundreds of megabytes under the sanitizers.
struct testDirs {
  std::vector<std::string> paths;
  ~testDirs() {
    for (const std::string& path : paths) {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  }
};

// A fresh private folder for one test; its processes keep their temporary files there.
inline std::string makeTestDir() {
  static testDirs made;
  std::string tmpl = "/tmp/tolvy-scenario-XXXXXX";
  if (::mkdtemp(tmpl.data()) == nullptr) return "";
  made.paths.push_back(tmpl);
  return tmpl;
}

// This process's environment with the entries of extra put over it ("NAME=value").
inline std::vector<std::string> environmentWith(const std::vector<std::string>& extra) {
  std::vector<std::string> out;
  auto overridden = [&](const std::string& entry) {
    const std::string name = entry.substr(0, entry.find('=') + 1);
    for (const auto& e : extra) {
      if (e.starts_with(name)) return true;
    }
    return false;
  };
  for (char** e = environ; *e != nullptr; ++e) {
    if (!overridden(*e)) out.emplace_back(*e);
  }
  out.insert(out.end(), extra.begin(), extra.end());
  return out;
}

// One running test application, reporting into its own file.
class testApp {
 public:
  testApp(std::string out, std::unique_ptr<base::process::Child> child) : out_(std::move(out)), child_(std::move(child)) {}

  static std::unique_ptr<testApp> Start(const std::string& outFile, std::vector<std::string> args,
                                        const std::vector<std::string>& env, const std::string& dir = "") {
    return StartCommand(outFile, {}, std::move(args), env, dir);
  }
  // Start with a command that runs the application (such as one that changes the user) before it.
  static std::unique_ptr<testApp> StartCommand(const std::string& outFile, std::vector<std::string> command,
                                               std::vector<std::string> args, const std::vector<std::string>& env,
                                               const std::string& dir = "") {
    std::vector<std::string> argv = std::move(command);
    argv.push_back(TOLVY_TEST_APP);
    for (auto& a : args) argv.push_back(std::move(a));
    std::vector<std::string> all = env;
    all.push_back("TOLVY_TEST_OUT=" + outFile);
    auto child = base::process::Child::Start(
        {.Args = argv, .Env = environmentWith(all), .Dir = dir, .Stdout = base::process::Stream::Capture,
         .Stderr = base::process::Stream::Capture});
    EXPECT_TRUE(child.Ok()) << child.Err().Message();
    if (!child) return nullptr;
    return std::make_unique<testApp>(outFile, std::move(*child));
  }

  std::vector<std::string> Lines() const {
    std::ifstream in(out_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // Lines that start with prefix, the prefix cut off.
  std::vector<std::string> With(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& l : Lines()) {
      if (l.starts_with(prefix)) out.push_back(l.substr(prefix.size()));
    }
    return out;
  }
  bool WaitFor(const std::string& prefix, size_t count = 1) const {
    return toolkit::Driver::WaitFor([&] { return With(prefix).size() >= count; }, std::chrono::seconds(20));
  }
  base::process::Child& Process() { return *child_; }
  base::Result<base::process::Status> Wait() { return child_->Wait(std::chrono::seconds(20)); }
  std::string Output() const { return child_->Stdout() + child_->Stderr(); }
  // Waits for the application to end; when it did not end with success, says how it ended and what it wrote.
  ::testing::AssertionResult EndsWithSuccess() {
    base::Result<base::process::Status> status = Wait();
    if (status.Ok() && status->Success()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << (status.Ok() ? status->String() : status.Err().Message())
                                         << "; what it wrote:\n" << Output();
  }

 private:
  std::string out_;
  std::unique_ptr<base::process::Child> child_;
};

}  // namespace tolvy::tests
