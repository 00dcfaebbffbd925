// The native side of dialogs: alerts, the about box, open and save panels. Every function runs on the main
// thread; a panel answers through the back end's entry points below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tolvy::toolkit {
class Alert;
}  // namespace tolvy::toolkit

namespace tolvy::application {

// Entry points the native side calls on the main thread.
// A message dialog's answer: the button's index counted from the alert's first button, or -1 when the alert
// ended without one (stopped, aborted).
void dialogCallback(int32_t callbackID, int32_t buttonIndex);
// One chosen path of an open panel, then the end of its answer.
void openFileDialogCallback(uint32_t dialogID, const std::string& path);
void openFileDialogCallbackEnd(uint32_t dialogID);
// A save panel's answer: the chosen path, none when cancelled.
void saveFileDialogCallback(uint32_t dialogID, const std::optional<std::string>& path);

namespace native {

using NSAlert = std::shared_ptr<toolkit::Alert>;

// A text of none leaves the alert's own.
NSAlert createAlert(int style, const std::optional<std::string>& title, const std::optional<std::string>& message,
                    const uint8_t* icon, size_t iconLength);
// Return answers a default button, Escape a cancel button, nothing one that is neither.
void alertAddButton(const NSAlert& alert, const std::string& label, bool isDefault, bool isCancel);
// As a sheet on parent (a native window of this application), else modally; reports through dialogCallback.
void dialogRunModal(const NSAlert& alert, void* parent, int32_t callbackID);
void releaseDialog(NSAlert& alert);
void showAboutBox(const std::string& title, const std::string& message, const uint8_t* icon, size_t iconLength);

struct openPanelFlags {
  bool canChooseFiles = false;
  bool canChooseDirectories = false;
  bool canCreateDirectories = false;
  bool showHiddenFiles = false;
  bool allowsMultipleSelection = false;
  bool resolvesAliases = false;
  bool hideExtension = false;
  bool treatsFilePackagesAsDirectories = false;
  bool allowsOtherFileTypes = false;
};
// filter: extensions separated by ";", empty for none. Texts of none leave the panel's defaults.
void showOpenFileDialog(uint32_t dialogID, const openPanelFlags& flags, const std::string& filter,
                        const std::optional<std::string>& message, const std::optional<std::string>& directory,
                        const std::optional<std::string>& buttonText, void* parent);

struct savePanelFlags {
  bool canCreateDirectories = false;
  bool showHiddenFiles = false;
  bool canSelectHiddenExtension = false;
  bool hideExtension = false;
  bool treatsFilePackagesAsDirectories = false;
  bool allowOtherFileTypes = false;
};
void showSaveFileDialog(uint32_t dialogID, const savePanelFlags& flags, const std::optional<std::string>& message,
                        const std::optional<std::string>& directory, const std::optional<std::string>& buttonText,
                        const std::optional<std::string>& filename, void* parent);

}  // namespace native
}  // namespace tolvy::application
