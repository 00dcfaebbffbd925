// The bare engine: a WebKitGTK web view with a scheme handler and the benchmark page, and nothing of the
// product. It is the baseline of the application's engine benchmarks (engine_bench.cpp), built the way the
// engine must be used here: the scheme registered as secure and CORS-enabled, the web process sandboxed,
// every request read and answered on the main thread.
//
// Usage: tolvy_bench_bare_webkit <page directory> [query]. Prints one "engine-bench {...}" line when the
// page is done and exits.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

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

void answer(WebKitURISchemeRequest* request, std::string text, const char* contentType) {
  const gsize size = text.size();
  GBytes* bytes = g_bytes_new_take(g_memdup2(text.data(), size), size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(size), contentType);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void onRequest(WebKitURISchemeRequest* request, gpointer data) {
  auto* page = static_cast<Page*>(data);
  const std::string path = webkit_uri_scheme_request_get_path(request);
  constexpr std::string_view kCall = "/call/";
  if (path.rfind(kCall, 0) != 0) {
    auto file = page->files.find(path);
    if (file == page->files.end()) {
      GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }
    const bool script = path.size() > 3 && path.compare(path.size() - 3, 3, ".js") == 0;
    answer(request, file->second, script ? "text/javascript" : "text/html");
    return;
  }
  const std::string phase = path.substr(kCall.size());
  page->arrivals.Arrive(phase);
  std::string body = readBody(request);
  if (phase == "Echo") return answer(request, std::move(body), "text/plain");
  if (phase == "Fail") {
    std::fprintf(stderr, "bare page: %s\n", body.c_str());
    page->failed = true;
  }
  if (phase == "Done" || phase == "Fail") {
    std::fputs(page->arrivals.Report().c_str(), stdout);
    std::fflush(stdout);
    gtk_main_quit();
  }
  answer(request, "Hello, " + body + "!", "text/plain");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <page directory> [query]\n", argv[0]);
    return 2;
  }
  gtk_init(&argc, &argv);
  Page page;
  const std::string dir = argv[1];
  for (const char* name : {"bare.html", "bench.js"}) page.files["/" + std::string(name)] = readFile(dir + "/" + name);

  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  webkit_web_context_register_uri_scheme(context, "bare", onRequest, &page, nullptr);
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

  const std::string query = argc > 2 ? argv[2] : "";
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), ("bare://localhost/bare.html" + query).c_str());
  gtk_main();
  return page.failed ? 1 : 0;
}
