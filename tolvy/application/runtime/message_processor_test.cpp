// The message processor in a process without an application: no window is ever found and no method is
// bound, which is enough to see which objects need a window, the texts of refusals and the call log.
#include "tolvy/application/runtime/message_processor.hpp"

#include <gtest/gtest.h>

#include "tests/support/log_recorder.hpp"
#include "tolvy/application/runtime/runtime_objects.hpp"

namespace tolvy::application {
namespace {

// The args text is parsed into a fresh object, and the outcome of the parse is ignored.
RuntimeRequest request(int object, int method, std::string_view args = "") {
  auto parsed = std::make_shared<Args>();
  parsed->UnmarshalJSON(args);
  return RuntimeRequest{.Object = object, .Method = method, .Args = parsed};
}

std::string failure(MessageProcessor& p, const RuntimeRequest& req) {
  base::Result<RuntimeResult> result = p.HandleRuntimeCallWithIDs(base::Background(), req);
  // Returns "ok" on success and otherwise the error's message, so each check compares one string.
  return result ? "ok" : result.Err().Message();
}

TEST(MessageProcessorTest, ObjectsThatNeedAWindowAreRefusedWithoutOne) {
  auto log = std::make_shared<logRecorder>();
  MessageProcessor p(log->Logger());
  // Unknown objects 13 and -1 get the same window refusal as objects that need a window, so they
  // never reach the switch's default.
  for (int object : {clipboardRequest, contextMenuRequest, dialogRequest, windowRequest, screensRequest,
                     browserRequest, cancelCallRequest, iosRequest, androidRequest, 13, -1}) {
    EXPECT_EQ(failure(p, request(object, 0)), "Invalid runtime call: window '' not found") << object;
  }
  RuntimeRequest byID = request(windowRequest, 0);
  byID.WebviewWindowID = 42;
  // A request that gives only an ID shows that ID in decimal in the refusal.
  EXPECT_EQ(failure(p, byID), "Invalid runtime call: window '42' not found");
  // The failed lookup by ID is also logged.
  EXPECT_TRUE(log->Saw("Window ID not found: id=42"));
  // The name is asked first and the ID is not tried after it.
  RuntimeRequest byName = request(windowRequest, 0);
  byName.WebviewWindowName = "main";
  byName.WebviewWindowID = 42;
  EXPECT_EQ(failure(p, byName), "Invalid runtime call: window 'main' not found");
}

TEST(MessageProcessorTest, BindingCallsNeedNoWindowAndSayWhatIsMissing) {
  auto log = std::make_shared<logRecorder>();
  MessageProcessor p(log->Logger());
  // Binding calls pass the window check even though no window exists.
  EXPECT_EQ(failure(p, request(callRequest, 0, R"({"methodName":"x"})")),
            "Invalid binding call: missing argument 'call-id'");
  // An empty call-id counts as missing.
  EXPECT_EQ(failure(p, request(callRequest, 0, R"({"call-id":"","methodName":"x"})")),
            "Invalid binding call: missing argument 'call-id'");
  EXPECT_EQ(failure(p, request(callRequest, 0, R"({"call-id":7,"methodName":"m.T.M"})")),
            "Binding call failed: unknown bound method name 'm.T.M'");
  // Without methodName, methodID is used, and the refusal names the method by its number.
  EXPECT_EQ(failure(p, request(callRequest, 0, R"({"call-id":"a","methodID":12})")),
            "Binding call failed: unknown bound method id 12");
  // Null arguments take the empty-arguments path and fail like an absent call-id.
  EXPECT_EQ(failure(p, RuntimeRequest{.Object = callRequest, .Args = nullptr}),
            "Invalid binding call: missing argument 'call-id'");
  // The start line is logged even though the method then turns out to be unknown.
  EXPECT_TRUE(log->Saw("Binding call started: id=7 method=m.T.M"));
  EXPECT_TRUE(log->Saw("Binding call started: id=a method=12"));
  // A failed call leaves its ID free.
  EXPECT_EQ(failure(p, request(callRequest, 0, R"({"call-id":7,"methodName":"m.T.M"})")),
            "Binding call failed: unknown bound method name 'm.T.M'");
}

TEST(MessageProcessorTest, OtherObjectsAreLoggedWithTheirMethodNames) {
  auto log = std::make_shared<logRecorder>();
  MessageProcessor p(log->Logger());
  (void)failure(p, request(systemRequest, 3, R"({"k":1})"));
  (void)failure(p, request(applicationRequest, 9));
  // Calls to other objects log their method name and their arguments as JSON.
  EXPECT_TRUE(log->Saw(R"(Runtime call: method=System.Flags args={"k":1})"));
  // Method 9 of the application object logs an empty method part, and its arguments as an empty
  // text.
  EXPECT_TRUE(log->Saw("Runtime call: method=Application. args="));
}

}  // namespace
}  // namespace tolvy::application
