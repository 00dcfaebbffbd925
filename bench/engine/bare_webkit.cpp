// The bare engine: a WebKitGTK web view with a scheme handler and the benchmark page, and nothing of the
// product. It is the baseline of the application's engine benchmarks (engine_bench.cpp), built the way the
// engine must be used here: the scheme registered as secure and CORS-enabled, the web process sandboxed,
// every request read and finished on the main thread. With --off-main the answers are worked out on a
// thread of their own in between, as the product's are. With --runtime, the page is the application's
// (index.html), whose calls go through the page runtime given (served as /tolvy/runtime.js): the handler
// answers the runtime's requests to /tolvy/runtime the way the back end does (the call read as JSON, a large
// one joined from its pieces, a text result answered as text), so that the application can be set against an
// embedder serving the same page. With --protocol, the page is protocol.html: the same requests to
// /tolvy/runtime, answered the same way, sent by a few lines of plain fetch (the floor of what a call costs
// the engine); --runtime with it serves the page runtime for the page's wrap=1 form.
//
// Usage: tolvy_bench_bare_webkit [--off-main] [--protocol] [--runtime <runtime.js>] <page directory> [query].
// Prints one "engine-bench {...}" line when the page is done and exits.
#include <gtk/gtk.h>
#include <malloc.h>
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

#include <simdjson.h>

#include "bench/engine/figures.hpp"

namespace {

using tolvy::bench::engine::Arrivals;

struct Page {
  std::map<std::string, std::string> files;  // by path
  Arrivals arrivals;
  bool failed = false;
  bool runtime = false;  // the page calls /tolvy/runtime as the page runtime does
  // The pieces of large runtime calls, by chunk ID, until their last arrives.
  std::map<std::string, std::string> pieces;
};

// How a request came: its path, body and the runtime's chunk headers (empty when absent).
struct Incoming {
  std::string path, body;
  std::string chunkId, chunkIndex, chunkTotal;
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
  // Its type also as a header: the page runtime reads the reply's "Content-Type", which the engine gives a
  // page only from the response's headers.
  bool typeHeader = false;
};

// A call of the page runtime, {"object":0,"method":0,"args":{"call-id":..,"methodName":
// "main.EngineBenchService.<phase>","args":[text]}}: sets phase and text, or returns false.
bool runtimeCall(const std::string& body, std::string& phase, std::string& text) {
  static thread_local simdjson::ondemand::parser parser;
  simdjson::padded_string padded(body);
  simdjson::ondemand::document doc;
  if (parser.iterate(padded).get(doc) != simdjson::SUCCESS) return false;
  simdjson::ondemand::object args;
  if (doc["args"].get_object().get(args) != simdjson::SUCCESS) return false;
  std::string_view name;
  if (args["methodName"].get_string().get(name) != simdjson::SUCCESS) return false;
  phase = std::string(name.substr(name.rfind('.') + 1));
  simdjson::ondemand::array list;
  if (args["args"].get_array().get(list) != simdjson::SUCCESS) return false;
  for (auto value : list) {
    std::string_view s;
    if (value.get_string().get(s) != simdjson::SUCCESS) return false;
    text = std::string(s);
    break;
  }
  return true;
}

// Notes the phase's arrival and works out its answer's text; ends the run on Done and Fail.
std::string answerTo(Page& page, const std::string& phase, std::string text, bool& quit) {
  page.arrivals.Arrive(phase);
  if (phase == "Echo") return text;
  if (phase == "Fail") {
    std::fprintf(stderr, "bare page: %s\n", text.c_str());
    page.failed = true;
  }
  if (phase == "Done" || phase == "Fail") {
    std::fputs(page.arrivals.Report().c_str(), stdout);
    std::fflush(stdout);
    quit = true;
  }
  return "Hello, " + text + "!";
}

// The runtime's request to /tolvy/runtime: a piece of a large call is kept until its last, which runs it.
Answer runtimeWork(Page& page, Incoming in) {
  if (!in.chunkId.empty()) {
    std::string& joined = page.pieces[in.chunkId];
    joined += in.body;
    if (std::atoi(in.chunkIndex.c_str()) + 1 < std::atoi(in.chunkTotal.c_str())) return {.typeHeader = true};
    in.body = std::move(joined);
    page.pieces.erase(in.chunkId);
  }
  std::string phase, text;
  if (!runtimeCall(in.body, phase, text)) {
    std::fprintf(stderr, "bare page: not a call: %s\n", in.body.substr(0, 200).c_str());
    return {.notFound = true};
  }
  // A text result goes back as the text itself, as the back end's does.
  Answer a{.typeHeader = true};
  a.text = answerTo(page, phase, std::move(text), a.quit);
  return a;
}

Answer work(Page& page, Incoming in) {
  constexpr std::string_view kCall = "/call/";
  const std::string& path = in.path;
  if (page.runtime && path == "/tolvy/runtime") return runtimeWork(page, std::move(in));
  if (path.rfind(kCall, 0) != 0) {
    auto file = page.files.find(path);
    if (file == page.files.end()) return {.notFound = true};
    const bool script = path.size() > 3 && path.compare(path.size() - 3, 3, ".js") == 0;
    return {.text = file->second, .contentType = script ? "text/javascript" : "text/html"};
  }
  Answer a;
  a.text = answerTo(page, path.substr(kCall.size()), std::move(in.body), a.quit);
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
  if (a.typeHeader) {
    WebKitURISchemeResponse* reply = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    webkit_uri_scheme_response_set_status(reply, 200, nullptr);
    webkit_uri_scheme_response_set_content_type(reply, a.contentType);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", a.contentType);
    soup_message_headers_append(headers, "Content-Length", std::to_string(size).c_str());
    webkit_uri_scheme_response_set_http_headers(reply, headers);
    webkit_uri_scheme_request_finish_with_response(request, reply);
    g_object_unref(reply);
  } else {
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(size), a.contentType);
  }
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

