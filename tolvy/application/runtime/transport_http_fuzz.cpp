// Feeds arbitrary bodies, headers, chunk headers and queries to the HTTP transport's handler, large calls
// (wide objects, whole or in pieces), and arbitrary argument lists to a bound method's call. Nothing a page sends may crash the process: every request must
// end in a reply of the transport's own forms.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tolvy/application/services/bindings.hpp"
#include "tolvy/application/services/service.hpp"
#include "tolvy/application/runtime/transport_http.hpp"
#include "tolvy/base/http/recorder.hpp"
#include "tolvy/base/json.hpp"
#include "tolvy/application/app/app.hpp"
#include "tolvy/application/app/application_darwin.hpp"
#include "tolvy/application/app/application_darwin_native.hpp"
#include "tolvy/application/dialogs/dialog_records.hpp"
#include "tolvy/application/windows/webview_window_options.hpp"
#include "tolvy/base/go.hpp"
#include "tolvy/toolkit/runloop.hpp"
#include "tolvy/toolkit/workspace.hpp"

namespace {

namespace app = tolvy::application;
namespace base = tolvy::base;

// Formats every record, as an enabled log would, and keeps nothing.
class formattingLog final : public base::slog::Handler, public std::enable_shared_from_this<formattingLog> {
 public:
  bool Enabled(base::slog::Level) const override { return true; }
  base::Error Handle(const base::slog::Record& record) const override {
    std::string line = record.Message;
    for (const auto& attr : record.Attrs) line += attr.String();
    return nullptr;
  }
  std::shared_ptr<const base::slog::Handler> WithAttrs(std::vector<base::slog::Attr>) const override {
    return shared_from_this();
  }
  std::shared_ptr<const base::slog::Handler> WithGroup(std::string_view) const override {
    return shared_from_this();
  }
};

class Shapes {
 public:
  std::string Greet(const std::string& name) { return "Hello, " + name + "!"; }
  int Sum(base::Context, int a, std::vector<int64_t> more) { return a + static_cast<int>(more.size()); }
  std::map<std::string, double> Echo(std::map<std::string, double> m, std::optional<bool> flag, uint8_t b) {
    if (flag.value_or(false)) m["b"] = b;
    return m;
  }
};
TOLVY_SERVICE(Shapes, Greet, Sum, Echo);

struct fixture {
  std::shared_ptr<app::HTTPTransport> transport;
  base::http::HandlerPtr chain;
  std::unique_ptr<app::Bindings> bindings;
  std::vector<const app::BoundMethod*> methods;
};

fixture& state() {
  static fixture* f = [] {
    auto* f = new fixture;
    auto logger = std::make_shared<base::slog::Logger>(std::make_shared<formattingLog>());
    f->transport = app::NewHTTPTransport({app::HTTPTransportWithLogger(logger)});
    (void)f->transport->Start(base::Background(), std::make_shared<app::MessageProcessor>(logger));
    f->chain = f->transport->Handler()(base::http::HandlerFunc(
        [](base::http::ResponseWriter& w, base::http::Request&) { w.WriteHeader(404); }));
    f->bindings = std::make_unique<app::Bindings>(app::applicationMarshalError(nullptr), std::map<uint32_t, uint32_t>{});
    if (f->bindings->Add(app::NewService(std::make_shared<Shapes>()))) std::abort();
    for (const char* name : {"main.Shapes.Greet", "main.Shapes.Sum", "main.Shapes.Echo"}) {
      f->methods.push_back(f->bindings->Get(name));
      if (f->methods.back() == nullptr) std::abort();
    }
    return f;
  }();
  return *f;
}

// Every reply is one of the transport's own forms: a result, an acknowledgement that names what is missing,
// a refusal with its text, or the next handler's 404.
void checkReply(const base::http::ResponseRecorder& rec) {
  const int code = rec.Code();
  if (code != 200 && code != 404 && code != 422 && code != 503) std::abort();
  if ((code == 422 || code == 503) && rec.Body().empty()) std::abort();
  if (code == 200 && rec.SentHeader().Has("X-Tolvy-Chunks-Missing") && !rec.Body().empty()) std::abort();
}

void serveRequest(FuzzedDataProvider& in) {
  static const char* kHeaders[] = {"x-tolvy-window-id",   "x-tolvy-window-name", "x-tolvy-client-id",
                                   "x-tolvy-chunk-id",    "x-tolvy-chunk-index", "x-tolvy-chunk-total"};
  const bool exactPath = in.ConsumeBool();
  std::string target = exactPath ? "/tolvy/runtime" : "/tolvy/runtime/";
  if (in.ConsumeBool()) target += "?" + in.ConsumeRandomLengthString(256);
  std::vector<std::pair<std::string, std::string>> headers;
  for (const char* name : kHeaders) {
    if (in.ConsumeBool()) headers.emplace_back(name, in.ConsumeRandomLengthString(32));
  }
  std::string body = in.ConsumeRemainingBytesAsString();

  auto req = base::http::NewRequest(base::Background(), "POST", "tolvy://localhost" + target,
                                    std::make_shared<base::http::StringBody>(std::move(body)));
  if (!req) return;
  for (auto& [name, value] : headers) req->Header.Set(name, value);
  base::http::ResponseRecorder rec;
  state().chain->ServeHTTP(rec, *req);
  checkReply(rec);
}

// Large calls from a few bytes of input: an object of up to 2^17 keys as the argument of a bound method,
// sent whole or in pieces of a fuzzed size, in a fuzzed order, with pieces withheld, repeated or sent from
// another window.
void serveWideCall(FuzzedDataProvider& in) {
  const size_t keys = size_t{1} << in.ConsumeIntegralInRange<int>(0, 17);
  const std::string prefix = in.ConsumeRandomLengthString(8);
  std::string body = R"({"object":0,"method":0,"args":{"call-id":"w","methodName":"main.Shapes.Echo","args":[{)";
  for (size_t i = 0; i < keys; ++i) {
    if (i > 0) body += ',';
    body += base::json::Write(base::JSON(prefix + std::to_string(i % (keys / 2 + 1))));
    body += ":1";
  }
  body += "},true,7]}}";
  if (in.ConsumeBool()) {
    body.resize(body.size() - std::min(body.size(), in.ConsumeIntegralInRange<size_t>(0, 3)));
  }
  const bool chunked = in.ConsumeBool();
  if (!chunked) {
    auto req = base::http::NewRequest(base::Background(), "POST", "tolvy://localhost/tolvy/runtime",
                                      std::make_shared<base::http::StringBody>(std::move(body)));
    if (!req) return;
    // A header that promises more or less than the body holds.
    if (in.ConsumeBool()) req->ContentLength = in.ConsumeIntegral<int64_t>();
    base::http::ResponseRecorder rec;
    state().chain->ServeHTTP(rec, *req);
    checkReply(rec);
    return;
  }
  const size_t pieceSize = in.ConsumeIntegralInRange<size_t>(1, size_t{1} << 20);
  const int total = static_cast<int>((body.size() + pieceSize - 1) / pieceSize);
  const std::string id = "c" + std::to_string(in.ConsumeIntegralInRange<int>(0, 3));
  const std::string announced = in.ConsumeBool() ? std::to_string(total) : std::to_string(in.ConsumeIntegral<int>());
  while (in.remaining_bytes() > 0) {
    const int index = in.ConsumeIntegralInRange<int>(0, std::max(0, total - 1));
    const size_t start = static_cast<size_t>(index) * pieceSize;
    std::string piece = body.substr(std::min(start, body.size()), pieceSize);
    auto req = base::http::NewRequest(base::Background(), "POST", "tolvy://localhost/tolvy/runtime",
                                      std::make_shared<base::http::StringBody>(std::move(piece)));
    if (!req) return;
    req->Header.Set("x-tolvy-chunk-id", id);
    req->Header.Set("x-tolvy-chunk-index", std::to_string(index));
    req->Header.Set("x-tolvy-chunk-total", in.ConsumeBool() ? std::to_string(total) : announced);
    if (in.ConsumeBool()) req->Header.Set("x-tolvy-window-id", in.ConsumeBool() ? "1" : "2");
    base::http::ResponseRecorder rec;
    state().chain->ServeHTTP(rec, *req);
    checkReply(rec);
  }
}

void callMethod(FuzzedDataProvider& in) {
  const auto& methods = state().methods;
  const app::BoundMethod* method = methods[in.ConsumeIntegralInRange<size_t>(0, methods.size() - 1)];
  base::Result<base::JSON> args = base::json::Parse<base::JSON>(in.ConsumeRemainingBytesAsString());
  if (!args || !args->is_array()) return;
  std::vector<base::JSON> list(args->begin(), args->end());
  (void)method->Call(base::Background(), list);
}

}  // namespace

