// Helpers shared by the package's tests: requests, a recording logger and a file tree.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "tolvy/base/embed.hpp"
#include "tolvy/base/http/recorder.hpp"
#include "tolvy/base/http/request.hpp"
#include "tolvy/base/slog/handler.hpp"
#include "tolvy/base/slog/logger.hpp"

namespace tolvy::internal::assetserver::testing {

// Keeps every record at or above its level.
class recordingHandler final : public base::slog::Handler, public std::enable_shared_from_this<recordingHandler> {
 public:
  // The default level, Debug, keeps all records, including the ones the asset server writes at
  // error level.
  explicit recordingHandler(base::slog::Level level = base::slog::Level::Debug) : level_(level) {}
  bool Enabled(base::slog::Level level) const override { return level >= level_; }
  // Under a lock, because handlers may log from several threads at once; the returned null error
  // means the record was kept.
  base::Error Handle(const base::slog::Record& record) const override {
    std::lock_guard lock(mu_);
    records_.push_back(record);
    return nullptr;
  }
  // Returns this same handler, so derived loggers still append to one list. The attributes and
  // group passed in are dropped.
  std::shared_ptr<const base::slog::Handler> WithAttrs(std::vector<base::slog::Attr>) const override {
    return shared_from_this();
  }
  std::shared_ptr<const base::slog::Handler> WithGroup(std::string_view) const override {
    return shared_from_this();
  }
  // Returns a copy taken under the lock, so callers can iterate without holding it.
  std::vector<base::slog::Record> Records() const {
    std::lock_guard lock(mu_);
    return records_;
  }
  // The records with this message.
  std::vector<base::slog::Record> Find(std::string_view message) const {
    std::vector<base::slog::Record> out;
    for (const auto& r : Records()) {
      if (r.Message == message) out.push_back(r);
    }
    return out;
  }

 private:
  base::slog::Level level_;
  mutable std::mutex mu_;
  mutable std::vector<base::slog::Record> records_;
};

// "key=value" of every attribute of a record, in order.
inline std::vector<std::string> attrTexts(const base::slog::Record& record) {
  std::vector<std::string> out;
  for (const auto& a : record.Attrs) out.push_back(a.String());
  return out;
}

// Builds a request with the background context; a failed build counts as a test failure and yields
// an empty Request. Each header pair is added in order, then RequestURI is filled from the parsed
// URL.
inline base::http::Request newRequest(std::string_view target,
                                      std::initializer_list<std::pair<std::string_view, std::string>> header = {},
                                      std::string_view method = "GET") {
  base::Result<base::http::Request> req = base::http::NewRequest(base::Background(), method, target);
  EXPECT_TRUE(req.Ok()) << target;
  if (!req) return {};
  for (const auto& [k, v] : header) req->Header.Add(k, v);
  req->RequestURI = req->URL.RequestURI();
  return std::move(*req);
}

// Runs the handler synchronously and returns the recorder holding the full reply.
inline base::http::ResponseRecorder serve(base::http::Handler& handler, std::string_view target,
                                          std::initializer_list<std::pair<std::string_view, std::string>> header = {},
                                          std::string_view method = "GET") {
  base::http::Request req = newRequest(target, header, method);
  base::http::ResponseRecorder rec;
  handler.ServeHTTP(rec, req);
  return rec;
}

// The front end of the tests: index.html one level down, as a front-end build leaves it.
inline constexpr std::string_view kIndex = "<!DOCTYPE html><title>home</title>";
inline constexpr std::string_view kApp = "console.log('tolvy app');\n";
inline constexpr std::string_view kSubIndex = "<!DOCTYPE html><title>sub</title>";
inline constexpr std::string_view kAbout = "<!DOCTYPE html><title>about</title>";

// The array is static, so the EmbedFS built from it refers to storage that outlives every test;
// the contents are constexpr views with static storage.
inline base::EmbedFS distTree() {
  static const base::EmbeddedFile files[] = {
      {"dist/index.html", kIndex.data(), kIndex.size()},
      {"dist/app.js", kApp.data(), kApp.size()},
      {"dist/sub/index.html", kSubIndex.data(), kSubIndex.size()},
      {"dist/about.html", kAbout.data(), kAbout.size()},
  };
  return base::EmbedFS(files);
}

}  // namespace tolvy::internal::assetserver::testing
