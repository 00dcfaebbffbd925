// Handlers of the runtime features that are not built yet. Until a feature arrives, its method numbers
// fail as the object fails for an unknown method. Move a handler into its feature's own file when building
// it.
#include "tolvy/application/runtime/message_processor.hpp"
#include "tolvy/errs/errs.hpp"

namespace tolvy::application {

// File drops need the drag-and-drop messages of the window package.
base::Result<RuntimeResult> MessageProcessor::processFilesDropped(const RuntimeRequest& req,
                                                                  const std::shared_ptr<Window>&) {
  return errs::NewInvalidWindowCallErrorf("Unknown method %d", req.Method);
}

}  // namespace tolvy::application
