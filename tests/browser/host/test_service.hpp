// The methods that the browser tests call besides the example's greeting: a large echo, a slow call that
// waits on its context, a back-end emit, and readers of the back end's side and players of the native side
// (host_side.hpp). Declared in the global namespace, so pages call them as
// "main.BrowserTestService.<Method>".
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include "tests/browser/host/host_side.hpp"
#include "tolvy/application/services/service_declaration.hpp"
#include "tolvy/base/context.hpp"
#include "tolvy/base/error.hpp"
#include "tolvy/base/http/handler.hpp"
#include "tolvy/base/json.hpp"

class BrowserTestService {
 public:
  std::string Echo(const std::string& text) { return text; }

  // Waits on its context for up to 20 seconds and records under tag whether it was cancelled: "cancelled",
  // or "not cancelled" when the time ran out. Returns the context's error.
  tolvy::base::Error Slow(tolvy::base::Context ctx, const std::string& tag);
  // Whether Slow(tag) has started, waiting up to 10 seconds for it.
  bool WaitStarted(const std::string& tag);
  // What Slow(tag) recorded, waiting up to 30 seconds for it to end; "" when it did not.
  std::string WaitOutcome(const std::string& tag);

  // Emits the event name with data to every page, as back-end code does; returns whether it was cancelled.
  bool Emit(const std::string& name, const tolvy::base::JSON& data);
  // Emits the event name count times from the calling thread, with the data 0, 1, ... in that order.
  void EmitSeries(const std::string& name, int count);

  // Counts a run under tag; payload only makes the call as large as a test needs. Returns the count.
  int Record(const std::string& tag, const std::string& payload);
  // How many times Record(tag) has run.
  int Runs(const std::string& tag);

  // The calls named op that the host's window received from the back end on its platform side, each as
  // "op(arguments)", joined by ";"; "" before the window runs.
  std::string PlatformCalls(const std::string& op);
  // Where PlatformCalls reads from; the host sets it once its window exists.
  static void SetPlatformReader(std::function<std::string(const std::string&)> reader);

  // The back end's side and the native parts the host plays (see host_side.hpp); the host sets it once.
  static void SetHost(std::shared_ptr<tolvy::tests::browser::HostSide> host);
  std::vector<std::string> WindowCalls(const std::string& window, const std::string& op);
  std::vector<std::string> WaitErrors(int n);
  void Listen(const std::string& name);
  tolvy::base::JSON WaitHeard(const std::string& name, int n);
  bool DropFiles(const std::string& window, const std::vector<std::string>& files, int x, int y);
  bool DragFeedback(const std::string& window, const std::string& kind, int x, int y);
  tolvy::base::JSON WaitDrops(int n);
  tolvy::base::JSON PressDialog(const std::string& label);
  tolvy::base::JSON ChooseFiles(const std::vector<std::string>& paths);
  // The toolkit's side: the argument vectors given to the opener, the pasteboard's text (null when it
  // holds none) and whether the application is hidden.
  std::vector<std::vector<std::string>> OpenerInvocations();
  tolvy::base::JSON Pasteboard();
  bool AppHidden();

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  // Slow calls by tag: absent before the start, "" while running, then the outcome.
  std::map<std::string, std::string> slow_;
  std::map<std::string, int> runs_;
};

TOLVY_SERVICE(BrowserTestService, Echo, Slow, WaitStarted, WaitOutcome, Emit, EmitSeries, Record, Runs, PlatformCalls,
              WindowCalls, WaitErrors, Listen, WaitHeard, DropFiles, DragFeedback, WaitDrops, PressDialog, ChooseFiles,
              OpenerInvocations, Pasteboard, AppHidden);

// The browser benchmark's static baseline for large replies: under its route, 1 MiB of text served from
// memory as the asset server serves a file (the host's page tree holds no file that large).
class BenchAssetService {
 public:
  static constexpr size_t kSize = size_t{1} << 20;
  void ServeHTTP(tolvy::base::http::ResponseWriter& w, tolvy::base::http::Request& r);
};
TOLVY_SERVICE(BenchAssetService);
