// The bare engine: a WebKitGTK web view with a scheme handler and the benchmark page, and nothing of the
// product. It is the baseline of the application's engine benchmarks (engine_bench.cpp), built the way the
// engine must be used here: the scheme registered as secure and CORS-enabled, the web process sandboxed,
// every request read and finished on the main thread. With --off-main the answers are worked out on a
// thread of their own in between, as the product's are.
//
// Usage: tolvy_bench_bare_webkit [--off-main] <page directory> [query]. Prints one "engine-bench {...}" line
// when the page is done and exits.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

#include "bench/engine/figures.hpp"

namespace {

using tolvy::bench::engine::Arrivals;

struct Page {
  std::map<std::string, std::string> files;  // by path
  Arrivals arrivals;
  bool failed = false;
};

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The request body, read whole on the main thread (the engine hands it over in memory).
std::string readBody(WebKitURISchemeRequest* request) {
  std::string body;
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (stream == nullptr) return body;
  char buf[64 * 1024];
  for (;;) {
    const gssize n = g_input_stream_read(stream, buf, sizeof buf, nullptr, nullptr);
    if (n <= 0) break;
    body.append(buf, static_cast<size_t>(n));
  }
  g_object_unref(stream);
  return body;
}

// What the handler answers to one request, worked out from its path and body.
struct Answer {
  std::string text;
  const char* contentType = "text/plain";
  bool notFound = false;
  bool quit = false;  // the page is done: the figures are out
};

Answer work(Page& page, const std::string& path, std::string body) {
  constexpr std::string_view kCall = "/call/";
  if (path.rfind(kCall, 0) != 0) {
    auto file = page.files.find(path);
    if (file == page.files.end()) return {.notFound = true};
    const bool script = path.size() > 3 && path.compare(path.size() - 3, 3, ".js") == 0;
    return {.text = file->second, .contentType = script ? "text/javascript" : "text/html"};
  }
  const std::string phase = path.substr(kCall.size());
  page.arrivals.Arrive(phase);
  if (phase == "Echo") return {.text = std::move(body)};
  if (phase == "Fail") {
    std::fprintf(stderr, "bare page: %s\n", body.c_str());
    page.failed = true;
  }
  Answer a{.text = "Hello, " + body + "!"};
  if (phase == "Done" || phase == "Fail") {
    std::fputs(page.arrivals.Report().c_str(), stdout);
    std::fflush(stdout);
    a.quit = true;
  }
  return a;
}

// Finishes the request with the answer; main thread only.
void finish(WebKitURISchemeRequest* request, Answer a) {
  if (a.notFound) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const gsize size = a.text.size();
  GBytes* bytes = g_bytes_new_take(g_memdup2(a.text.data(), size), size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(size), a.contentType);
  g_object_unref(stream);
  g_bytes_unref(bytes);
  if (a.quit) gtk_main_quit();
}

// With --off-main, the answers are worked out by one thread of their own, which sleeps while no request
// waits, and each is finished back on the main thread: the least any embedder pays whose handlers run off
// the main thread (the engine takes its answers on the main thread only).
class OffMain {
 public:
  explicit OffMain(Page& page) : page_(page) { std::thread([this] { loop(); }).detach(); }

  void Take(WebKitURISchemeRequest* request, std::string path, std::string body) {
    {
      std::lock_guard lock(mu_);
      queue_.push_back({WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), std::move(path), std::move(body)});
    }
    ready_.notify_one();
  }

 private:
  struct Job {
    WebKitURISchemeRequest* request;
    std::string path, body;
  };
  struct Done {
    WebKitURISchemeRequest* request;
    Answer answer;
  };

  void loop() {
    for (;;) {
      Job job;
      {
        std::unique_lock lock(mu_);
        ready_.wait(lock, [&] { return !queue_.empty(); });
        job = std::move(queue_.front());
        queue_.pop_front();
      }
      auto* done = new Done{job.request, work(page_, job.path, std::move(job.body))};
      g_idle_add_full(
          G_PRIORITY_DEFAULT,
          [](gpointer data) -> gboolean {
            auto* d = static_cast<Done*>(data);
            finish(d->request, std::move(d->answer));
            g_object_unref(d->request);
            delete d;
            return G_SOURCE_REMOVE;
          },
          done, nullptr);
    }
  }

  Page& page_;
  std::mutex mu_;
  std::condition_variable ready_;
  std::deque<Job> queue_;
};

struct Handler {
  Page* page;
  OffMain* offMain;  // null: every request is answered in the callback, on the main thread
};

void onRequest(WebKitURISchemeRequest* request, gpointer data) {
  auto* handler = static_cast<Handler*>(data);
  std::string path = webkit_uri_scheme_request_get_path(request);
  std::string body = readBody(request);
  if (handler->offMain != nullptr) return handler->offMain->Take(request, std::move(path), std::move(body));
  finish(request, work(*handler->page, path, std::move(body)));
}

}  // namespace

int main(int argc, char** argv) {
  const bool offMain = argc > 1 && std::string_view(argv[1]) == "--off-main";
  const int first = offMain ? 2 : 1;  // the page directory's place
  if (argc <= first) {
    std::fprintf(stderr, "usage: %s [--off-main] <page directory> [query]\n", argv[0]);
    return 2;
  }
  gtk_init(&argc, &argv);
  Page page;
  const std::string dir = argv[first];
  for (const char* name : {"bare.html", "bench.js"}) page.files["/" + std::string(name)] = readFile(dir + "/" + name);

  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  // The answering thread never ends: it lives as long as the process, reachable from here.
  static Handler handler{&page, offMain ? new OffMain(page) : nullptr};
  webkit_web_context_register_uri_scheme(context, "bare", onRequest, &handler, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "bare");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bare");

  // The view fills a window on the display, as the application's does, so that both sides pay what a shown
  // page costs the engine (its rendering runs for the screen, not for an offscreen window).
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "engine bench");
  gtk_window_set_default_size(GTK_WINDOW(window), 1024, 768);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);

  const std::string query = argc > first + 1 ? argv[first + 1] : "";
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), ("bare://localhost/bare.html" + query).c_str());
  gtk_main();
  return page.failed ? 1 : 0;
}
