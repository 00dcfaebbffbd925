/*
 * Builds and runs the toolkit's alerts and open and save panels for the dialog back end. An alert
 * gets its style, its texts, an icon or a named fallback image, and buttons with Return or Escape
 * keys. It then runs as a sheet or modally and reports a button index, or -1, through
 * dialogCallback. A panel gets its texts and flags; an open panel with a filter also gets a
 * delegate and allowed content types. The panel then starts as a sheet or free-standing, and its
 * completion reports the chosen paths through the back end's open or save callbacks. A parent
 * handle counts only when it matches one of the application's windows.
 */
#include "tolvy/application/dialogs/dialogs_darwin_native.hpp"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "tolvy/toolkit/alert.hpp"
#include "tolvy/toolkit/application.hpp"
#include "tolvy/toolkit/image.hpp"
#include "tolvy/toolkit/panel.hpp"
#include "tolvy/toolkit/window.hpp"

namespace tolvy::application::native {
namespace {

// The handle is compared, never trusted: only a window of this application is used.
std::shared_ptr<toolkit::Window> windowFor(void* handle) {
  if (handle == nullptr) return nullptr;
  for (const auto& w : toolkit::Application::Shared().Windows()) {
    if (w.get() == handle) return w;
  }
  return nullptr;
}

// Copies the bytes into an image; FromData returns an optional, and whatever it gives is passed to
// SetIcon as it is.
std::optional<toolkit::Image> imageFrom(const uint8_t* bytes, size_t length) {
  return toolkit::Image::FromData(std::vector<uint8_t>(bytes, bytes + length));
}

std::string lower(std::string s) {
  // The cast to unsigned char keeps std::tolower defined for bytes above 127.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Keeps empty parts: "a;;b" gives a, "", b, and "" gives one empty part.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t end = s.find(sep, start);
    parts.push_back(s.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

class OpenPanelDelegate final : public toolkit::PanelDelegate {
 public:
  explicit OpenPanelDelegate(std::vector<std::string> allowed) : allowedExtensions(std::move(allowed)) {}

  // Directories stay enabled so the user can browse into them; a file is enabled when no
  // extensions are set or its extension matches one, ignoring case.
  bool ShouldEnableURL(const std::optional<std::string>& url) override {
    if (!url) return false;
    std::error_code ec;
    // The error_code overload does not throw; on error the path counts as no directory.
    if (std::filesystem::is_directory(*url, ec)) return true;
    if (allowedExtensions.empty()) return true;
    std::string ext = std::filesystem::path(*url).extension().string();
    // "photo.PNG" gives ".PNG", then "PNG", then "png", which matches an allowed "png" or "PNG"; a
    // name without an extension is disabled while filtering.
    if (!ext.empty()) ext.erase(0, 1);
    if (ext.empty()) return false;
    ext = lower(ext);
    return std::any_of(allowedExtensions.begin(), allowedExtensions.end(),
                       [&](const std::string& allowed) { return lower(allowed) == ext; });
  }

  std::vector<std::string> allowedExtensions;
};

void processOpenFileDialogResults(const toolkit::Panel& panel, int result, uint32_t dialogID) {
  // On OK, a panel whose URL list is empty falls back to its single URL; any other result sends no
  // path.
  if (result == toolkit::kModalResponseOK) {
    if (panel.URLs().empty()) {
      if (panel.URL()) openFileDialogCallback(dialogID, *panel.URL());
    } else {
      for (const auto& path : panel.URLs()) openFileDialogCallback(dialogID, path);
    }
  }
  // Always reached, so the prompt's queue closes and the ID is freed for cancelled panels too.
  openFileDialogCallbackEnd(dialogID);
}

// A sheet on the parent when it is one of this application's windows, else a free-standing panel;
// neither call waits for the completion.
void begin(const std::shared_ptr<toolkit::Panel>& panel, void* parent, std::function<void(int)> completion) {
  if (auto window = windowFor(parent)) {
    panel->BeginSheetModalForWindow(window, std::move(completion));
  } else {
    panel->Begin(std::move(completion));
  }
}

}  // namespace

NSAlert createAlert(int style, const std::optional<std::string>& title, const std::optional<std::string>& message,
                    const uint8_t* icon, size_t iconLength) {
  NSAlert alert = toolkit::Alert::Make();
  alert->SetAlertStyle(style);
  if (title) alert->SetMessageText(*title);
  if (message) alert->SetInformativeText(*message);
  // Without icon bytes the alert takes a named image: the info image for the informational style,
  // the caution image for every other style.
  if (icon != nullptr && iconLength > 0) {
    alert->SetIcon(imageFrom(icon, iconLength));
  } else {
    alert->SetIconNamed(style == toolkit::kAlertStyleInformational ? toolkit::kImageNameInfo
                                                                    : toolkit::kImageNameCaution);
  }
  return alert;
}

void alertAddButton(const NSAlert& alert, const std::string& label, bool isDefault, bool isCancel) {
  alert->AddButtonWithTitle(label);
  std::u32string key;
  // A button marked both default and cancel gets Return only.
  if (isDefault) {
    key = U"\r";
  } else if (isCancel) {
    key = U"\x1b";
  }
  // The key goes to the button just added, which is the last in the alert's list.
  alert->SetButtonKeyEquivalent(alert->Buttons().size() - 1, key);
}

void dialogRunModal(const NSAlert& alert, void* parent, int32_t callbackID) {
  auto report = [callbackID](int response) {
    // The first button's response gives 0, a response two past it gives 2, and anything outside 0
    // to 3 is reported as -1.
    const int index = response - toolkit::kAlertFirstButtonReturn;
    dialogCallback(callbackID, index >= 0 && index <= 3 ? index : -1);
  };
  if (auto window = windowFor(parent)) {
    alert->BeginSheetModalForWindow(window, report);
    return;
  }
  // RunModal blocks until the alert is answered, then reports; the sheet branch reports later from
  // its completion.
  report(alert->RunModal());
}

void releaseDialog(NSAlert& alert) { alert.reset(); }

void showAboutBox(const std::string& title, const std::string& message, const uint8_t* icon, size_t iconLength) {
  NSAlert alert = toolkit::Alert::Make();
  alert->SetMessageText(title);
  alert->SetInformativeText(message);
  // Unlike createAlert, no fallback image is set here, and the answer is not reported anywhere.
  if (icon != nullptr && iconLength > 0) alert->SetIcon(imageFrom(icon, iconLength));
  alert->SetAlertStyle(toolkit::kAlertStyleInformational);
  alert->RunModal();
}

void showOpenFileDialog(uint32_t dialogID, const openPanelFlags& flags, const std::string& filter,
                        const std::optional<std::string>& message, const std::optional<std::string>& directory,
                        const std::optional<std::string>& buttonText, void* parent) {
  auto panel = toolkit::Panel::OpenPanel();
  std::shared_ptr<OpenPanelDelegate> delegate;
  // With a filter, the delegate and the allowed content types come from the same extension list;
  // with none, neither is set.
  if (!filter.empty()) {
    delegate = std::make_shared<OpenPanelDelegate>(split(filter, ';'));
    panel->SetDelegate(delegate);
    std::vector<toolkit::ContentType> types;
    for (const auto& ext : delegate->allowedExtensions) {
      // An extension without a type is left out rather than passed on as a hole.
      if (auto type = toolkit::ContentType::TypeWithFilenameExtension(ext)) types.push_back(std::move(*type));
    }
    panel->Settings().AllowedContentTypes = std::move(types);
  }
  toolkit::PanelSettings& s = panel->Settings();
  if (message) s.Message = *message;
  if (directory) s.DirectoryURL = *directory;
  if (buttonText) s.Prompt = *buttonText;
  s.CanChooseFiles = flags.canChooseFiles;
  s.CanChooseDirectories = flags.canChooseDirectories;
  s.CanCreateDirectories = flags.canCreateDirectories;
  s.ShowsHiddenFiles = flags.showHiddenFiles;
  s.AllowsMultipleSelection = flags.allowsMultipleSelection;
  s.ResolvesAliases = flags.resolvesAliases;
  s.ExtensionHidden = flags.hideExtension;
  s.TreatsFilePackagesAsDirectories = flags.treatsFilePackagesAsDirectories;
  s.AllowsOtherFileTypes = flags.allowsOtherFileTypes;
  // The completion keeps the panel's delegate until the panel ends, then lets it go.
  begin(panel, parent, [weak = std::weak_ptr<toolkit::Panel>(panel), delegate, dialogID](int result) mutable {
    // The panel is captured weakly, so the completion the panel holds does not keep the panel
    // alive.
    auto p = weak.lock();
    if (p) processOpenFileDialogResults(*p, result, dialogID);
    if (p && delegate) p->SetDelegate(nullptr);
    delegate.reset();
  });
}

void showSaveFileDialog(uint32_t dialogID, const savePanelFlags& flags, const std::optional<std::string>& message,
                        const std::optional<std::string>& directory, const std::optional<std::string>& buttonText,
                        const std::optional<std::string>& filename, void* parent) {
  auto panel = toolkit::Panel::SavePanel();
  toolkit::PanelSettings& s = panel->Settings();
  if (message) s.Message = *message;
  if (directory) s.DirectoryURL = *directory;
  if (filename) s.NameFieldStringValue = *filename;
  if (buttonText) s.Prompt = *buttonText;
  s.CanCreateDirectories = flags.canCreateDirectories;
  s.ShowsHiddenFiles = flags.showHiddenFiles;
  s.CanSelectHiddenExtension = flags.canSelectHiddenExtension;
  s.ExtensionHidden = flags.hideExtension;
  s.TreatsFilePackagesAsDirectories = flags.treatsFilePackagesAsDirectories;
  s.AllowsOtherFileTypes = flags.allowOtherFileTypes;
  begin(panel, parent, [weak = std::weak_ptr<toolkit::Panel>(panel), dialogID](int result) {
    auto p = weak.lock();
    std::optional<std::string> path;
    // A cancelled panel, or one already gone, reports none, which the back end turns into "" for
    // the prompt.
    if (p && result == toolkit::kModalResponseOK) path = p->URL();
    saveFileDialogCallback(dialogID, path);
  });
}

}  // namespace tolvy::application::native
