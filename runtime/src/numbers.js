// Object and method numbers of the runtime endpoint. The back end uses the same numbers; both sides check
// them against one shared fixture.

export const objectNames = Object.freeze({
  Call: 0,
  Clipboard: 1,
  Application: 2,
  Events: 3,
  ContextMenu: 4,
  Dialog: 5,
  Window: 6,
  Screens: 7,
  System: 8,
  Browser: 9,
  CancelCall: 10,
  IOS: 11,
  Android: 12,
});

export const CallMethods = Object.freeze({ CallBinding: 0 });
export const CancelCallMethods = Object.freeze({ Cancel: 0 });
export const ApplicationMethods = Object.freeze({ Hide: 0, Show: 1, Quit: 2 });
export const BrowserMethods = Object.freeze({ OpenURL: 0 });
export const ClipboardMethods = Object.freeze({ SetText: 0, Text: 1 });
export const ContextMenuMethods = Object.freeze({ Open: 0 });
export const DialogMethods = Object.freeze({
  Info: 0, Warning: 1, Error: 2, Question: 3, OpenFile: 4, SaveFile: 5,
});
export const EventsMethods = Object.freeze({ Emit: 0 });
export const ScreensMethods = Object.freeze({
  GetAll: 0, GetPrimary: 1, GetCurrent: 2, GetByID: 3, GetByIndex: 4,
});
export const SystemMethods = Object.freeze({ IsDarkMode: 0, Environment: 1, Capabilities: 2 });
export const IOSMethods = Object.freeze({ "Haptics.Impact": 0, "Device.Info": 1 });
export const AndroidMethods = Object.freeze({ "Haptics.Vibrate": 0, "Device.Info": 1, "Toast.Show": 2 });
export const WindowMethods = Object.freeze({
  Position: 0, Center: 1, Close: 2, DisableSizeConstraints: 3, EnableSizeConstraints: 4, Focus: 5,
  ForceReload: 6, Fullscreen: 7, GetScreen: 8, GetZoom: 9, Height: 10, Hide: 11, IsFocused: 12,
  IsFullscreen: 13, IsMaximised: 14, IsMinimised: 15, Maximise: 16, Minimise: 17, Name: 18, OpenDevTools: 19,
  RelativePosition: 20, Reload: 21, Resizable: 22, Restore: 23, SetPosition: 24, SetAlwaysOnTop: 25,
  SetBackgroundColour: 26, SetFrameless: 27, SetFullscreenButtonEnabled: 28, SetMaxSize: 29, SetMinSize: 30,
  SetRelativePosition: 31, SetResizable: 32, SetSize: 33, SetTitle: 34, SetZoom: 35, Show: 36, Size: 37,
  ToggleFullscreen: 38, ToggleMaximise: 39, ToggleFrameless: 40, UnFullscreen: 41, UnMaximise: 42,
  UnMinimise: 43, Width: 44, Zoom: 45, ZoomIn: 46, ZoomOut: 47, ZoomReset: 48, SnapAssist: 49,
  FilesDropped: 50, Print: 51, SetScreen: 52,
});
