// The Window object: page script operates on its own window or on one it names.
#include "tolvy/application/app/app.hpp"
#include "tolvy/application/runtime/message_processor.hpp"
#include "tolvy/application/screens/screen.hpp"
#include "tolvy/application/windows/window.hpp"
#include "tolvy/application/windows/zoom.hpp"
#include "tolvy/errs/errs.hpp"

namespace tolvy::application {
namespace {

// Every bad argument gives the same invalid-window-call error naming the key, whether the key is
// absent, of the wrong type or out of range.
base::Error missing(std::string_view key) {
  return errs::NewInvalidWindowCallErrorf("missing or invalid argument '%s'", key);
}

// Builds a two-key object such as {"x":10,"y":20} for position and size replies.
base::JSON pair(std::string_view a, int x, std::string_view b, int y) {
  base::JSON out = base::JSON::object();
  out[std::string(a)] = x;
  out[std::string(b)] = y;
  return out;
}

// A two-key integer setter: the first key missing is the one reported.
template <typename F>
base::Result<RuntimeResult> twoInts(const MapArgs& args, std::string_view a, std::string_view b, F set) {
  // Keys are read in order, and the setter runs only when both are present, so a call with neither
  // key reports a and changes nothing.
  const std::optional<int> first = args.Int(a);
  if (!first) return missing(a);
  const std::optional<int> second = args.Int(b);
  if (!second) return missing(b);
  set(*first, *second);
  return RuntimeResult{};
}

// Works like twoInts for one boolean; a number or the string "true" is not a boolean, so it
// reports the key.
template <typename F>
base::Result<RuntimeResult> oneBool(const MapArgs& args, std::string_view key, F set) {
  const std::optional<bool> value = args.Bool(key);
  if (!value) return missing(key);
  set(*value);
  return RuntimeResult{};
}

}  // namespace

base::Result<RuntimeResult> MessageProcessor::processWindowMethod(const RuntimeRequest& req,
                                                                  const std::shared_ptr<Window>& window) {
  // Arguments that are absent or not an object give an empty table, so every setter below then
  // reports its first key as missing.
  const MapArgs args = req.Args->AsMap();
  // The caller must pass a non-null window; it is dereferenced without a check.
  Window& w = *window;
  const RuntimeResult empty;
  // The case numbers are the Window method numbers the page runtime sends; renumbering one breaks
  // the page's calls to it.
  switch (req.Method) {
    case 0: {
      const auto [x, y] = w.Position();
      return RuntimeResult(pair("x", x, "y", y));
    }
    case 1: w.Center(); return empty;
    case 2: w.Close(); return empty;
    case 3: w.DisableSizeConstraints(); return empty;
    case 4: w.EnableSizeConstraints(); return empty;
    case 5: w.Focus(); return empty;
    case 6: w.ForceReload(); return empty;
    case 7: w.Fullscreen(); return empty;
    case 8: {
      base::Result<std::shared_ptr<Screen>> screen = w.GetScreen();
      // A failed lookup becomes a wrapped error; a lookup that succeeds but finds no screen
      // replies null.
      if (!screen) return base::Errorf("Window.GetScreen failed: %w", screen.Err());
      // A found screen goes out through its JSON conversion.
      return RuntimeResult(*screen ? base::JSON(**screen) : base::JSON(nullptr));
    }
    case 9: return RuntimeResult(base::JSON(w.GetZoom()));
    case 10: return RuntimeResult(base::JSON(w.Height()));
    case 11: w.Hide(); return empty;
    case 12: return RuntimeResult(base::JSON(w.IsFocused()));
    case 13: return RuntimeResult(base::JSON(w.IsFullscreen()));
    case 14: return RuntimeResult(base::JSON(w.IsMaximised()));
    case 15: return RuntimeResult(base::JSON(w.IsMinimised()));
    case 16: w.Maximise(); return empty;
    case 17: w.Minimise(); return empty;
    case 18: return RuntimeResult(base::JSON(w.Name()));
    case 19: w.OpenDevTools(); return empty;
    case 20: {
      const auto [x, y] = w.RelativePosition();
      return RuntimeResult(pair("x", x, "y", y));
    }
    case 21: w.Reload(); return empty;
    case 22: return RuntimeResult(base::JSON(w.Resizable()));
    case 23: w.Restore(); return empty;
    // The integer getter truncates, so an x of 10.9 sets 10.
    case 24: return twoInts(args, "x", "y", [&](int x, int y) { w.SetPosition(x, y); });
    case 25: return oneBool(args, "alwaysOnTop", [&](bool v) { w.SetAlwaysOnTop(v); });
    case 26: {
      // All four channels are required, and each goes through UInt8: 255.7 gives 255, while 256 or
      // -1 reports that channel's key and no colour is set.
      RGBA colour;
      for (auto [key, channel] : {std::pair{"r", &colour.Red}, std::pair{"g", &colour.Green},
                                  std::pair{"b", &colour.Blue}, std::pair{"a", &colour.Alpha}}) {
        const std::optional<uint8_t> value = args.UInt8(key);
        if (!value) return missing(key);
        *channel = *value;
      }
      w.SetBackgroundColour(colour);
      return empty;
    }
    case 27: return oneBool(args, "frameless", [&](bool v) { w.SetFrameless(v); });
    case 28:
      // The page only enables or disables the button; hiding it is the back end's choice.
      return oneBool(args, "enabled",
                     [&](bool v) { w.SetFullscreenButtonState(v ? ButtonEnabled : ButtonDisabled); });
    case 29: return twoInts(args, "width", "height", [&](int x, int y) { w.SetMaxSize(x, y); });
    case 30: return twoInts(args, "width", "height", [&](int x, int y) { w.SetMinSize(x, y); });
    case 31: return twoInts(args, "x", "y", [&](int x, int y) { w.SetRelativePosition(x, y); });
    case 32: return oneBool(args, "resizable", [&](bool v) { w.SetResizable(v); });
    case 33: return twoInts(args, "width", "height", [&](int x, int y) { w.SetSize(x, y); });
    case 34: {
      // String takes any non-null value, so a numeric title 5 sets the title "5".
      const std::optional<std::string> title = args.String("title");
      if (!title) return missing("title");
      w.SetTitle(*title);
      return empty;
    }
    case 35: {
      const std::optional<double> zoom = args.Float64("zoom");
      // Only the upper bound kMaxZoom is checked here; a zoom above it is reported as a missing
      // argument.
      if (!zoom || *zoom > kMaxZoom) return missing("zoom");
      w.SetZoom(*zoom);
      return empty;
    }
    case 36: w.Show(); return empty;
    case 37: {
      const auto [width, height] = w.Size();
      return RuntimeResult(pair("width", width, "height", height));
    }
    case 38: w.ToggleFullscreen(); return empty;
    case 39: w.ToggleMaximise(); return empty;
    case 40: w.ToggleFrameless(); return empty;
    case 41: w.UnFullscreen(); return empty;
    case 42: w.UnMaximise(); return empty;
    case 43: w.UnMinimise(); return empty;
    case 44: return RuntimeResult(base::JSON(w.Width()));
    case 45: w.Zoom(); return empty;
    case 46: w.ZoomIn(); return empty;
    case 47: w.ZoomOut(); return empty;
    case 48: w.ZoomReset(); return empty;
    case 49: w.SnapAssist(); return empty;
    // The whole request is handed on, because the drop payload is decoded by its own handler.
    case 50: return processFilesDropped(req, window);
    case 51:
      // %w wraps Print's error, so it stays reachable as the cause.
      if (base::Error err = w.Print()) return base::Errorf("Window.Print failed: %w", err);
      return empty;
    case 52: {
      const std::optional<std::string> id = args.String("screenID");
      if (!id) return missing("screenID");
      // The screen is looked up through the global application; with no application, every ID
      // reads as not found.
      App* app = globalApplication();
      std::shared_ptr<Screen> screen = app != nullptr ? app->Screen.GetByID(*id) : nullptr;
      if (!screen) return errs::NewInvalidWindowCallErrorf("screen not found: %s", *id);
      w.SetScreen(screen);
      return empty;
    }
    // Negative numbers and numbers past 52 fail as an unknown method.
    default:
      return errs::NewInvalidWindowCallErrorf("Unknown method %d", req.Method);
  }
}

}  // namespace tolvy::application
