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

#include "tolvy/application/app/options.hpp"
#include "tolvy/events/window_mapping.hpp"
#include "tolvy/internal/optional/optional.hpp"

namespace tolvy::application {

class Menu;
struct Screen;

struct RGBA {
  uint8_t Red = 0;
  uint8_t Green = 0;
  uint8_t Blue = 0;
  uint8_t Alpha = 0;
};

// Enumerators carry their type in their names, so each enumeration brings them into the namespace too.
enum class WindowState : int64_t {
  WindowStateNormal = 0,
  WindowStateMinimised = 1,
  WindowStateMaximised = 2,
  WindowStateFullscreen = 3,
};
using enum WindowState;

enum class WindowStartPosition : int64_t {
  WindowCentered = 0,
  WindowXY = 1,
};
using enum WindowStartPosition;

enum class BackgroundType : int64_t {
  BackgroundTypeSolid = 0,
  BackgroundTypeTransparent = 1,
  BackgroundTypeTranslucent = 2,
};
using enum BackgroundType;

enum class ButtonState : int64_t {
  ButtonEnabled = 0,
  ButtonDisabled = 1,
  ButtonHidden = 2,
};
using enum ButtonState;

enum class PermissionType : uint8_t {
  PermissionMicrophone = 0,
  PermissionCamera = 1,
  PermissionGeolocation = 2,
  PermissionNotifications = 3,
  PermissionClipboardRead = 4,
};
using enum PermissionType;

enum class Permission : uint8_t {
  PermissionDefault = 0,
  PermissionAllow = 1,
  PermissionDeny = 2,
};
using enum Permission;

enum class MacBackdrop : int64_t {
  MacBackdropNormal = 0,
  MacBackdropTransparent = 1,
  MacBackdropTranslucent = 2,
  MacBackdropLiquidGlass = 3,
};
using enum MacBackdrop;

enum class MacToolbarStyle : int64_t {
  MacToolbarStyleAutomatic = 0,
  MacToolbarStyleExpanded = 1,
  MacToolbarStylePreference = 2,
  MacToolbarStyleUnified = 3,
  MacToolbarStyleUnifiedCompact = 4,
};
using enum MacToolbarStyle;

// The default is applied as Disallowed when the native window is created.
enum class MacWindowTabbingMode : int64_t {
  MacWindowTabbingModeDefault = 0,
  MacWindowTabbingModeAutomatic = 1,
  MacWindowTabbingModePreferred = 2,
  MacWindowTabbingModeDisallowed = 3,
};
using enum MacWindowTabbingMode;

// A bit set with the native collection behaviour's own values; combine with |.
enum class MacWindowCollectionBehavior : int64_t {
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
using enum MacWindowCollectionBehavior;
constexpr MacWindowCollectionBehavior operator|(MacWindowCollectionBehavior a, MacWindowCollectionBehavior b) {
  return static_cast<MacWindowCollectionBehavior>(static_cast<int64_t>(a) | static_cast<int64_t>(b));
}

enum class MacLiquidGlassStyle : int64_t {
  LiquidGlassStyleAutomatic = 0,
  LiquidGlassStyleLight = 1,
  LiquidGlassStyleDark = 2,
  LiquidGlassStyleVibrant = 3,
};
using enum MacLiquidGlassStyle;

// Auto, then the native visual-effect materials with their own values.
enum class NSVisualEffectMaterial : int64_t {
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
using enum NSVisualEffectMaterial;

// Options for Windows; carried, not read on this platform. The enumerators keep their short names, so
// they are reached through their type: BackdropType::Mica, Theme::Dark.
enum class BackdropType : int32_t { Auto = 0, None = 1, Mica = 2, Acrylic = 3, Tabbed = 4 };
enum class Theme : int64_t { SystemDefault = 0, Dark = 1, Light = 2 };

enum class WebviewGpuPolicy : int64_t {
  WebviewGpuPolicyAlways = 0,
  WebviewGpuPolicyOnDemand = 1,
  WebviewGpuPolicyNever = 2,
};
using enum WebviewGpuPolicy;

enum class LinuxMenuStyle : int64_t {
  LinuxMenuStyleMenuBar = 0,
  LinuxMenuStylePrimaryMenu = 1,
};
using enum LinuxMenuStyle;

enum class CoreWebView2PermissionKind : uint32_t {
  CoreWebView2PermissionKindUnknownPermission = 0,
  CoreWebView2PermissionKindMicrophone = 1,
  CoreWebView2PermissionKindCamera = 2,
  CoreWebView2PermissionKindGeolocation = 3,
  CoreWebView2PermissionKindNotifications = 4,
  CoreWebView2PermissionKindOtherSensors = 5,
  CoreWebView2PermissionKindClipboardRead = 6,
};

enum class CoreWebView2PermissionState : uint32_t {
  CoreWebView2PermissionStateDefault = 0,
  CoreWebView2PermissionStateAllow = 1,
  CoreWebView2PermissionStateDeny = 2,
};

// The name of a native window level; empty acts as "normal", an unknown name leaves the level alone.
using MacWindowLevel = std::string;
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

struct MacLiquidGlass {
  MacLiquidGlassStyle Style = LiquidGlassStyleAutomatic;
  NSVisualEffectMaterial Material = NSVisualEffectMaterialAppearanceBased;
  double CornerRadius = 0;
  std::optional<RGBA> TintColor;
  std::string GroupID;
  double GroupSpacing = 0;
};

struct MacWindow {
  MacBackdrop Backdrop = MacBackdropNormal;
  bool DisableShadow = false;
  MacTitleBar TitleBar;
  MacAppearanceType Appearance;
  int InvisibleTitleBarHeight = 0;
  // Which platform window events are re-raised as which common ones. Unset selects the platform's default
  // mapping; an empty table turns mapping off.
  std::optional<events::WindowEventMapping> EventMapping;
  bool EnableFraudulentWebsiteWarnings = false;
  MacWebviewPreferences WebviewPreferences;
  MacWindowLevel WindowLevel;
  MacWindowCollectionBehavior CollectionBehavior = MacWindowCollectionBehaviorDefault;
  MacWindowTabbingMode TabbingMode = MacWindowTabbingModeDefault;
  MacLiquidGlass LiquidGlass;
  bool DisableEscapeExitsFullscreen = false;
};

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

struct ThemeSettings {
  std::optional<WindowTheme> DarkModeActive;
  std::optional<WindowTheme> DarkModeInactive;
  std::optional<WindowTheme> LightModeActive;
  std::optional<WindowTheme> LightModeInactive;
  std::optional<MenuBarTheme> DarkModeMenuBar;
  std::optional<MenuBarTheme> LightModeMenuBar;
};

struct WindowsWindow {
  application::BackdropType BackdropType = application::BackdropType::Auto;
  bool DisableIcon = false;
  application::Theme Theme = application::Theme::SystemDefault;
  ThemeSettings CustomTheme;
  bool DisableFramelessWindowDecorations = false;
  std::vector<uint8_t> WindowMask;
  bool WindowMaskDraggable = false;
  uint16_t WindowDidMoveDebounceMS = 0;
  std::optional<events::WindowEventMapping> EventMapping;
  bool HiddenOnTaskbar = false;
  bool EnableSwipeGestures = false;
  std::shared_ptr<application::Menu> Menu;
  bool DisableMenu = false;
  std::map<CoreWebView2PermissionKind, CoreWebView2PermissionState> Permissions;
  int64_t ExStyle = 0;
  bool GeneralAutofillEnabled = false;
  bool PasswordAutosaveEnabled = false;
};

struct LinuxWindow {
  std::vector<uint8_t> Icon;
  bool WindowIsTranslucent = false;
  application::WebviewGpuPolicy WebviewGpuPolicy = WebviewGpuPolicyAlways;
  uint16_t WindowDidMoveDebounceMS = 0;
  std::shared_ptr<application::Menu> Menu;
  application::LinuxMenuStyle MenuStyle = LinuxMenuStyleMenuBar;
};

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
  RGBA BackgroundColour;
  // Literal page content loaded in place of the start URL when not empty.
  std::string HTML;
  // Honour "tolvy:event:emit:" page messages.
  bool AllowSimpleEventEmit = false;
  // Script run, and style injected, after each completed navigation.
  std::string JS;
  std::string CSS;
  WindowStartPosition InitialPosition = WindowCentered;
  int X = 0;
  int Y = 0;
  // None: the platform's default screen.
  std::shared_ptr<application::Screen> Screen;
  // Created without being shown; Show clears it, Hide sets it.
  bool Hidden = false;
  double Zoom = 0;
  bool ZoomControlEnabled = false;
  bool EnableFileDrop = false;
  std::map<PermissionType, Permission> Permissions;
  bool OpenInspectorOnStartup = false;
  MacWindow Mac;
  WindowsWindow Windows;
  LinuxWindow Linux;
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
