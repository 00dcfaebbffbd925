// The toolkit's GTK web view on its own: a scheme handler answering from other threads, in pieces, late or
// with a failure, and the page reading what it sent.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "tests/support/process_status.hpp"
#include "tolvy/base/ascii.hpp"
#include "tolvy/base/go.hpp"
#include "tolvy/toolkit/driver/driver.hpp"
#include "tolvy/toolkit/face.hpp"
#include "tolvy/toolkit/runloop.hpp"
#include "tolvy/toolkit/webview.hpp"

namespace tolvy::toolkit {
namespace {

// Answers from a worker: "/big" 3 MiB in 64 KiB pieces, "/broken" a response then a failure, "/echo" the
// request's method, its X-Echo field if any and its body, "/unread" without reading the body, anything else
// the page.
class WorkerHandler final : public URLSchemeHandler {
 public:
  void StartURLSchemeTask(WebView&, URLSchemeTask& task) override {
    task.Retain();
    std::thread([this, &task] {
      answer(task);
      task.Release();
    }).detach();
  }
  void StopURLSchemeTask(WebView&, URLSchemeTask&) override { ++stops; }
  std::atomic<int> stops{0};

 private:
  // The request's body: bytes, or a stream the engine fills while the handler reads (a large body).
  static std::string bodyOf(const URLRequest& r) {
    if (r.HTTPBody) return *r.HTTPBody;
    std::string out;
    if (const auto& stream = r.HTTPBodyStream) {
      stream->Open();
      char buffer[64 * 1024];
      for (long n; (n = stream->Read(buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
      stream->Close();
    }
    return out;
  }
  static void answer(URLSchemeTask& task) {
    const std::string& url = task.Request().URL;
    auto respond = [&](const std::string& type) {
      task.DidReceiveResponse({.URL = url, .StatusCode = 200, .HeaderFields = {{"Content-Type", type}}});
    };
    if (url.ends_with("/big")) {
      respond("application/octet-stream");
      std::string piece(64 * 1024, '\0');
      for (int i = 0; i < 48; ++i) {
        for (size_t j = 0; j < piece.size(); ++j) piece[j] = static_cast<char>((i * 7 + j) % 251);
        task.DidReceiveData(piece);
      }
      task.DidFinish();
    } else if (url.ends_with("/broken")) {
      respond("text/plain");
      task.DidReceiveData("part");
      task.DidFailWithError("the back end broke");
    } else if (url.ends_with("/echo")) {
      respond("text/plain");
      // The fields are read here, on the worker, where the engine left them.
      std::string named;
      task.Request().ForEachHeaderField([&](std::string_view name, std::string_view value) {
        if (base::EqualFoldASCII(name, "X-Echo")) named.append(" ").append(value);
      });
      task.DidReceiveData(task.Request().HTTPMethod + named + " " + bodyOf(task.Request()));
      task.DidFinish();
    } else if (url.ends_with("/unread")) {
      respond("text/plain");
      task.DidReceiveData("unread");
      task.DidFinish();
    } else {
      respond("text/html");
      task.DidReceiveData("<!DOCTYPE html><body>engine page<script>window.ready = true;</script></body>");
      task.DidFinish();
    }
  }
};

// Opens a view whose "app" scheme the worker handler answers, loads its page and, once the page is up,
// plays the test on a task of its own while the main loop runs.
void playPage(const std::function<void(WebView&)>& play) {
  ASSERT_EQ(CurrentFace(), Face::Gtk);
  auto handler = std::make_shared<WorkerHandler>();
  std::shared_ptr<WebView> view = MakeWebView({0, 0, 800, 600}, {.URLSchemeHandlers = {{"app", handler}}});
  std::atomic<bool> done{false};
  base::Go([&] {
    Driver::OnMain([&] { view->LoadURL("app://host/"); });
    EXPECT_TRUE(Driver::WaitForPage(*view, "window.ready === true"));
    play(*view);
    done = true;
    Driver::StopLoop();
  });
  RunMain();
  EXPECT_TRUE(done);
  view.reset();
}

TEST(EngineWebView, ASchemeHandlerAnswersFromOtherThreadsInPiecesWithFailuresAndBodies) {
  playPage([](WebView& view) {
    EXPECT_EQ(Driver::PageText(view), "engine page");
    Driver::RunScript(view, R"(
      window.out = {};
      (async () => {
        const big = new Uint8Array(await (await fetch('/big')).arrayBuffer());
        let ok = big.length === 48 * 65536;
        for (let i = 0; ok && i < 48; i++)
          for (let j = 0; j < 65536; j += 4099) ok = big[i * 65536 + j] === (i * 7 + j) % 251;
        out.big = ok;
        try { await (await fetch('/broken')).text(); out.broken = 'read'; } catch (e) { out.broken = 'failed'; }
        out.echo = await (await fetch('/echo', {method: 'POST', body: 'posted body'})).text();
        out.named = await (await fetch('/echo', {method: 'POST', headers: {'X-Echo': 'a field'}, body: 'b'})).text();
        try { await fetch('nope://x/'); out.unknown = 'read'; } catch (e) { out.unknown = 'failed'; }
      })().then(() => { out.done = true; }, (e) => { out.done = String(e); });
    )");
    EXPECT_TRUE(Driver::WaitForPage(view, "window.out.done !== undefined", std::chrono::seconds(30)));
    const base::JSON out = Driver::RunScript(view, "window.out").Value;
    EXPECT_EQ(out["done"], true) << out;
    EXPECT_EQ(out["big"], true);
    EXPECT_EQ(out["broken"], "failed");
    EXPECT_EQ(out["echo"], "POST posted body");
    EXPECT_EQ(out["named"], "POST a field b");
    EXPECT_EQ(out["unknown"], "failed");
    // A script's error comes back as such.
    EXPECT_TRUE(Driver::RunScript(view, "throw new Error('thrown here')").Failed());
  });
}

// Every POST hands the handler its body; once answered, nothing of it may stay with the process, whether the
// handler read it or answered without reading it.
TEST(EngineWebView, RequestBodiesAreNotKeptOnceAnswered) {
  playPage([](WebView& view) {
    // The first calls warm the engine's buffers before the count starts.
    const auto post = [&](const std::string& path, int mebibytes, size_t answerLength, int calls) {
      Driver::RunScript(view, "window.posted = undefined; (async () => { const body = 'x'.repeat(" +
                                  std::to_string(mebibytes) + " << 20); for (let i = 0; i < " + std::to_string(calls) +
                                  "; i++) { const answer = await (await fetch('" + path +
                                  "', {method: 'POST', body})).text(); if (answer.length !== " +
                                  std::to_string(answerLength) + ") throw new Error('answer ' + answer.length); "
                                  "} })().then(() => { window.posted = true; }, (e) => { window.posted = String(e); });");
      EXPECT_TRUE(Driver::WaitForPage(view, "window.posted !== undefined", std::chrono::seconds(60)));
      EXPECT_EQ(Driver::RunScript(view, "window.posted").Value, true);
    };
    struct answered {
      std::string path;
      int mebibytes;
      size_t answerLength;
    };
    // Bodies kept would add 96 MiB each time.
    for (const answered& a : {answered{"/echo", 1, (size_t{1} << 20) + 5}, answered{"/unread", 4, 6}}) {
      post(a.path, a.mebibytes, a.answerLength, 8);
      const size_t before = tests::ProcessStatus("VmRSS");
      post(a.path, a.mebibytes, a.answerLength, 96 / a.mebibytes);
      const size_t after = tests::ProcessStatus("VmRSS");
      std::fprintf(stderr, "[ figures ] %s: 96 MiB posted: RSS %zu KiB -> %zu KiB\n", a.path.c_str(), before, after);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
      // A sanitizer holds freed memory back for a while: the bound is for a plain build.
      EXPECT_LT(after - std::min(after, before), size_t{32} << 10) << a.path;
#endif
    }
  });
}

}  // namespace
}  // namespace tolvy::toolkit
