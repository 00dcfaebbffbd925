/*
 * Builds the headless integration, which has no native parts. Window, alert, panel and menu pop-up
 * backends all come back null. Web views are HeadlessWebView instances. The pasteboard is a model
 * owned by this integration, and the workspace is the process-wide model instance.
 */
#include "tolvy/toolkit/headless/integration.hpp"

#include "tolvy/toolkit/alert.hpp"
#include "tolvy/toolkit/headless/webview.hpp"
#include "tolvy/toolkit/menu.hpp"
#include "tolvy/toolkit/panel.hpp"
#include "tolvy/toolkit/pasteboard.hpp"
#include "tolvy/toolkit/workspace.hpp"

namespace tolvy::toolkit {
namespace {

class headlessIntegration final : public Integration {
 public:
  std::unique_ptr<WindowBackend> MakeWindowBackend(Window&) override { return nullptr; }
  std::shared_ptr<WebView> MakeWebView(NSRect frame, WebViewConfiguration configuration) override {
    return HeadlessWebView::Make(frame, std::move(configuration));
  }
  std::unique_ptr<AlertBackend> MakeAlertBackend(Alert&) override { return nullptr; }
  std::unique_ptr<PanelBackend> MakePanelBackend(Panel&) override { return nullptr; }
  std::unique_ptr<MenuPopUpBackend> MakeMenuPopUpBackend() override { return nullptr; }
  // Each integration owns its own pasteboard, so two headless integrations never share copied
  // content, while SharedWorkspace hands every caller the same ModelWorkspace instance.
  Pasteboard& GeneralPasteboard() override { return pasteboard_; }
  Workspace& SharedWorkspace() override { return ModelWorkspace::Instance(); }

 private:
  ModelPasteboard pasteboard_;
};

}  // namespace

std::unique_ptr<Integration> MakeHeadlessIntegration() { return std::make_unique<headlessIntegration>(); }

}  // namespace tolvy::toolkit
