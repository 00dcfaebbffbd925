// Window method 50: the page reports files dropped on one of its elements; the report becomes a drop
// message for the window.
#include "tolvy/application/app/app.hpp"
#include "tolvy/application/app/dispatch_queues.hpp"
#include "tolvy/application/runtime/message_processor.hpp"
#include "tolvy/application/runtime/record_decoder.hpp"
#include "tolvy/application/windows/drag_and_drop.hpp"
#include "tolvy/application/windows/webview_window.hpp"
#include "tolvy/base/sprintf.hpp"
#include "tolvy/errs/errs.hpp"

namespace tolvy::application {
namespace {

// The dropped-on element as the page describes it; attributes are pairs kept in the page's order.
struct ElementDetailsPayload {
  std::string ID;
  std::vector<std::string> ClassList;
  std::vector<std::pair<std::string, std::string>> Attributes;
};

// Filled from the payload keys filenames, x, y and elementDetails.
struct fileDropPayload {
  std::vector<std::string> Filenames;
  int X = 0;
  int Y = 0;
  ElementDetailsPayload ElementDetails;
};

// Decodes field by field with recordDecoder. The nested element details are read only when present
// and only if the outer fields decoded cleanly. The inner decoder's error is handed to the outer
// one with fail before d.Err() is returned.
base::Error decode(const Args& args, fileDropPayload& out) {
  // Its error is returned as is and wrapped by processFilesDropped.
  base::Result<const base::JSON*> value = argumentsValue(args);
  if (!value) return value.Err();
  recordDecoder d(**value, "fileDropPayload");
  d.field("filenames", out.Filenames);
  d.field("x", out.X);
  d.field("y", out.Y);
  const base::JSON* details = nullptr;
  d.raw("elementDetails", details);
  if (details != nullptr && !d.Err()) {
    recordDecoder e(*details, "ElementDetailsPayload");
    e.field("id", out.ElementDetails.ID);
    e.field("classList", out.ElementDetails.ClassList);
    e.table("attributes", out.ElementDetails.Attributes);
    d.fail(e.Err());
  }
  return d.Err();
}

// The payload with its field names, for the debug log.
std::string describe(const fileDropPayload& p) {
  std::string attributes;
  for (const auto& [key, value] : p.ElementDetails.Attributes) {
    // Attributes print space-separated inside map[...], so two pairs give map[a:1 b:2].
    attributes += (attributes.empty() ? "" : " ") + key + ":" + value;
  }
  return base::Sprintf("{Filenames:%v X:%d Y:%d ElementDetails:{ID:%s ClassList:%v Attributes:map[%s]}}",
                       p.Filenames, p.X, p.Y, p.ElementDetails.ID, p.ElementDetails.ClassList, attributes);
}

}  // namespace

base::Result<RuntimeResult> MessageProcessor::processFilesDropped(const RuntimeRequest& req,
                                                                  const std::shared_ptr<Window>& window) {
  fileDropPayload payload;
  if (base::Error err = decode(*req.Args, payload)) {
    return errs::WrapInvalidWindowCallErrorf(err, "error decoding file drop payload");
  }
  // The Enabled check avoids building the description when debug output is off.
  if (logger_->Enabled(base::slog::Level::Debug)) {
    logger_->Debug("[DragDropDebug] processWindowMethod: Decoded payload from 'args'", "payload", describe(payload));
  }
  auto target = std::make_shared<DropTargetDetails>();
  target->X = payload.X;
  target->Y = payload.Y;
  target->ElementID = payload.ElementDetails.ID;
  target->ClassList = payload.ElementDetails.ClassList;
  // A key the page repeats keeps its last value in the target's attribute map.
  for (auto& [key, value] : payload.ElementDetails.Attributes) target->Attributes[key] = value;
  // Only webview windows take drops; this check comes after decoding, so a bad payload is reported
  // first.
  if (std::dynamic_pointer_cast<WebviewWindow>(window) == nullptr) {
    return errs::NewInvalidWindowCallErrorf("target window is not a WebviewWindow");
  }
  auto message = std::make_shared<dragAndDropMessage>();
  message->windowId = window->ID();
  message->filenames = std::move(payload.Filenames);
  message->DropTarget = std::move(target);
  // Waits while the queue is full: a page cannot make it grow.
  windowDragAndDropBuffer().Send(std::move(message));
  return RuntimeResult{};
}

}  // namespace tolvy::application