  void Take(WebKitURISchemeRequest* request, Incoming in) {
    {
      std::lock_guard lock(mu_);
      queue_.push_back({WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), std::move(in)});
    }
    ready_.notify_one();
  }

 private:
  struct Job {
    WebKitURISchemeRequest* request;
    Incoming in;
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
      auto* done = new Done{job.request, work(page_, std::move(job.in))};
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

std::string header(SoupMessageHeaders* headers, const char* name) {
  const char* value = headers != nullptr ? soup_message_headers_get_one(headers, name) : nullptr;
  return value != nullptr ? value : "";
}

void onRequest(WebKitURISchemeRequest* request, gpointer data) {
  auto* handler = static_cast<Handler*>(data);
  Incoming in{.path = webkit_uri_scheme_request_get_path(request), .body = readBody(request)};
  if (handler->page->runtime) {
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    in.chunkId = header(headers, "x-tolvy-chunk-id");
    in.chunkIndex = header(headers, "x-tolvy-chunk-index");
    in.chunkTotal = header(headers, "x-tolvy-chunk-total");
  }
  if (handler->offMain != nullptr) return handler->offMain->Take(request, std::move(in));
  finish(request, work(*handler->page, std::move(in)));
}

}  // namespace

int main(int argc, char** argv) {
  bool offMain = false;
  bool protocol = false;
  std::string runtimeScript;  // the page runtime's file, in --runtime
  int first = 1;              // the page directory's place
  for (; first < argc; ++first) {
    const std::string_view arg = argv[first];
    if (arg == "--off-main") {
      offMain = true;
    } else if (arg == "--protocol") {
      protocol = true;
    } else if (arg == "--runtime" && first + 1 < argc) {
      runtimeScript = argv[++first];
    } else {
      break;
    }
  }
  if (argc <= first) {
    std::fprintf(stderr, "usage: %s [--off-main] [--protocol] [--runtime <runtime.js>] <page directory> [query]\n",
                 argv[0]);
    return 2;
  }
  gtk_init(&argc, &argv);
  Page page;
  const std::string dir = argv[first];
  page.runtime = protocol || !runtimeScript.empty();
  const char* start = protocol ? "protocol.html" : page.runtime ? "index.html" : "bare.html";
  for (const char* name : {start, "bench.js"}) page.files["/" + std::string(name)] = readFile(dir + "/" + name);
  if (!runtimeScript.empty()) page.files["/tolvy/runtime.js"] = readFile(runtimeScript);
  if (page.runtime) {
    // Large bodies (a call's pieces, the call joined from them) come from the heap and go back to it rather
    // than each being mapped afresh and unmapped: a first touch of every page costs more here than the copy
    // itself (a 1 MiB echo took about 20 ms longer, against the application's own large-buffer handling).
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
  }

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
  // The runtime posts its messages to the handler "external" when the page has one, as the application's does.
  if (page.runtime) {
    webkit_user_content_manager_register_script_message_handler(
        webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(view)), "external");
  }
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);

  const std::string query = argc > first + 1 ? argv[first + 1] : "";
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), ("bare://localhost/" + std::string(start) + query).c_str());
  gtk_main();
  return page.failed ? 1 : 0;
}
