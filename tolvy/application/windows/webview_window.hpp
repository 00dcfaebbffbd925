// WebviewWindow: the platform-independent window, owning its platform window once it runs.
//
// Life cycle: constructed (NewWindow; setters only record options) -> running (Run made the platform
// window; scripts for the page wait until its runtime reports ready) -> destroyed (the closing protocol
// ran; the platform window stays, so the window can never be run again). A window is live while it has a
// platform window and is not destroyed.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "tolvy/application/app/app.hpp"
#include "tolvy/application/app/main_thread.hpp"
#include "tolvy/application/windows/drag_and_drop.hpp"
#include "tolvy/application/windows/webview_window_impl.hpp"
#include "tolvy/application/windows/webview_window_options.hpp"
#include "tolvy/application/windows/pending_scripts.hpp"
#include "tolvy/application/windows/window.hpp"

namespace tolvy::application {

class MenuItem;

class WebviewWindow final : public Window, public runnable, public std::enable_shared_from_this<WebviewWindow> {
 public:
  WebviewWindow(const WebviewWindow&) = delete;
  WebviewWindow& operator=(const WebviewWindow&) = delete;

  // Window
  void AttachModal(const std::shared_ptr<Window>& modal) override;
  Rect Bounds() override;
  void Center() override;
  void Close() override;
  void DisableSizeConstraints() override;
  void DispatchTolvyEvent(const std::shared_ptr<const CustomEvent>& event) override;
  void EnableSizeConstraints() override;
  void ExecJS(const std::string& js) override;
  void Flash(bool enabled) override;
  void Focus() override;
  void ForceReload() override;
  Ptr Fullscreen() override;
  LRTB GetBorderSizes() override;
  base::Result<std::shared_ptr<Screen>> GetScreen() override;
  double GetZoom() override;
  void HandleKeyEvent(const std::string& acceleratorText) override;
  void HandleMessage(const std::string& message) override;
  void HandleWindowEvent(unsigned eventID) override;
  int Height() override;
  Ptr Hide() override;
  void HideMenuBar() override;
  uint32_t ID() override { return id_; }
  void InitiateFrontendDropProcessing(const std::vector<std::string>& filenames, int x, int y) override;
  bool IsFocused() override;
  bool IsFullscreen() override;
  bool IsIgnoreMouseEvents() override;
  bool IsMaximised() override;
  bool IsMinimised() override;
  bool IsVisible() override;
  Ptr Maximise() override;
  Ptr Minimise() override;
  std::string Name() override { return name_; }
  void* NativeWindow() override;
  Remover OnWindowEvent(events::WindowEventType type, WindowEventCallback callback) override;
  void OpenContextMenu(const ContextMenuData& data) override;
  void OpenDevTools() override;
  std::pair<int, int> Position() override;
  base::Error Print() override;
  Remover RegisterHook(events::WindowEventType type, WindowEventCallback callback) override;
  std::pair<int, int> RelativePosition() override;
  void Reload() override;
  bool Resizable() override;
  void Restore() override;
  void Run() override;
  Ptr SetAlwaysOnTop(bool alwaysOnTop) override;
  Ptr SetBackgroundColour(RGBA colour) override;
  void SetBounds(Rect bounds) override;
  Ptr SetCloseButtonState(ButtonState state) override;
  Ptr SetContentProtection(bool enabled) override;
  void SetEnabled(bool enabled) override;
  Ptr SetFrameless(bool frameless) override;
  Ptr SetFullscreenButtonState(ButtonState state) override;
  Ptr SetHTML(const std::string& html) override;
  Ptr SetIgnoreMouseEvents(bool ignore) override;
  Ptr SetMaxSize(int width, int height) override;
  Ptr SetMaximiseButtonState(ButtonState state) override;
  void SetMenu(const std::shared_ptr<Menu>& menu) override;
  Ptr SetMinSize(int width, int height) override;
  Ptr SetMinimiseButtonState(ButtonState state) override;
  void SetPosition(int x, int y) override;
  Ptr SetRelativePosition(int x, int y) override;
  Ptr SetResizable(bool resizable) override;
  Ptr SetScreen(const std::shared_ptr<Screen>& screen) override;
  Ptr SetSize(int width, int height) override;
  Ptr SetTitle(const std::string& title) override;
  Ptr SetURL(const std::string& url) override;
  Ptr SetZoom(double zoom) override;
  Ptr Show() override;
  void ShowMenuBar() override;
  std::pair<int, int> Size() override;
  void SnapAssist() override;
  void ToggleFrameless() override;
  void ToggleFullscreen() override;
  void ToggleMaximise() override;
  void ToggleMenuBar() override;
  void UnFullscreen() override;
  void UnMaximise() override;
  void UnMinimise() override;
  int Width() override;
  void Zoom() override;
  void ZoomIn() override;
  void ZoomOut() override;
  Ptr ZoomReset() override;
  void copy() override;
  void cut() override;
  void delete_() override;
  void handleDragAndDropMessage(const std::vector<std::string>& filenames,
                                std::shared_ptr<DropTargetDetails> target) override;
  void paste() override;
  void redo() override;
  void selectAll() override;
  bool shouldUnconditionallyClose() override { return unconditionallyClose_.load() != 0; }
  void undo() override;

