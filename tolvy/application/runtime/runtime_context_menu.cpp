// The ContextMenu object: the page asks its window to open one of the registered context menus.
#include "tolvy/application/menus/context_menu_data.hpp"
#include "tolvy/application/runtime/message_processor.hpp"
#include "tolvy/application/runtime/record_decoder.hpp"
#include "tolvy/application/windows/window.hpp"
#include "tolvy/errs/errs.hpp"

namespace tolvy::application {

base::Result<RuntimeResult> MessageProcessor::processContextMenuMethod(const RuntimeRequest& req,
                                                                       const std::shared_ptr<Window>& window) {
  // Only method 0 (Open) exists.
  if (req.Method != 0) return errs::NewInvalidContextMenuCallErrorf("unknown method: %d", req.Method);
  base::Result<const base::JSON*> value = argumentsValue(*req.Args);
  if (!value) return errs::WrapInvalidContextMenuCallErrorf(value.Err(), "error parsing parameters");
  ContextMenuData data;
  // Keys match ignoring case, so {"ID":"m","X":10} fills Id and X. Absent keys keep
  // ContextMenuData's defaults, and any wrong type refuses the call before the window is touched.
  recordDecoder d(**value, "ContextMenuData");
  d.field("id", data.Id);
  d.field("x", data.X);
  d.field("y", data.Y);
  d.field("data", data.Data);
  if (d.Err()) return errs::WrapInvalidContextMenuCallErrorf(d.Err(), "error parsing parameters");
  // The menu opens on the window the request was resolved to.
  window->OpenContextMenu(data);
  return RuntimeResult{};
}

}  // namespace tolvy::application