// Runtime objects: a launched application with two windows, dialogs answered at once, quitting refused and
// nothing started for real ("open" is the toolkit's recording workspace; PATH names no programs). The
// application is launched as Run launches it, but the native loop is pumped on the main thread only while
// an input is served on a worker, since the fuzzer owns the main thread between inputs.
namespace tolvy::application {

class AppTestAccess {
 public:
  static void LaunchWithoutLoop(App& app) {
    native::init();
    app.impl_.store(new macosApp(app), std::memory_order_release);
    app.startDispatchLoops();
    std::vector<std::shared_ptr<runnable>> pending;
    {
      std::lock_guard lock(app.runLock_);
      app.starting_ = true;
      app.running_ = true;
      pending.swap(app.pendingRun_);
    }
    for (auto& r : pending) base::GoGuarded([r] { r->Run(); });
  }
};

}  // namespace tolvy::application

namespace {

class answeredMessage final : public app::messageDialogImpl {
 public:
  explicit answeredMessage(std::weak_ptr<app::MessageDialog> dialog) : dialog_(std::move(dialog)) {}
  // The user presses the first button at once; without one the dialog goes away unanswered.
  void show() override {
    auto dialog = dialog_.lock();
    if (!dialog) return;
    if (dialog->Buttons.empty() || !dialog->Buttons.front()) {
      dialog->dismissed();
      return;
    }
    if (auto callback = dialog->Buttons.front()->Callback) callback();
  }