  // Outside the interface.
  // Drag feedback in the page while files are dragged over the window; nothing unless the window is live
  // and its page runtime ready. The scripts run on the main thread whoever calls.
  void HandleDragEnter();
  void HandleDragOver(int x, int y);
  void HandleDragLeave();
  // This window as the updater's own window (updater::OwnWindow); it holds the window weakly.
  std::shared_ptr<updater::WindowHandle> AsUpdaterWindow();
  Rect PhysicalBounds();
  void SetPhysicalBounds(Rect bounds);
  // Stores callback under the text's canonical form, replacing any earlier one; an invalid text is
  // reported ("invalid keybinding: %w") and nothing changes.
  Ptr RegisterKeyBinding(const std::string& acceleratorText, KeyBindingCallback callback);
  // A key press under its canonical text, on the main thread: the window's menu bindings, then its own
  // bindings (on a task), then the application's (here). Whether a binding took it.
  bool processKeyBinding(const std::string& acceleratorString);
  // A message from the window's page, as the intake hands it over: handled as HandleMessage handles it,
  // except that the main thread's part is handed to it without waiting. A page that posts messages faster
  // than the main thread takes them then holds no thread per message.
  void handlePageMessage(const std::string& message);

  // For the platform window, which reads the options whenever it needs them, on the main thread.
  WebviewWindowOptions options() const;
  bool hidden() const;
  void markAsDestroyed() { destroyed_.store(true); }
  void markUnconditionallyClose() { unconditionallyClose_.store(1); }
  bool isDestroyed() const { return destroyed_.load(); }
  // The platform window once Run has made it (closed or not), else null.
  webviewWindowImpl* platformWindow() const { return impl_.load(std::memory_order_acquire); }

 private:
  friend std::shared_ptr<WebviewWindow> NewWindow(WebviewWindowOptions options);
  WebviewWindow(WebviewWindowOptions options, uint32_t id);

  using listenerTable = std::map<unsigned, std::vector<std::shared_ptr<WindowEventListener>>>;

  Ptr self() { return shared_from_this(); }
  // The platform window when the window is live, else null.
  webviewWindowImpl* liveImpl() const;
  void setupEventMapping();
  // The closing listener: closes the platform window and leaves the window table, once.
  void closeNow();
  Remover addListener(listenerTable& table, std::shared_mutex& lock, unsigned eventID,
                      WindowEventCallback callback);
  static std::vector<std::shared_ptr<WindowEventListener>> snapshot(const listenerTable& table,
                                                                    std::shared_mutex& lock, unsigned eventID);
  void runtimeReady();
  // HandleMessage's work; wait says whether the caller waits for the main thread's part of it.
  void handleMessage(const std::string& message, bool wait);
  // Reports scripts dropped while the page was not ready: at the first drop, and their total once it is.
  void warnDroppedScripts(size_t dropped, bool pageReady);

  template <typename F>
  void updateOptions(F change) {
    std::lock_guard lock(optionsLock_);
    change(options_);
  }
  // Runs fn with the platform window on the main thread and waits, when the platform window exists.
  template <typename F>
  void onPlatform(F fn) {
    if (webviewWindowImpl* impl = platformWindow()) InvokeSync([impl, &fn] { fn(*impl); });
  }
  // The same, only while the window is live: asked before going to the main thread and again there, since the
  // window may close in between and a closed window's platform window does nothing more.
  template <typename F>
  void onLive(F fn) {
    if (liveImpl() == nullptr) return;
    InvokeSync([this, &fn] {
      if (webviewWindowImpl* impl = liveImpl()) fn(*impl);
    });
  }
  // fn's answer on the main thread while the window is live there, else the zero value.
  template <typename F>
  auto askLive(F fn) -> std::invoke_result_t<F&, webviewWindowImpl&> {
    using Answer = std::invoke_result_t<F&, webviewWindowImpl&>;
    if (liveImpl() == nullptr) return Answer{};
    return InvokeSyncWithResult([this, &fn]() -> Answer {
      if (webviewWindowImpl* impl = liveImpl()) return fn(*impl);
      return Answer{};
    });
  }

