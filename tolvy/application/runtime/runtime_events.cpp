// The Events and Screens objects.
#include "tolvy/application/app/app.hpp"
#include "tolvy/application/events/event_data_registry.hpp"
#include "tolvy/application/runtime/message_processor.hpp"
#include "tolvy/application/runtime/record_decoder.hpp"
#include "tolvy/application/screens/screen.hpp"
#include "tolvy/application/windows/window.hpp"
#include "tolvy/errs/errs.hpp"

namespace tolvy::application {
namespace {

// A missing screen becomes JSON null rather than an error.
base::JSON screenJSON(const std::shared_ptr<Screen>& screen) {
  return screen ? base::JSON(*screen) : base::JSON(nullptr);
}

}  // namespace

base::Result<RuntimeResult> MessageProcessor::processEventsMethod(const RuntimeRequest& req,
                                                                  const std::shared_ptr<Window>& window) {
  // Only method 0 (Emit) exists.
  if (req.Method != 0) return errs::NewInvalidEventsCallErrorf("unknown method: %d", req.Method);
  base::Result<const base::JSON*> value = argumentsValue(*req.Args);
  if (!value) return errs::WrapInvalidEventsCallErrorf(value.Err(), "error parsing event");
  recordDecoder decoder(**value, "event");
  std::string name;
  const base::JSON* given = nullptr;
  const base::JSON* data = nullptr;
  // The name is read twice. raw only tells whether the key is there at all, and field then
  // requires text, so {"name":5} fails on type while {} reaches the missing-name check.
  decoder.raw("name", given);
  decoder.field("name", name);
  decoder.raw("data", data);
  if (decoder.Err()) return errs::WrapInvalidEventsCallErrorf(decoder.Err(), "error parsing event");
  // Only an absent or null name is missing: "" is a name like any other.
  if (given == nullptr) return errs::NewInvalidEventsCallErrorf("missing event name");
  base::JSON decoded;
  if (data != nullptr) {
    // The data is written back to JSON text and checked by the registry for this event name, and
    // the checked result replaces the page's data. Absent or null data leaves the event with a
    // default JSON value.
    base::Result<base::JSON> checked = decodeEventData(name, base::json::Write(*data));
    if (!checked) return errs::WrapInvalidEventsCallErrorf(checked.Err(), "error parsing event data");
    decoded = std::move(*checked);
  }
  // The event carries the sending window's name, or "" when the request had no window.
  auto event = std::make_shared<CustomEvent>(std::move(name), std::move(decoded), window ? window->Name() : "");
  App* app = globalApplication();
  // The page receives EmitEvent's boolean, or false when there is no application.
  const bool cancelled = app != nullptr && app->Event.EmitEvent(event);
  return RuntimeResult(base::JSON(cancelled));
}

base::Result<RuntimeResult> MessageProcessor::processScreensMethod(const RuntimeRequest& req) {
  App* app = globalApplication();
  // Without an application every method, even a valid one, gets the unknown-method error.
  if (app == nullptr) return errs::NewInvalidScreensCallErrorf("Unknown method: %d", req.Method);
  switch (req.Method) {
    case 0: {
      base::JSON all = base::JSON::array();
      for (const auto& screen : app->Screen.GetAll()) all.push_back(base::JSON(*screen));
      return RuntimeResult(std::move(all));
    }
    case 1:
      return RuntimeResult(screenJSON(app->Screen.GetPrimary()));
    case 2: {
      // GetCurrent uses the application's current window, not the window the request came from.
      std::shared_ptr<Window> current = app->Window.Current();
      if (!current) return errs::NewInvalidScreensCallErrorf("Window.GetScreen failed: no current window");
      base::Result<std::shared_ptr<Screen>> screen = current->GetScreen();
      if (!screen) return errs::WrapInvalidScreensCallErrorf(screen.Err(), "Window.GetScreen failed");
      return RuntimeResult(screenJSON(*screen));
    }
    case 3: {
      // The id must be readable as text, and an unknown id is an error rather than a null result.
      const std::optional<std::string> id = req.Args->AsMap().String("id");
      if (!id) return errs::NewInvalidScreensCallErrorf("missing or invalid argument 'id'");
      std::shared_ptr<Screen> screen = app->Screen.GetByID(*id);
      if (!screen) return errs::NewInvalidScreensCallErrorf("screen not found: %s", *id);
      return RuntimeResult(screenJSON(screen));
    }
    case 4: {
      // A negative or oversized index is refused, not converted.
      const std::optional<unsigned> index = req.Args->AsMap().UInt("index");
      if (!index) return errs::NewInvalidScreensCallErrorf("missing or invalid argument 'index'");
      // An empty lookup by index becomes an error that names the index.
      std::shared_ptr<Screen> screen = app->Screen.GetByIndex(*index);
      if (!screen) return errs::NewInvalidScreensCallErrorf("screen not found at index: %d", *index);
      return RuntimeResult(screenJSON(screen));
    }
    default:
      return errs::NewInvalidScreensCallErrorf("Unknown method: %d", req.Method);
  }
}

}  // namespace tolvy::application
