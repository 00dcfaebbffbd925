// The native functions under one macOS window and its web view, each taking the native window handle
// first. Every function runs on the main thread; a handle of a window that has closed is ignored (the
// object stays valid while its owner keeps it). Positions have a top-left origin: H0 is the height of the
// first screen, S the frame and V the visible frame of the window's screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tolvy::application::native {

// Web-view preferences; an unset one keeps the engine's default.
struct WebviewPreferences {
  std::optional<bool> TabFocusesLinks;
  std::optional<bool> TextInteractionEnabled;
  std::optional<bool> FullscreenEnabled;
  std::optional<bool> AllowsBackForwardNavigationGestures;
  std::optional<bool> AllowsMagnification;
  std::optional<bool> AllowsAirPlayForMediaPlayback;
  std::optional<bool> JavaScriptCanOpenWindowsAutomatically;
  std::optional<double> MinimumFontSize;
  std::optional<bool> EnableAutoplayWithoutUserAction;
};

// Builds the window, its delegate, content view, web view and (with file drop) the drop overlay. The
// handle is the window; it stays valid while the returned owner lives.
std::shared_ptr<void> windowNew(uint32_t id, int width, int height, bool fraudulentWebsiteWarnings, bool frameless,
                                bool enableFileDrop, const WebviewPreferences& preferences,
                                const std::string* applicationNameForUserAgent);

// Creation and life.
void windowClose(void* w);
void windowDestroy(void* w);
void windowShow(void* w);
void windowHide(void* w);
void windowFocus(void* w);
void createModalWindow(void* parent, void* sheet);
void startDrag(void* w);
void windowSetEnabled(void* w, bool enabled);

// Geometry.
void windowSetSize(void* w, int width, int height);
void windowSetMinSize(void* w, int width, int height);
void windowSetMaxSize(void* w, int width, int height);
struct Size2 {
  int width = 0;
  int height = 0;
};
Size2 windowGetSize(void* w);
int windowGetWidth(void* w);
int windowGetHeight(void* w);
struct Point2 {
  int x = 0;
  int y = 0;
};
Point2 windowGetPosition(void* w);
void windowSetPosition(void* w, int x, int y);
Point2 windowGetRelativePosition(void* w);
void windowSetRelativePosition(void* w, int x, int y);
void windowCenter(void* w);
void windowCenterOnScreen(void* w, const std::string& screenID);
void windowSetPositionOnScreen(void* w, int x, int y, const std::string& screenID);

// State.
void windowMaximise(void* w);
void windowUnmaximise(void* w);
void windowZoom(void* w);
void windowMinimise(void* w);
void windowUnminimise(void* w);
void windowFullscreen(void* w);
void windowUnFullscreen(void* w);
bool windowIsFullscreen(void* w);
bool windowIsMaximised(void* w);
bool windowIsMinimised(void* w);
bool windowIsFocused(void* w);
bool isVisible(void* w);
bool isIgnoreMouseEvents(void* w);
void setIgnoreMouseEvents(void* w, bool ignore);
void windowSetAlwaysOnTop(void* w, bool onTop);
void windowSetLevel(void* w, int level);
void windowSetCollectionBehavior(void* w, int64_t behavior);
void windowSetTabbingMode(void* w, int64_t mode);
void windowSetResizable(void* w, bool resizable);
void windowSetDisableEscapeExitsFullscreen(void* w, bool disable);
void setContentProtection(void* w, bool enabled);
// 0 enabled, 1 disabled, 2 hidden.
void setCloseButtonState(void* w, int state);
void setMinimiseButtonState(void* w, int state);
void setMaximiseButtonState(void* w, int state);
void setFullscreenButtonState(void* w, int state);

// Appearance and title bar.
void windowSetBackgroundColour(void* w, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
void windowSetTransparent(void* w);
void windowSetTranslucent(void* w);
void webviewSetTransparent(void* w);
void windowSetAppearanceTypeByName(void* w, const std::string& name);
void windowSetShadow(void* w, bool shadow);
void windowSetFrameless(void* w, bool frameless);
void windowSetFullSizeContent(void* w, bool full);
void windowSetTitleBarAppearsTransparent(void* w, bool transparent);
void windowSetHideTitleBar(void* w, bool hide);
void windowSetHideTitle(void* w, bool hide);
void windowSetTitle(void* w, const std::string& title);
void windowSetUseToolbar(void* w, bool use);
void windowSetToolbarStyle(void* w, int64_t style);
void windowSetHideToolbarSeparator(void* w, bool hide);
void windowSetShowToolbarWhenFullscreen(void* w, bool show);
void windowSetInvisibleTitleBar(void* w, uint32_t height);
bool isLiquidGlassSupported();
void windowSetLiquidGlass(void* w, int64_t style, int64_t material, double cornerRadius, uint8_t r, uint8_t g,
                          uint8_t b, uint8_t a, const std::string* groupID, double groupSpacing);

// Web view.
void navigationLoadURL(void* w, const std::string& url);
void windowRenderHTML(void* w, const std::string& html);
void windowExecJS(void* w, const std::string& js);
// The script's storage stays the caller's: a zero-terminated text.
void windowExecJSNoAlloc(void* w, const char* js);
// The CSS travels as a script string, so no text of it can end the string or the script.
void windowInjectCSS(void* w, const std::string& css);
void windowReload(void* w);
void windowForceReload(void* w);
float windowZoomGet(void* w);
void windowZoomSet(void* w, double zoom);
void windowZoomReset(void* w);
void windowZoomIn(void* w);
void windowZoomOut(void* w);
void windowPrint(void* w);
void windowEnableDevTools(void* w);
void openDevTools(void* w);

// Pure parts, for their tests.
//
// The magnification after a zoom out from m: 0.05 less above 1.05, else exactly 1.0.
double zoomOutFrom(double m);
// The key name of a press: control characters first, then the hardware key code.
std::string keyStringFromKey(uint16_t keyCode, const std::string& characters);
// The accelerator text of a press: the modifiers, then the key name, joined by "+".
std::string keyTextFromKey(uint16_t keyCode, const std::string& characters, uint64_t modifierFlags);
// Writes v in decimal into buf (at most n bytes); the number of bytes written, 0 when it does not fit.
size_t writeInt(char* buf, size_t n, int64_t v);

}  // namespace tolvy::application::native
