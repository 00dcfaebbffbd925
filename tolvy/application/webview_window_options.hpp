// What an application says about each window: one plain options record with its sub-records and
// enumerations. The zero value of every field is meaningful; the window fills in its defaults when it is
// constructed.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tolvy/application/options.hpp"
#include "tolvy/events/window_mapping.hpp"
#include "tolvy/internal/optional/optional.hpp"

namespace tolvy::application {

// Both are only held through shared_ptr below, so declarations are enough.
class Menu;
struct Screen;

// Each channel is 0 to 255. A default RGBA has all four at 0, so a default BackgroundColour has
// zero alpha too.
struct RGBA {
  uint8_t Red = 0;
  uint8_t Green = 0;
  uint8_t Blue = 0;
  uint8_t Alpha = 0;
};

// Values are fixed at 0 to 3; a default StartState is WindowStateNormal.
enum class WindowState : int64_t {
  WindowStateNormal = 0,
  WindowStateMinimised = 1,
  WindowStateMaximised = 2,
  WindowStateFullscreen = 3,
};
// These constants repeat each enumerator at namespace scope so it can be written without its type.
// The same pattern follows each enumeration below except BackdropType, Theme and the two
// CoreWebView2 ones.
inline constexpr WindowState WindowStateNormal = WindowState::WindowStateNormal;
inline constexpr WindowState WindowStateMinimised = WindowState::WindowStateMinimised;
inline constexpr WindowState WindowStateMaximised = WindowState::WindowStateMaximised;
inline constexpr WindowState WindowStateFullscreen = WindowState::WindowStateFullscreen;

// WindowCentered is 0, so a default InitialPosition is centred.
enum class WindowStartPosition : int64_t {
  WindowCentered = 0,
  WindowXY = 1,
};
inline constexpr WindowStartPosition WindowCentered = WindowStartPosition::WindowCentered;
inline constexpr WindowStartPosition WindowXY = WindowStartPosition::WindowXY;

// Solid is 0 and is the default BackgroundType of the options.
enum class BackgroundType : int64_t {
  BackgroundTypeSolid = 0,
  BackgroundTypeTransparent = 1,
  BackgroundTypeTranslucent = 2,
};
inline constexpr BackgroundType BackgroundTypeSolid = BackgroundType::BackgroundTypeSolid;
inline constexpr BackgroundType BackgroundTypeTransparent = BackgroundType::BackgroundTypeTransparent;
inline constexpr BackgroundType BackgroundTypeTranslucent = BackgroundType::BackgroundTypeTranslucent;

// ButtonEnabled is 0; the four button-state fields of the options start enabled.
enum class ButtonState : int64_t {
  ButtonEnabled = 0,
  ButtonDisabled = 1,
  ButtonHidden = 2,
};
inline constexpr ButtonState ButtonEnabled = ButtonState::ButtonEnabled;
inline constexpr ButtonState ButtonDisabled = ButtonState::ButtonDisabled;
inline constexpr ButtonState ButtonHidden = ButtonState::ButtonHidden;

// Keys of WebviewWindowOptions::Permissions; a std::map orders them by these values.
enum class PermissionType : uint8_t {
  PermissionMicrophone = 0,
  PermissionCamera = 1,
  PermissionGeolocation = 2,
  PermissionNotifications = 3,
  PermissionClipboardRead = 4,
};
inline constexpr PermissionType PermissionMicrophone = PermissionType::PermissionMicrophone;
inline constexpr PermissionType PermissionCamera = PermissionType::PermissionCamera;
inline constexpr PermissionType PermissionGeolocation = PermissionType::PermissionGeolocation;
inline constexpr PermissionType PermissionNotifications = PermissionType::PermissionNotifications;
inline constexpr PermissionType PermissionClipboardRead = PermissionType::PermissionClipboardRead;

// PermissionDefault is 0, the value a map entry gets when it is created by operator[].
enum class Permission : uint8_t {
  PermissionDefault = 0,
  PermissionAllow = 1,
  PermissionDeny = 2,
};
inline constexpr Permission PermissionDefault = Permission::PermissionDefault;
inline constexpr Permission PermissionAllow = Permission::PermissionAllow;
inline constexpr Permission PermissionDeny = Permission::PermissionDeny;

// MacBackdropNormal is 0 and is the default Backdrop of MacWindow.
enum class MacBackdrop : int64_t {
  MacBackdropNormal = 0,
  MacBackdropTransparent = 1,
  MacBackdropTranslucent = 2,
  MacBackdropLiquidGlass = 3,
};
inline constexpr MacBackdrop MacBackdropNormal = MacBackdrop::MacBackdropNormal;
inline constexpr MacBackdrop MacBackdropTransparent = MacBackdrop::MacBackdropTransparent;
inline constexpr MacBackdrop MacBackdropTranslucent = MacBackdrop::MacBackdropTranslucent;
inline constexpr MacBackdrop MacBackdropLiquidGlass = MacBackdrop::MacBackdropLiquidGlass;

// MacTitleBar starts with MacToolbarStyleAutomatic (0).
enum class MacToolbarStyle : int64_t {
  MacToolbarStyleAutomatic = 0,
  MacToolbarStyleExpanded = 1,
  MacToolbarStylePreference = 2,
  MacToolbarStyleUnified = 3,
  MacToolbarStyleUnifiedCompact = 4,
};
inline constexpr MacToolbarStyle MacToolbarStyleAutomatic = MacToolbarStyle::MacToolbarStyleAutomatic;
inline constexpr MacToolbarStyle MacToolbarStyleExpanded = MacToolbarStyle::MacToolbarStyleExpanded;
inline constexpr MacToolbarStyle MacToolbarStylePreference = MacToolbarStyle::MacToolbarStylePreference;
inline constexpr MacToolbarStyle MacToolbarStyleUnified = MacToolbarStyle::MacToolbarStyleUnified;
inline constexpr MacToolbarStyle MacToolbarStyleUnifiedCompact = MacToolbarStyle::MacToolbarStyleUnifiedCompact;

// The default is applied as Disallowed when the native window is created.
enum class MacWindowTabbingMode : int64_t {
  // Default is 0, so a zero-initialised mode is the one applied as Disallowed.
  MacWindowTabbingModeDefault = 0,
  MacWindowTabbingModeAutomatic = 1,
  MacWindowTabbingModePreferred = 2,
  MacWindowTabbingModeDisallowed = 3,
};
inline constexpr MacWindowTabbingMode MacWindowTabbingModeDefault = MacWindowTabbingMode::MacWindowTabbingModeDefault;
inline constexpr MacWindowTabbingMode MacWindowTabbingModeAutomatic =
    MacWindowTabbingMode::MacWindowTabbingModeAutomatic;
inline constexpr MacWindowTabbingMode MacWindowTabbingModePreferred =
    MacWindowTabbingMode::MacWindowTabbingModePreferred;
inline constexpr MacWindowTabbingMode MacWindowTabbingModeDisallowed =
    MacWindowTabbingMode::MacWindowTabbingModeDisallowed;

// A bit set with the native collection behaviour's own values; combine with |.
enum class MacWindowCollectionBehavior : int64_t {
  // Each value is a single bit except Default, which is no bit. CanJoinAllSpaces |
  // FullScreenAuxiliary gives 1 | 256 = 257.
  MacWindowCollectionBehaviorDefault = 0,
  MacWindowCollectionBehaviorCanJoinAllSpaces = 1,
  MacWindowCollectionBehaviorMoveToActiveSpace = 2,
  MacWindowCollectionBehaviorManaged = 4,
  MacWindowCollectionBehaviorTransient = 8,
  MacWindowCollectionBehaviorStationary = 16,
  MacWindowCollectionBehaviorParticipatesInCycle = 32,
  MacWindowCollectionBehaviorIgnoresCycle = 64,
  MacWindowCollectionBehaviorFullScreenPrimary = 128,
  MacWindowCollectionBehaviorFullScreenAuxiliary = 256,
  MacWindowCollectionBehaviorFullScreenNone = 512,
  MacWindowCollectionBehaviorFullScreenAllowsTiling = 2048,
  MacWindowCollectionBehaviorFullScreenDisallowsTiling = 4096,
};
// Combines through int64_t and casts back, so the result may be no named enumerator. No & or ~ is
// declared here, so testing a bit needs a cast to int64_t.
constexpr MacWindowCollectionBehavior operator|(MacWindowCollectionBehavior a, MacWindowCollectionBehavior b) {
  return static_cast<MacWindowCollectionBehavior>(static_cast<int64_t>(a) | static_cast<int64_t>(b));
}
// Expands to one namespace-scope constant per enumerator; the #undef below keeps the macro from
// leaking out of this header.
#define TOLVY_COLLECTION_BEHAVIOR(name) \
  inline constexpr MacWindowCollectionBehavior name = MacWindowCollectionBehavior::name;
TOLVY_COLLECTION_BEHAVIOR(MacWindowCollectionBehaviorDefault)
TOLVY_COLLECTION_BEHAVIOR(MacWindowCollectionBehaviorCanJoinAllSpaces)
TOLVY_COLLECTION_BEHAVIOR(MacWindowCollectionBehaviorMoveToActiveSpace)
TOLVY_COLLECTION_BEHAVIOR(MacWindowCollectionBehaviorManaged)
TOLVY_COLLECTION_BEHAVIOR(MacWindowCollectionBehaviorTransient)
TOLVY_COLLECTION_BEHAVIOR(MacWindowCollectionBehaviorStationary)
TOLVY_COLLECTION_BEHAVIOR(MacWindowCollectionBehaviorParticipatesInCycle)
TOLVY_COLLECTION_BEHAVIOR(MacWindowCollectionBehaviorIgnoresCycle)
TOLVY_COLLECTION_BEHAVIOR(MacWindowCollectionBehaviorFullScreenPrimary)
TOLVY_COLLECTION_BEHAVIOR(MacWindowCollectionBehaviorFullScreenAuxiliary)
TOLVY_COLLECTION_BEHAVIOR(MacWindowCollectionBehaviorFullScreenNone)
TOLVY_COLLECTION_BEHAVIOR(MacWindowCollectionBehaviorFullScreenAllowsTiling)
TOLVY_COLLECTION_BEHAVIOR(MacWindowCollectionBehaviorFullScreenDisallowsTiling)
#undef TOLVY_COLLECTION_BEHAVIOR

enum class MacLiquidGlassStyle : int64_t {
  // Automatic is 0 and is MacLiquidGlass's default Style.
  LiquidGlassStyleAutomatic = 0,
  LiquidGlassStyleLight = 1,
  LiquidGlassStyleDark = 2,
  LiquidGlassStyleVibrant = 3,
};
inline constexpr MacLiquidGlassStyle LiquidGlassStyleAutomatic = MacLiquidGlassStyle::LiquidGlassStyleAutomatic;
inline constexpr MacLiquidGlassStyle LiquidGlassStyleLight = MacLiquidGlassStyle::LiquidGlassStyleLight;
inline constexpr MacLiquidGlassStyle LiquidGlassStyleDark = MacLiquidGlassStyle::LiquidGlassStyleDark;
inline constexpr MacLiquidGlassStyle LiquidGlassStyleVibrant = MacLiquidGlassStyle::LiquidGlassStyleVibrant;

// Auto, then the native visual-effect materials with their own values.
enum class NSVisualEffectMaterial : int64_t {
  // Auto is the only negative value. The others have gaps, so the values cannot serve as a
  // contiguous index.
  NSVisualEffectMaterialAuto = -1,
  NSVisualEffectMaterialAppearanceBased = 0,
  NSVisualEffectMaterialLight = 1,
  NSVisualEffectMaterialDark = 2,
  NSVisualEffectMaterialTitlebar = 3,
  NSVisualEffectMaterialSelection = 4,
  NSVisualEffectMaterialMenu = 5,
  NSVisualEffectMaterialPopover = 6,
  NSVisualEffectMaterialSidebar = 7,
  NSVisualEffectMaterialHeaderView = 10,
  NSVisualEffectMaterialSheet = 11,
  NSVisualEffectMaterialWindowBackground = 12,
  NSVisualEffectMaterialHUDWindow = 13,
  NSVisualEffectMaterialFullScreenUI = 15,
  NSVisualEffectMaterialToolTip = 17,
  NSVisualEffectMaterialContentBackground = 18,
  NSVisualEffectMaterialUnderWindowBackground = 21,
  NSVisualEffectMaterialUnderPageBackground = 22,
};
// Same constant pattern as for the collection behaviour, undefined again after use.
#define TOLVY_MATERIAL(name) inline constexpr NSVisualEffectMaterial name = NSVisualEffectMaterial::name;
TOLVY_MATERIAL(NSVisualEffectMaterialAuto)
TOLVY_MATERIAL(NSVisualEffectMaterialAppearanceBased)
TOLVY_MATERIAL(NSVisualEffectMaterialLight)
TOLVY_MATERIAL(NSVisualEffectMaterialDark)
TOLVY_MATERIAL(NSVisualEffectMaterialTitlebar)
TOLVY_MATERIAL(NSVisualEffectMaterialSelection)
TOLVY_MATERIAL(NSVisualEffectMaterialMenu)
TOLVY_MATERIAL(NSVisualEffectMaterialPopover)
TOLVY_MATERIAL(NSVisualEffectMaterialSidebar)
TOLVY_MATERIAL(NSVisualEffectMaterialHeaderView)
TOLVY_MATERIAL(NSVisualEffectMaterialSheet)
TOLVY_MATERIAL(NSVisualEffectMaterialWindowBackground)
TOLVY_MATERIAL(NSVisualEffectMaterialHUDWindow)
TOLVY_MATERIAL(NSVisualEffectMaterialFullScreenUI)
TOLVY_MATERIAL(NSVisualEffectMaterialToolTip)
TOLVY_MATERIAL(NSVisualEffectMaterialContentBackground)
TOLVY_MATERIAL(NSVisualEffectMaterialUnderWindowBackground)
TOLVY_MATERIAL(NSVisualEffectMaterialUnderPageBackground)
#undef TOLVY_MATERIAL

// Options for Windows; carried, not read on this platform. The enumerators keep their short names, so
// they are reached through their type: BackdropType::Mica, Theme::Dark.
enum class BackdropType : int32_t { Auto = 0, None = 1, Mica = 2, Acrylic = 3, Tabbed = 4 };
// SystemDefault is 0 and is WindowsWindow's default Theme.
enum class Theme : int64_t { SystemDefault = 0, Dark = 1, Light = 2 };

// Always is 0 and is LinuxWindow's default policy.
enum class WebviewGpuPolicy : int64_t {
  WebviewGpuPolicyAlways = 0,
  WebviewGpuPolicyOnDemand = 1,
  WebviewGpuPolicyNever = 2,
};
inline constexpr WebviewGpuPolicy WebviewGpuPolicyAlways = WebviewGpuPolicy::WebviewGpuPolicyAlways;
inline constexpr WebviewGpuPolicy WebviewGpuPolicyOnDemand = WebviewGpuPolicy::WebviewGpuPolicyOnDemand;
inline constexpr WebviewGpuPolicy WebviewGpuPolicyNever = WebviewGpuPolicy::WebviewGpuPolicyNever;

// MenuBar is 0 and is LinuxWindow's default MenuStyle.
enum class LinuxMenuStyle : int64_t {
  LinuxMenuStyleMenuBar = 0,
  LinuxMenuStylePrimaryMenu = 1,
};
inline constexpr LinuxMenuStyle LinuxMenuStyleMenuBar = LinuxMenuStyle::LinuxMenuStyleMenuBar;
inline constexpr LinuxMenuStyle LinuxMenuStylePrimaryMenu = LinuxMenuStyle::LinuxMenuStylePrimaryMenu;

// Keys of WindowsWindow::Permissions. The numbering differs from PermissionType (Microphone is 0
// there and 1 here), so one cannot be cast to the other.
enum class CoreWebView2PermissionKind : uint32_t {
  CoreWebView2PermissionKindUnknownPermission = 0,
  CoreWebView2PermissionKindMicrophone = 1,
  CoreWebView2PermissionKindCamera = 2,
  CoreWebView2PermissionKindGeolocation = 3,
  CoreWebView2PermissionKindNotifications = 4,
  CoreWebView2PermissionKindOtherSensors = 5,
  CoreWebView2PermissionKindClipboardRead = 6,
};

// The same three states as Permission with the same values, but as uint32_t.
enum class CoreWebView2PermissionState : uint32_t {
  CoreWebView2PermissionStateDefault = 0,
  CoreWebView2PermissionStateAllow = 1,
  CoreWebView2PermissionStateDeny = 2,
};

// The name of a native window level; empty acts as "normal", an unknown name leaves the level alone.
using MacWindowLevel = std::string;
// Character arrays, so each converts to a MacWindowLevel string when assigned.
inline constexpr const char MacWindowLevelNormal[] = "normal";
inline constexpr const char MacWindowLevelFloating[] = "floating";
inline constexpr const char MacWindowLevelTornOffMenu[] = "tornOffMenu";
inline constexpr const char MacWindowLevelModalPanel[] = "modalPanel";
inline constexpr const char MacWindowLevelMainMenu[] = "mainMenu";
inline constexpr const char MacWindowLevelStatus[] = "status";
inline constexpr const char MacWindowLevelPopUpMenu[] = "popUpMenu";
inline constexpr const char MacWindowLevelScreenSaver[] = "screenSaver";

// The name of a system appearance; empty keeps the system's.
using MacAppearanceType = std::string;

// Every flag starts false, so a default title bar asks for nothing beyond the automatic toolbar
// style.
struct MacTitleBar {
  bool AppearsTransparent = false;
  bool Hide = false;
  bool HideTitle = false;
  bool FullSizeContent = false;
  bool UseToolbar = false;
  bool HideToolbarSeparator = false;
  bool ShowToolbarWhenFullscreen = false;
  MacToolbarStyle ToolbarStyle = MacToolbarStyleAutomatic;
};

// Each preference left unset keeps the web view's own default.
struct MacWebviewPreferences {
  // Each field is an internal::optional::Var, whose unset state is what the comment above relies
  // on.
  internal::optional::Var<bool> TabFocusesLinks;
  internal::optional::Var<bool> TextInteractionEnabled;
  internal::optional::Var<bool> FullscreenEnabled;
  internal::optional::Var<bool> AllowsBackForwardNavigationGestures;
  internal::optional::Var<bool> AllowsMagnification;
  internal::optional::Var<bool> AllowsAirPlayForMediaPlayback;
  internal::optional::Var<bool> JavaScriptCanOpenWindowsAutomatically;
  internal::optional::Var<double> MinimumFontSize;
  std::string ApplicationNameForUserAgent;  // empty: unset
  internal::optional::Var<bool> EnableAutoplayWithoutUserAction;
};

// Material defaults to AppearanceBased (0), not to Auto (-1). A TintColor left empty is distinct
// from one holding an all-zero RGBA.
struct MacLiquidGlass {
  MacLiquidGlassStyle Style = LiquidGlassStyleAutomatic;
  NSVisualEffectMaterial Material = NSVisualEffectMaterialAppearanceBased;
  double CornerRadius = 0;
  std::optional<RGBA> TintColor;
  std::string GroupID;
  double GroupSpacing = 0;
};

// Grouped per platform so an options record carries the Mac settings next to those of the other
// platforms.
struct MacWindow {
  MacBackdrop Backdrop = MacBackdropNormal;
  bool DisableShadow = false;
  MacTitleBar TitleBar;
  MacAppearanceType Appearance;
  // A plain int that starts at 0.
  int InvisibleTitleBarHeight = 0;
  // Which platform window events are re-raised as which common ones. Unset selects the platform's default
  // mapping; an empty table turns mapping off.
  std::optional<events::WindowEventMapping> EventMapping;
  bool EnableFraudulentWebsiteWarnings = false;
  MacWebviewPreferences WebviewPreferences;
  MacWindowLevel WindowLevel;
  // Default is no bit; combine values with the operator| above.
  MacWindowCollectionBehavior CollectionBehavior = MacWindowCollectionBehaviorDefault;
  MacWindowTabbingMode TabbingMode = MacWindowTabbingModeDefault;
  MacLiquidGlass LiquidGlass;
  bool DisableEscapeExitsFullscreen = false;
};

// Colours as plain 32-bit numbers; an empty optional is distinct from a colour of 0.
struct TextTheme {
  std::optional<uint32_t> Text;
  std::optional<uint32_t> Background;
};

struct MenuBarTheme {
  std::optional<TextTheme> Default;
  std::optional<TextTheme> Hover;
  std::optional<TextTheme> Selected;
};

struct WindowTheme {
  std::optional<uint32_t> BorderColour;
  std::optional<uint32_t> TitleBarColour;
  std::optional<uint32_t> TitleTextColour;
};

// Each of the six entries is optional on its own, so a theme can cover some of the mode and focus
// combinations and leave the others empty.
struct ThemeSettings {
  std::optional<WindowTheme> DarkModeActive;
  std::optional<WindowTheme> DarkModeInactive;
  std::optional<WindowTheme> LightModeActive;
  std::optional<WindowTheme> LightModeInactive;
  std::optional<MenuBarTheme> DarkModeMenuBar;
  std::optional<MenuBarTheme> LightModeMenuBar;
};

// Plain data with zero defaults; Menu is shared, so one Menu object may be given to several
// windows.
struct WindowsWindow {
  application::BackdropType BackdropType = application::BackdropType::Auto;
  bool DisableIcon = false;
  application::Theme Theme = application::Theme::SystemDefault;
  ThemeSettings CustomTheme;
  bool DisableFramelessWindowDecorations = false;
  std::vector<uint8_t> WindowMask;
  bool WindowMaskDraggable = false;
  // uint16_t, so at most 65535 milliseconds.
  uint16_t WindowDidMoveDebounceMS = 0;
  std::optional<events::WindowEventMapping> EventMapping;
  bool HiddenOnTaskbar = false;
  bool EnableSwipeGestures = false;
  std::shared_ptr<application::Menu> Menu;
  bool DisableMenu = false;
  // Ordered by CoreWebView2PermissionKind value; an absent kind has no entry rather than a Default
  // one.
  std::map<CoreWebView2PermissionKind, CoreWebView2PermissionState> Permissions;
  int64_t ExStyle = 0;
  bool GeneralAutofillEnabled = false;
  bool PasswordAutosaveEnabled = false;
};

// Icon holds raw bytes; an empty vector means no icon was given.
struct LinuxWindow {
  std::vector<uint8_t> Icon;
  bool WindowIsTranslucent = false;
  application::WebviewGpuPolicy WebviewGpuPolicy = WebviewGpuPolicyAlways;
  uint16_t WindowDidMoveDebounceMS = 0;
  std::shared_ptr<application::Menu> Menu;
  application::LinuxMenuStyle MenuStyle = LinuxMenuStyleMenuBar;
};

// Every field has a zero or empty default, so a value-initialised record is a complete set of
// options.
struct WebviewWindowOptions {
  // The window's second key; empty becomes "window-<ID>".
  std::string Name;
  std::string Title;
  // 0 becomes 800 and 600.
  int Width = 0;
  int Height = 0;
  bool AlwaysOnTop = false;
  // Resolved against the private origin; empty becomes "/".
  std::string URL;
  bool DisableResize = false;
  bool Frameless = false;
  // 0 means no limit in that dimension.
  int MinWidth = 0;
  int MinHeight = 0;
  int MaxWidth = 0;
  int MaxHeight = 0;
  WindowState StartState = WindowStateNormal;
  application::BackgroundType BackgroundType = BackgroundTypeSolid;
  // All four channels start at 0 (see RGBA).
  RGBA BackgroundColour;
  // Literal page content loaded in place of the start URL when not empty.
  std::string HTML;
  // Honour "tolvy:event:emit:" page messages.
  bool AllowSimpleEventEmit = false;
  // Script run, and style injected, after each completed navigation.
  std::string JS;
  std::string CSS;
  // Defaults to WindowCentered; X and Y are plain ints that start at 0.
  WindowStartPosition InitialPosition = WindowCentered;
  int X = 0;
  int Y = 0;
  // None: the platform's default screen.
  std::shared_ptr<application::Screen> Screen;
  // Created without being shown; Show clears it, Hide sets it.
  bool Hidden = false;
  // A double that starts at 0.
  double Zoom = 0;
  bool ZoomControlEnabled = false;
  bool EnableFileDrop = false;
  // Starts empty; only the permission types entered here carry a setting.
  std::map<PermissionType, Permission> Permissions;
  bool OpenInspectorOnStartup = false;
  MacWindow Mac;
  WindowsWindow Windows;
  LinuxWindow Linux;
  // All four start as ButtonEnabled.
  ButtonState MinimiseButtonState = ButtonEnabled;
  ButtonState MaximiseButtonState = ButtonEnabled;
  ButtonState CloseButtonState = ButtonEnabled;
  ButtonState FullscreenButtonState = ButtonEnabled;
  bool DevToolsEnabled = false;
  bool DefaultContextMenuDisabled = false;
  // Accelerator text to the callback it runs.
  std::map<std::string, KeyBindingCallback> KeyBindings;
  bool IgnoreMouseEvents = false;
  bool ContentProtectionEnabled = false;
  bool HideOnFocusLost = false;
  bool HideOnEscape = false;
  bool UseApplicationMenu = false;
};

}  // namespace tolvy::application
