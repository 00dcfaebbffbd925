// Open and save panels: the settings the application passes, a delegate consulted for every entry, content
// types made from file-name extensions, shown free-standing or as a sheet. The model is the truth: on a
// display a backend shows it and reports what the user chose, on the headless face the Driver chooses paths
// or cancels. Every call is made on the main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tolvy/toolkit/alert.hpp"

namespace tolvy::toolkit {

class Window;

// A uniform type made from a file-name extension.
struct ContentType {
  std::string Identifier;
  std::string PreferredFilenameExtension;
  // None for an empty extension.
  static std::optional<ContentType> TypeWithFilenameExtension(const std::string& extension);
};

class PanelDelegate {
 public:
  virtual ~PanelDelegate() = default;
  // Whether the entry at path (a file or a folder) is enabled: a disabled one can be neither chosen nor
  // opened.
  virtual bool ShouldEnableURL(const std::optional<std::string>& path) = 0;
};

struct PanelSettings {
  std::string Message;
  std::string Prompt;
  std::string DirectoryURL;
  std::string NameFieldStringValue;
  bool CanChooseFiles = true;
  bool CanChooseDirectories = false;
  bool CanCreateDirectories = false;
  bool ShowsHiddenFiles = false;
  bool AllowsMultipleSelection = false;
  bool ResolvesAliases = true;
  bool CanSelectHiddenExtension = false;
  bool ExtensionHidden = false;
  bool TreatsFilePackagesAsDirectories = false;
  bool AllowsOtherFileTypes = false;
  std::vector<ContentType> AllowedContentTypes;
};

// Shows a panel on a display (the GTK face) while the model has it open. Owned by its panel.
class PanelBackend {
 public:
  virtual ~PanelBackend() = default;
  // The panel opens: free-standing, or as a sheet on sheetParent.
  virtual void Show(const std::shared_ptr<Window>& sheetParent) = 0;
  // The panel ended: the display lets go of it.
  virtual void Close() = 0;
};

class Panel : public std::enable_shared_from_this<Panel> {
 public:
  enum class Kind { Open, Save };
  static std::shared_ptr<Panel> OpenPanel();
  static std::shared_ptr<Panel> SavePanel();
  ~Panel();
  Panel(const Panel&) = delete;
  Panel& operator=(const Panel&) = delete;

  Kind GetKind() const { return kind_; }
  PanelSettings& Settings() { return settings_; }
  const PanelSettings& Settings() const { return settings_; }
  // The panel does not keep its delegate alive.
  void SetDelegate(const std::shared_ptr<PanelDelegate>& delegate) { delegate_ = delegate; }
  std::shared_ptr<PanelDelegate> Delegate() const { return delegate_.lock(); }

  // Shows the panel and returns at once; completion gets the result when the user is done.
  void Begin(std::function<void(int)> completion);
  // As a sheet it is a window attached to window, key until it ends.
  void BeginSheetModalForWindow(const std::shared_ptr<Window>& window, std::function<void(int)> completion);

  // The chosen paths (open) and the chosen path (the first of them, or the save path); none before.
  const std::vector<std::string>& URLs() const { return urls_; }
  const std::optional<std::string>& URL() const { return url_; }

  // The user's side (the Driver). Whether the entry at path may be chosen; choosing paths and cancelling
  // end the panel (false when it is not open or a path may not be chosen).
  bool MayChoose(const std::string& path);
  bool Choose(const std::vector<std::string>& paths);
  bool Cancel();
  // What the user chose on the display. Paths the panel may not take (the display lets a typed path
  // through whatever its filter shows) end it as a cancel: the application only gets what its settings and
  // its delegate allow.
  void ReportChosen(const std::vector<std::string>& paths);
  bool IsOpen() const { return open_; }
  int SheetParentNumber() const { return sheetParent_; }

  static int LiveCount();

 private:
  explicit Panel(Kind kind);
  void end(int result);

  const Kind kind_;
  PanelSettings settings_;
  std::weak_ptr<PanelDelegate> delegate_;
  std::vector<std::string> urls_;
  std::optional<std::string> url_;
  bool open_ = false;
  int sheetParent_ = 0;
  std::function<void(int)> completion_;
  // The panel's window while it is up as a sheet.
  std::shared_ptr<Window> sheet_;
  std::unique_ptr<PanelBackend> backend_;
};

// The panels open now, in the order they opened.
std::vector<std::shared_ptr<Panel>> OpenPanels();

}  // namespace tolvy::toolkit
