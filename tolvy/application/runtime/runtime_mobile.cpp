// The mobile runtime objects: this platform refuses every call to them.
#include "tolvy/application/runtime/message_processor.hpp"
#include "tolvy/errs/errs.hpp"

namespace tolvy::application {

base::Result<RuntimeResult> MessageProcessor::processIOSMethod(const RuntimeRequest&, const std::shared_ptr<Window>&) {
  return errs::NewInvalidIOSCallErrorf("iOS methods not available on this platform");
}

base::Result<RuntimeResult> MessageProcessor::processAndroidMethod(const RuntimeRequest&,
                                                                   const std::shared_ptr<Window>&) {
  return errs::NewInvalidAndroidCallErrorf("Android methods not available on this platform");
}

}  // namespace tolvy::application
