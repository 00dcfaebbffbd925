/*
 * Runs each clipboard call through the main-thread helpers and hands the platform implementation's
 * result back to the waiting caller.
 */
#include "tolvy/application/desktop/clipboard.hpp"

#include "tolvy/application/app/main_thread.hpp"

namespace tolvy::application {

bool Clipboard::SetText(const std::string& text) {
  return InvokeSyncWithResult([&] { return impl_->setText(text); });
}

std::pair<std::string, bool> Clipboard::Text() {
  return InvokeSyncWithResultAndOther([&] { return impl_->text(); });
}

}  // namespace tolvy::application
