// The application's asset chain as New builds it: the application's middleware outermost around the
// asset server, the application's handler behind it, and the asset server's logger.
#include <gtest/gtest.h>

#include <mutex>

#include "tolvy/application/app/app.hpp"
#include "tolvy/base/embed.hpp"
#include "tolvy/base/http/recorder.hpp"
#include "tolvy/internal/assetserver/assetserver.hpp"
#include "tolvy/internal/assetserver/fileserver.hpp"

namespace tolvy::application {
namespace {

using base::http::HandlerFunc;
using base::http::HandlerPtr;
using base::http::Request;
using base::http::ResponseWriter;

// The tests compare response bodies against these byte for byte.
constexpr std::string_view kIndex = "<!DOCTYPE html><title>app</title>";
constexpr std::string_view kScript = "export const x = 1;\n";

base::EmbedFS frontEnd() {
  // Static, so the EmbedFS still points at live entries after this function returns. The tests
  // expect these files at "/" and "/main.js".
  static const base::EmbeddedFile files[] = {
      {"frontend/dist/index.html", kIndex.data(), kIndex.size()},
      {"frontend/dist/main.js", kScript.data(), kScript.size()},
  };
  return base::EmbedFS(files);
}

// Collects the messages of the records it is given.
class messages final : public base::slog::Handler, public std::enable_shared_from_this<messages> {
 public:
  bool Enabled(base::slog::Level) const override { return true; }
  base::Error Handle(const base::slog::Record& record) const override {
    // Log records may arrive from any thread that serves a request; Handle is const, so the fields
    // it fills are mutable.
    std::lock_guard lock(mu_);
    seen_.push_back(record.Message);
    return nullptr;
  }
  // Attributes and groups are dropped and the same collector is returned, so derived loggers still
  // record into this list.
  std::shared_ptr<const base::slog::Handler> WithAttrs(std::vector<base::slog::Attr>) const override {
    return shared_from_this();
  }
  std::shared_ptr<const base::slog::Handler> WithGroup(std::string_view) const override {
    return shared_from_this();
  }
  // Matches whole messages only, not substrings.
  bool Saw(std::string_view message) const {
    std::lock_guard lock(mu_);
    return std::find(seen_.begin(), seen_.end(), message) != seen_.end();
  }

 private:
  mutable std::mutex mu_;
  mutable std::vector<std::string> seen_;
};

// Runs a GET through the whole asset chain in process, with no network, and returns what was
// written.
base::http::ResponseRecorder get(App* app, std::string_view target) {
  auto req = base::http::NewRequest(base::Background(), "GET", target);
  EXPECT_TRUE(req.Ok());
  base::http::ResponseRecorder rec;
  app->assetServer()->ServeHTTP(rec, *req);
  return rec;
}

TEST(AssetsScenario, NewServesTheFrontEndThroughTheApplicationsMiddleware) {
  auto log = std::make_shared<messages>();
  std::vector<std::string> wrapped;
  App* app = New({
      .Logger = std::make_shared<base::slog::Logger>(log),
      .Assets =
          {
              .Handler = internal::assetserver::NewAssetFileServer(frontEnd()),
              .Middleware =
                  [&wrapped](HandlerPtr next) {
                    // Records the path and sets the header before calling next, so the header also
                    // appears on responses the file server answers with 404.
                    return HandlerFunc([&wrapped, next](ResponseWriter& w, Request& r) {
                      wrapped.push_back(r.URL.Path);
                      w.Header().Set("X-Frame-Options", "DENY");
                      next->ServeHTTP(w, r);
                    });
                  },
          },
  });
  ASSERT_NE(app->assetServer(), nullptr);
  // The asset server announces itself on the application's logger when New builds it.
  EXPECT_TRUE(log->Saw("AssetServer Info:"));

  auto root = get(app, "/");
  EXPECT_EQ(root.Code(), 200);
  EXPECT_EQ(root.Body(), kIndex);
  EXPECT_EQ(root.SentHeader().Get("X-Frame-Options"), "DENY");
  auto script = get(app, "/main.js");
  EXPECT_EQ(script.Body(), kScript);
  // The content type follows from the .js extension.
  EXPECT_EQ(script.SentHeader().Get("Content-Type"), "text/javascript; charset=utf-8");
  EXPECT_EQ(get(app, "/main.css").Code(), 404);
  // The middleware sees every request in order, including the one for a missing file.
  EXPECT_EQ(wrapped, (std::vector<std::string>{"/", "/main.js", "/main.css"}));
  EXPECT_TRUE(log->Saw("[AssetFileServerFS] Handling request"));
}

TEST(AssetsScenario, DisabledLoggingKeepsTheAssetServerOutOfTheApplicationsLog) {
  auto log = std::make_shared<messages>();
  App* app = New({
      .Logger = std::make_shared<base::slog::Logger>(log),
      .Assets = {.DisableLogging = true},
  });
  // No handler: the root document is the built-in page, anything else is not found.
  auto root = get(app, "/");
  EXPECT_EQ(root.Code(), 200);
  // The built-in page is returned with status 200 and explains that index.html is missing.
  EXPECT_NE(root.Body().find("Missing index.html file"), std::string::npos);
  EXPECT_EQ(get(app, "/x").Code(), 404);
  // With DisableLogging, neither the startup message nor per-request messages reach the
  // application's logger.
  EXPECT_FALSE(log->Saw("AssetServer Info:"));
  EXPECT_FALSE(log->Saw("Asset Request:"));
}

}  // namespace
}  // namespace tolvy::application
