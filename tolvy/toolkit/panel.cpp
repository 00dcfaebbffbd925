/*
 * Models open and save panels. Beginning a panel stores the completion, marks the panel open,
 * keeps it in the open-panel list, makes a sheet window if there is a live parent, and shows it
 * through a backend if the integration gives one. Choosing and cancelling both pass through end,
 * which closes the backend, detaches and closes the sheet, drops the panel from the list, and
 * calls the completion once.
 */
#include "tolvy/toolkit/panel.hpp"

#include <algorithm>
#include <atomic>
#include <filesystem>

#include "tolvy/toolkit/application.hpp"
#include "tolvy/toolkit/fault.hpp"
#include "tolvy/toolkit/integration.hpp"
#include "tolvy/toolkit/window.hpp"

namespace tolvy::toolkit {
namespace {

std::atomic<int> livePanels{0};

std::vector<std::shared_ptr<Panel>>& openPanels() {
  static auto* panels = new std::vector<std::shared_ptr<Panel>>;
  return *panels;
}

bool isDirectory(const std::string& path) {
  // Using the error_code form, a missing or unreadable path counts as not a directory instead of
  // throwing.
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

}  // namespace

// For example, "txt" gives Identifier "dyn.ext.txt" and PreferredFilenameExtension "txt".
std::optional<ContentType> ContentType::TypeWithFilenameExtension(const std::string& extension) {
  if (extension.empty()) return std::nullopt;
  // Extensions the system does not know get a dynamic type of their own.
  return ContentType{"dyn.ext." + extension, extension};
}

Panel::Panel(Kind kind) : kind_(kind) { ++livePanels; }
Panel::~Panel() { --livePanels; }

std::shared_ptr<Panel> Panel::OpenPanel() { return std::shared_ptr<Panel>(new Panel(Kind::Open)); }

std::shared_ptr<Panel> Panel::SavePanel() {
  auto panel = std::shared_ptr<Panel>(new Panel(Kind::Save));
  panel->settings_.CanCreateDirectories = true;
  return panel;
}

int Panel::LiveCount() { return livePanels.load(); }

void Panel::Begin(std::function<void(int)> completion) { BeginSheetModalForWindow(nullptr, std::move(completion)); }

void Panel::BeginSheetModalForWindow(const std::shared_ptr<Window>& window, std::function<void(int)> completion) {
  RequireMainThread("Panel::BeginSheetModalForWindow");
  completion_ = std::move(completion);
  // 0 means the panel has no parent window.
  sheetParent_ = window ? window->WindowNumber() : 0;
  urls_.clear();
  url_.reset();
  open_ = true;
  // The list holds a shared_ptr, so the panel stays alive while it is open, even if the caller
  // lets go of it.
  openPanels().push_back(shared_from_this());
  // As a sheet the panel is a window of its own, attached to its parent and key while it is up.
  if (window && !window->IsClosed()) {
    constexpr double kWidth = 640, kHeight = 420;
    const NSRect p = window->Frame();
    // The sheet is centred across the parent: for a parent {0, 0, 1000, 800}, the sheet is at X
    // 180 and Y 380 (800 - 420).
    sheet_ = Window::Make({p.X + (p.Width - kWidth) / 2, p.Y + p.Height - kHeight, kWidth, kHeight},
                          Window::Kind::Panel);
    // The weak capture keeps the sheet's callback from keeping the panel alive. When the parent
    // ends the sheet, the panel cancels.
    window->BeginSheet(sheet_, [weak = weak_from_this()] {
      if (auto self = weak.lock()) self->Cancel();
    });
  }
  // The backend is made once and reused by later begins. When the integration gives none, the
  // model runs alone.
  if (!backend_) backend_ = CurrentIntegration().MakePanelBackend(*this);
  if (backend_) backend_->Show(sheet_ ? window : nullptr);
}

bool Panel::MayChoose(const std::string& path) {
  const bool directory = isDirectory(path);
  // A delegate's refusal overrides every setting.
  if (auto delegate = Delegate(); delegate && !delegate->ShouldEnableURL(path)) return false;
  // A save panel takes any path that is not a directory, whatever CanChooseFiles says.
  if (kind_ == Kind::Save) return !directory;
  return directory ? settings_.CanChooseDirectories : settings_.CanChooseFiles;
}

bool Panel::Choose(const std::vector<std::string>& paths) {
  if (!open_ || paths.empty()) return false;
  // More than one path is accepted only by an open panel that allows multiple selection.
  if (paths.size() > 1 && (kind_ == Kind::Save || !settings_.AllowsMultipleSelection)) return false;
  for (const auto& path : paths) {
    if (!MayChoose(path)) return false;
  }
  url_ = paths.front();
  if (kind_ == Kind::Open) urls_ = paths;
  end(kModalResponseOK);
  return true;
}

void Panel::ReportChosen(const std::vector<std::string>& paths) {
  if (!Choose(paths)) Cancel();
}

bool Panel::Cancel() {
  if (!open_) return false;
  end(kModalResponseCancel);
  return true;
}

void Panel::end(int result) {
  RequireMainThread("Panel::end");
  // self keeps the panel alive through the erase below, which may drop the last other reference.
  auto self = shared_from_this();
  open_ = false;
  if (backend_) backend_->Close();
  // Moving sheet_ out leaves it empty, so a later end does not touch the same window again.
  if (std::shared_ptr<Window> sheet = std::move(sheet_)) {
    auto parent = Application::Shared().WindowWithNumber(sheetParent_);
    if (parent && parent->AttachedSheet() == sheet) parent->EndSheet();
    sheet->Close();
  }
  std::erase(openPanels(), self);
  // The completion is moved out before the call, so it runs at most once per begin, and a
  // completion that begins the panel again can install a new one.
  if (auto completion = std::move(completion_)) completion(result);
}

std::vector<std::shared_ptr<Panel>> OpenPanels() { return openPanels(); }

}  // namespace tolvy::toolkit
