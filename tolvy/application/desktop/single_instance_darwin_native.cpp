/*
 * Bridges single instance to the toolkit. CaptureLaunchURL runs the shared application's loop with
 * a temporary get-URL handler and a delegate whose timer stops the loop, keeping the first URL in
 * a function-local static. SendDataToFirstInstance and startSingleInstanceListener post and
 * observe the distributed notification named by the unique ID.
 */
#include "tolvy/application/desktop/single_instance_darwin_native.hpp"

#include <chrono>

#include "tolvy/application/desktop/single_instance.hpp"
#include "tolvy/toolkit/application.hpp"
#include "tolvy/toolkit/apple_event.hpp"
#include "tolvy/toolkit/distributed_notification_center.hpp"
#include "tolvy/toolkit/runloop.hpp"
#include "tolvy/toolkit/temporary_directory.hpp"

namespace tolvy::application::native {
namespace {

// Function-local static so the non-capturing event lambda can reach it; it is reset at the start
// of each capture.
std::optional<std::string>& capturedLaunchURL() {
  static std::optional<std::string> url;
  return url;
}

// Stops the capture's loop; wakes it so that it notices.
void stopCapture() {
  toolkit::Application::Shared().Stop();
  toolkit::PostToMain([] {});
}

class captureDelegate final : public toolkit::ApplicationDelegate {
 public:
  explicit captureDelegate(double timeoutSeconds) : timeoutSeconds(timeoutSeconds) {}
  void DidFinishLaunching() override {
    // The timer starts only once launching has finished, so a slow launch does not shorten the
    // window. Fractional seconds are converted, e.g. 0.3 becomes 300000000 ns.
    toolkit::PostToMainAfter(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::duration<double>(timeoutSeconds)),
                             [] { stopCapture(); });
  }
  double timeoutSeconds;
};

// The notification handler of the running instance, on the main thread.
void handleSecondInstanceNotification(const toolkit::DistributedNotification& notification) {
  // A notification without an object is ignored.
  if (notification.Object) handleSecondInstanceData(*notification.Object);
}

}  // namespace

base::Result<std::string> getMacOSTempDir() { return toolkit::TemporaryDirectory(); }

std::optional<std::string> CaptureLaunchURL(double timeoutSeconds) {
  capturedLaunchURL().reset();
  auto& app = toolkit::Application::Shared();
  app.SetActivationPolicy(2);
  auto& events = toolkit::AppleEventManager::Shared();
  events.SetEventHandler(toolkit::kInternetEventClass, toolkit::kAEGetURL, [](const toolkit::AppleEvent& event) {
    std::optional<std::string> url = event.ParamString(toolkit::keyDirectObject);
    // Only the first URL is kept; a later event in the same run leaves it unchanged, though every
    // event still stops the loop.
    if (url && !capturedLaunchURL()) capturedLaunchURL() = *url;
    stopCapture();
  });
  // The delegate lives on this stack frame, which is why it is cleared from the application right
  // after Run returns.
  captureDelegate delegate(timeoutSeconds);
  app.SetDelegate(&delegate);
  app.Run();
  app.SetDelegate(nullptr);
  events.RemoveEventHandler(toolkit::kInternetEventClass, toolkit::kAEGetURL);
  return capturedLaunchURL();
}

base::Error SendDataToFirstInstance(const std::string& name, const std::string& payload) {
  return toolkit::DistributedNotificationCenter::Default().PostNotification(name, payload);
}

base::Error startSingleInstanceListener(const std::string& uniqueID) {
  base::Result<uint64_t> id =
      toolkit::DistributedNotificationCenter::Default().AddObserver(uniqueID, &handleSecondInstanceNotification);
  // The observer token is dropped; only a failure to register is reported.
  return id ? base::Error() : id.Err();
}

}  // namespace tolvy::application::native

namespace tolvy::application {

// A 0.3-second window; an absent URL becomes "".
std::string captureLaunchURL() { return native::CaptureLaunchURL(0.3).value_or(""); }

}  // namespace tolvy::application
