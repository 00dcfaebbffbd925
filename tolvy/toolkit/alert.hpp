// Alerts: a window of their own with a style, texts, an icon and buttons, run modally in a loop nested in
// the application's or as a sheet on a window. The model is the truth: on a display a backend shows it and
// the user's answers come back through the Report calls, which the Driver makes on the headless face. Every
// call is made on the main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tolvy/toolkit/image.hpp"

namespace tolvy::toolkit {

class Window;

// Alert styles.
constexpr int kAlertStyleWarning = 0;
constexpr int kAlertStyleInformational = 1;
constexpr int kAlertStyleCritical = 2;

// Responses: the first button answers 1000, the next 1001, ...; a stopped or aborted session answers these.
// A panel answers OK or Cancel; a sheet whose window closes under it is cancelled.
constexpr int kAlertFirstButtonReturn = 1000;
constexpr int kModalResponseStop = -1000;
constexpr int kModalResponseAbort = -1001;
constexpr int kModalResponseCancel = 0;
constexpr int kModalResponseOK = 1;

// Named images an alert can show.
inline constexpr const char* kImageNameCaution = "NSCaution";
inline constexpr const char* kImageNameInfo = "NSInfo";

struct AlertButton {
  std::string Title;
  // The key that presses it: "\r" Return, "\x1b" Escape, empty none.
  std::u32string KeyEquivalent;
};

// Shows an alert on a display (the GTK face) while the model has it up. Owned by its alert.
class AlertBackend {
 public:
  virtual ~AlertBackend() = default;
  // The alert comes up: free-standing, or as a sheet on sheetParent.
  virtual void Show(const std::shared_ptr<Window>& sheetParent) = 0;
  // The alert ended: the display lets go of it.
  virtual void Close() = 0;
};

class Alert : public std::enable_shared_from_this<Alert> {
 public:
  static std::shared_ptr<Alert> Make();
  ~Alert();
  Alert(const Alert&) = delete;
  Alert& operator=(const Alert&) = delete;

  int Style() const { return style_; }
  void SetAlertStyle(int style) { style_ = style; }
  const std::string& MessageText() const { return messageText_; }
  void SetMessageText(std::string text) { messageText_ = std::move(text); }
  const std::string& InformativeText() const { return informativeText_; }
  void SetInformativeText(std::string text) { informativeText_ = std::move(text); }
  // An image made from bytes (none when they were no image), or a named one.
  const std::optional<Image>& Icon() const { return icon_; }
  void SetIcon(std::optional<Image> icon) { icon_ = std::move(icon); }
  const std::string& IconName() const { return iconName_; }
  void SetIconNamed(std::string name) { iconName_ = std::move(name); }

  // Adds a button at the end; the first one added answers Return until a key equivalent is set.
  void AddButtonWithTitle(std::string title);
  void SetButtonKeyEquivalent(size_t index, std::u32string key);
  const std::vector<AlertButton>& Buttons() const { return buttons_; }

  // Shows the alert in a window of its own, key while shown, and runs a nested loop until it ends; returns
  // the response. Without buttons it shows one "OK".
  int RunModal();
  // Shows the alert attached to window and returns at once; completion gets the response when it ends.
  void BeginSheetModalForWindow(const std::shared_ptr<Window>& window, std::function<void(int)> completion);

  // Ends the shown alert with response; nothing when it is not shown.
  void End(int response);
  // The user's answers: the button at index pressed, or a key (Return, Escape) that presses the button
  // whose key equivalent it is. False when the alert is not shown or no button answers.
  bool ReportButton(size_t index);
  bool ReportKey(char32_t key);
  bool IsShown() const { return shown_; }
  // The alert's own window number while shown, else 0; the window it is a sheet on, else 0.
  int WindowNumber() const;
  int SheetParentNumber() const { return sheetParent_; }

  static int LiveCount();

 private:
  Alert();
  void show();
  void close();

  int style_ = kAlertStyleWarning;
  std::string messageText_;
  std::string informativeText_;
  std::optional<Image> icon_;
  std::string iconName_;
  std::vector<AlertButton> buttons_;
  bool shown_ = false;
  bool ended_ = false;
  int response_ = 0;
  int sheetParent_ = 0;
  std::shared_ptr<Window> window_;
  std::function<void(int)> completion_;
  std::unique_ptr<AlertBackend> backend_;
};

// The alerts shown now, in the order they were shown.
std::vector<std::shared_ptr<Alert>> ShownAlerts();

}  // namespace tolvy::toolkit