 private:
  std::weak_ptr<app::MessageDialog> dialog_;
};

// A panel cancelled at once: its queue closed empty, its ID released once the show has returned.
app::DialogShowResult cancelledPanel(uint64_t id) {
  auto queue = std::make_shared<app::DialogResultQueue>(0);
  queue->Close();
  tolvy::toolkit::PostToMain([id] { app::freeDialogID(id); });
  return {queue, nullptr};
}

class cancelledOpen final : public app::openFileDialogImpl {
 public:
  explicit cancelledOpen(app::OpenFileDialogStruct& d) : d_(d) {}
  app::DialogShowResult show() override { return cancelledPanel(d_.ID()); }

 private:
  app::OpenFileDialogStruct& d_;
};

class cancelledSave final : public app::saveFileDialogImpl {
 public:
  explicit cancelledSave(app::SaveFileDialogStruct& d) : d_(d) {}
  app::DialogShowResult show() override { return cancelledPanel(d_.ID()); }

 private:
  app::SaveFileDialogStruct& d_;
};

app::App* runtimeApp() {
  static app::App* a = [] {
    // Nothing found on PATH: no system program runs for an input.
    setenv("PATH", "/nonexistent/tolvy-fuzz", 1);
    app::App* a = app::New({.Name = "fuzz",
                            .Logger = std::make_shared<base::slog::Logger>(std::make_shared<formattingLog>()),
                            .ShouldQuit = [] { return false; },
                            .WarningHandler = [](const std::string&) {},
                            .ErrorHandler = [](const base::Error&) {}});
    a->Dialog.setMessageDialogFactory(
        [](app::MessageDialog& d) { return std::make_shared<answeredMessage>(d.weak_from_this()); });
    a->Dialog.setOpenFileDialogFactory([](app::OpenFileDialogStruct& d) { return std::make_shared<cancelledOpen>(d); });
    a->Dialog.setSaveFileDialogFactory([](app::SaveFileDialogStruct& d) { return std::make_shared<cancelledSave>(d); });
    app::AppTestAccess::LaunchWithoutLoop(*a);
    return a;
  }();
  return a;
}

// Windows a call may have closed come back, so that every input finds "main" and "other".
void ensureWindows(app::App& a) {
  for (const char* name : {"main", "other"}) {
    if (!a.Window.GetByName(name)) a.Window.NewWithOptions({.Name = name});
  }
}

// An argument value of a fuzzed shape: what the handlers decode are numbers, texts, flags, lists and records.
base::JSON fuzzedValue(FuzzedDataProvider& in, int depth) {
  static const char* kKeys[] = {"text", "title", "message", "buttons", "label", "isDefault", "isCancel",
                                "url", "x", "y", "width", "height", "index", "name", "data", "enabled",
                                "filenames", "r", "g", "b", "a", "id", "screenID", "contextMenuID",
                                "directory", "filters", "windowName", "zoom", "ignore", "detached", "files",
                                "elementId", "classList", "attributes", "cancelled", "sender", "path"};
  switch (in.ConsumeIntegralInRange<int>(0, depth > 2 ? 5 : 7)) {
    case 0:
      return nullptr;
    case 1:
      return in.ConsumeBool();
    case 2:
      return in.ConsumeIntegral<int64_t>();
    case 3:
      return in.ConsumeFloatingPoint<double>();
    case 4:
    case 5:
      return in.ConsumeRandomLengthString(64);
    case 6: {
      base::JSON list = base::JSON::array();
      for (int n = in.ConsumeIntegralInRange<int>(0, 4); n > 0 && in.remaining_bytes() > 0; --n) {
        list.push_back(fuzzedValue(in, depth + 1));
      }
      return list;
    }
    default: {
      base::JSON record = base::JSON::object();
      for (int n = in.ConsumeIntegralInRange<int>(0, 6); n > 0 && in.remaining_bytes() > 0; --n) {
        std::string key = in.ConsumeBool() ? kKeys[in.ConsumeIntegralInRange<size_t>(0, std::size(kKeys) - 1)]
                                           : in.ConsumeRandomLengthString(12);
        record[key] = fuzzedValue(in, depth + 1);
      }
      return record;
    }
  }
}

// A call of a runtime object's method by number, from one of the windows or none, with fuzzed arguments.
void serveRuntimeObjectCall(FuzzedDataProvider& in) {
  const int object = in.ConsumeIntegralInRange<int>(1, 13);
  const int method = in.ConsumeIntegralInRange<int>(-1, 54);
  const int from = in.ConsumeIntegralInRange<int>(0, 3);
  base::JSON args = in.ConsumeBool() ? fuzzedValue(in, 0) : base::JSON::object();
  std::string body = base::json::Write(base::JSON{{"object", object}, {"method", method}, {"args", args}});
  auto req = base::http::NewRequest(base::Background(), "POST", "tolvy://localhost/tolvy/runtime",
                                    std::make_shared<base::http::StringBody>(std::move(body)));
  if (!req) return;
  if (from == 1) req->Header.Set("x-tolvy-window-name", "main");
  if (from == 2) req->Header.Set("x-tolvy-window-name", "other");
  if (from == 3) req->Header.Set("x-tolvy-window-id", std::to_string(in.ConsumeIntegralInRange<int>(0, 8)));
  base::http::ResponseRecorder rec;
  state().chain->ServeHTTP(rec, *req);
  checkReply(rec);
}

void serveInput(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange<int>(0, 6)) {
    case 0:
      callMethod(in);
      break;
    case 1:
      serveWideCall(in);
      break;
    case 5:
    case 6:
      serveRuntimeObjectCall(in);
      break;
    default:
      serveRequest(in);
      break;
  }
}

// Waits for the tasks an input started (a window event's listeners, a message's handling, work handed to a
// dispatch loop) to end, so that none runs on into the next input or past the end of the run, where the leak
// check would find what it holds. The application's own loops run all along: they are the count before
// the input. An input whose tasks do not end within the deadline is not waited for any longer.
void waitForInputTasks(size_t before) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (tolvy::base::RunningTasks() > before && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  app::App* a = runtimeApp();
  const size_t before = tolvy::base::RunningTasks();
  ensureWindows(*a);
  FuzzedDataProvider in(data, size);
  // The input is served on a worker while the main thread runs the loop its main-thread work needs, also
  // while the tasks the input started finish (they may need the main thread too).
  std::thread worker([&in, before] {
    serveInput(in);
    waitForInputTasks(before);
    tolvy::toolkit::StopMain();
  });
  tolvy::toolkit::RunMain();
  worker.join();
  // The recording workspace keeps every "open" asked for.
  tolvy::toolkit::ModelWorkspace::Instance().Reset();
  return 0;
}
