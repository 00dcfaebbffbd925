// Handlers of the runtime objects whose features are not built yet. Until a feature arrives, none of its
// method numbers has a handler, so every call fails as its object fails for an unknown method. Move a
// handler into its feature's own file when building it.
#include "tolvy/application/runtime/message_processor.hpp"
#include "tolvy/errs/errs.hpp"

namespace tolvy::application {

base::Result<RuntimeResult> MessageProcessor::processClipboardMethod(const RuntimeRequest& req) {
  return errs::NewInvalidClipboardCallErrorf("unknown method: %d", req.Method);
}

base::Result<RuntimeResult> MessageProcessor::processApplicationMethod(const RuntimeRequest& req) {
  return errs::NewInvalidApplicationCallErrorf("unknown method %d", req.Method);
}

base::Result<RuntimeResult> MessageProcessor::processEventsMethod(const RuntimeRequest& req,
                                                                  const std::shared_ptr<Window>&) {
  return errs::NewInvalidEventsCallErrorf("unknown method: %d", req.Method);
}

base::Result<RuntimeResult> MessageProcessor::processContextMenuMethod(const RuntimeRequest& req,
                                                                       const std::shared_ptr<Window>&) {
  return errs::NewInvalidContextMenuCallErrorf("unknown method: %d", req.Method);
}

base::Result<RuntimeResult> MessageProcessor::processDialogMethod(const RuntimeRequest& req,
                                                                  const std::shared_ptr<Window>&) {
  return errs::NewInvalidDialogCallErrorf("unknown method: %d", req.Method);
}

base::Result<RuntimeResult> MessageProcessor::processWindowMethod(const RuntimeRequest& req,
                                                                  const std::shared_ptr<Window>&) {
  return errs::NewInvalidWindowCallErrorf("Unknown method %d", req.Method);
}

base::Result<RuntimeResult> MessageProcessor::processScreensMethod(const RuntimeRequest& req) {
  return errs::NewInvalidScreensCallErrorf("Unknown method: %d", req.Method);
}

base::Result<RuntimeResult> MessageProcessor::processSystemMethod(const RuntimeRequest& req) {
  return errs::NewInvalidSystemCallErrorf("unknown method: %d", req.Method);
}

base::Result<RuntimeResult> MessageProcessor::processBrowserMethod(const RuntimeRequest& req) {
  return errs::NewInvalidBrowserCallErrorf("unknown method: %d", req.Method);
}

}  // namespace tolvy::application