  // Size limits (webview_window_operations.cpp).
 public:
  struct sizeLimit;

 private:
  // The live platform window's size, else the configured one.
  std::pair<int, int> sizeForLimits();
  void applyLimit(int width, int height, const sizeLimit& limit);
  // applyLimit's work, on the main thread once the platform window exists.
  void applyLimitNow(int width, int height, const sizeLimit& limit);
  // On the main thread: whether the limits are off the platform window, asked off by Maximise or
  // Fullscreen or because the platform window says it is maximised or full screen.
  bool limitsLifted(webviewWindowImpl& impl);
  // On the main thread: lifts the limits when the platform window says it is maximised or full screen.
  void liftWhileMaximised(webviewWindowImpl& impl);
  // On the main thread: lift the platform window's limits, saving the options' ones once; put the saved
  // ones back into the options and onto the platform window.
  void liftSizeConstraints(webviewWindowImpl& impl);
  void restoreSizeConstraints(webviewWindowImpl& impl);
  // On the main thread, once the platform window is neither maximised nor full screen (whoever made it
  // leave): the saved limits back on, and the size set meanwhile applied.
  void settleAfterLiftedState(webviewWindowImpl& impl);
  // While maximised or full screen: records the size the window returns to (limits carried along);
  // false when the window is in neither state.
  bool recordSizeWhileLifted(int width, int height);

  const uint32_t id_;
  const std::string name_;

  // Written by setters on their callers' threads, read by the platform window on the main thread.
  mutable std::mutex optionsLock_;
  WebviewWindowOptions options_;

  // Test-and-set by Run, so the platform window is made once even when Run and Show race.
  std::atomic<bool> runStarted_{false};
  std::shared_ptr<webviewWindowImpl> implOwner_;  // written once, before impl_ is published
  std::atomic<webviewWindowImpl*> impl_{nullptr};

  std::shared_mutex eventListenersLock_;
  listenerTable eventListeners_;
  std::shared_mutex eventHooksLock_;
  listenerTable eventHooks_;

  std::atomic<bool> destroyed_{false};
  std::atomic<bool> closing_{false};
  std::atomic<uint32_t> unconditionallyClose_{0};

  // runtimeLoaded_ and pendingJS_ change together.
  std::mutex pendingJSMutex_;
  bool runtimeLoaded_ = false;
  pendingScripts pendingJS_;
  // A ready message from the page waits for the main thread; another one meanwhile is the same news.
  std::atomic<bool> readyWaiting_{false};

  // The limits in force before the window was maximised or made full screen, under optionsLock_.
  int savedMinWidth_ = 0;
  int savedMinHeight_ = 0;
  int savedMaxWidth_ = 0;
  int savedMaxHeight_ = 0;
  bool constraintsSaved_ = false;
  // A size set while the window was maximised or full screen, applied when it leaves; 0 for none.
  int pendingWidth_ = 0;
  int pendingHeight_ = 0;

  // Drag feedback (webview_window_drop.cpp): whether the page can take it, and this window's last point,
  // used on the main thread only.
  bool feedbackWanted();
  dragHover dragHover_;

  // Key bindings (key_bindings.cpp): the options' table and HideOnEscape, at construction.
  void setupKeyBindings();
  std::shared_mutex keyBindingsLock_;
  std::unique_ptr<std::map<std::string, KeyBindingCallback>> keyBindings_;  // none until the first binding
  std::shared_mutex menuBindingsLock_;
  std::map<std::string, std::shared_ptr<MenuItem>> menuBindings_;
};

// Constructs a window with its defaults filled in; it is neither registered nor run.
std::shared_ptr<WebviewWindow> NewWindow(WebviewWindowOptions options);
// The next window ID; the first is 1 and none is ever reused.
uint32_t getWindowID();

// Entries the native close request calls on the main thread.
bool windowShouldUnconditionallyClose(uint32_t windowID);
bool windowIsHidden(uint32_t windowID);

}  // namespace tolvy::application
