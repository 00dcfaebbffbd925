/*
 * Fluent setters for message dialogs and their buttons: each stores its value and returns the
 * object itself through shared_from_this, so calls chain and the object must already be owned by a
 * shared_ptr. AddButton is the one that returns the new button instead, so the chain goes on with
 * the button's setters. Show asks the dialog manager for the platform dialog once and runs its
 * show through InvokeSync; dismissed calls the dismiss callback when one is set.
 */
#include "tolvy/application/app/main_thread.hpp"
#include "tolvy/application/dialogs/dialog_manager.hpp"
#include "tolvy/application/dialogs/dialog_records.hpp"

namespace tolvy::application {

std::shared_ptr<Button> Button::OnClick(std::function<void()> callback) {
  Callback = std::move(callback);
  return shared_from_this();
}

std::shared_ptr<Button> Button::SetAsDefault() {
  IsDefault = true;
  return shared_from_this();
}

std::shared_ptr<Button> Button::SetAsCancel() {
  IsCancel = true;
  return shared_from_this();
}

std::shared_ptr<MessageDialog> MessageDialog::SetTitle(std::string title) {
  Title = std::move(title);
  return shared_from_this();
}

std::shared_ptr<MessageDialog> MessageDialog::SetMessage(std::string message) {
  Message = std::move(message);
  return shared_from_this();
}

std::shared_ptr<MessageDialog> MessageDialog::SetIcon(std::vector<uint8_t> icon) {
  Icon = std::move(icon);
  return shared_from_this();
}

// The dialog keeps its own reference in Buttons, and the returned button lets a chain continue
// with OnClick, SetAsDefault or SetAsCancel.
std::shared_ptr<Button> MessageDialog::AddButton(std::string label) {
  auto button = std::make_shared<Button>();
  button->Label = std::move(label);
  Buttons.push_back(button);
  return button;
}

std::shared_ptr<MessageDialog> MessageDialog::AddButtons(std::vector<std::shared_ptr<Button>> buttons) {
  // Replaces the whole list, so buttons added earlier with AddButton are dropped.
  Buttons = std::move(buttons);
  return shared_from_this();
}

std::shared_ptr<MessageDialog> MessageDialog::AttachToWindow(std::shared_ptr<Window> window) {
  window_ = std::move(window);
  return shared_from_this();
}

std::shared_ptr<MessageDialog> MessageDialog::SetDefaultButton(const std::shared_ptr<Button>& button) {
  // Clears the flag on every listed button first, skipping null entries, so at most one listed
  // button stays default; a null argument leaves none default.
  for (const auto& b : Buttons) {
    if (b) b->IsDefault = false;
  }
  if (button) button->IsDefault = true;
  return shared_from_this();
}

std::shared_ptr<MessageDialog> MessageDialog::SetCancelButton(const std::shared_ptr<Button>& button) {
  for (const auto& b : Buttons) {
    if (b) b->IsCancel = false;
  }
  if (button) button->IsCancel = true;
  return shared_from_this();
}

std::shared_ptr<MessageDialog> MessageDialog::OnDismiss(std::function<void()> callback) {
  onDismiss_ = std::move(callback);
  return shared_from_this();
}

void MessageDialog::Show() {
  // Created on the first show only; later shows reuse the same platform object.
  if (!impl_) impl_ = manager_.newDialogImpl(*this);
  // The platform object lives through the show, also when the record is dropped meanwhile.
  std::shared_ptr<messageDialogImpl> impl = impl_;
  InvokeSync([impl] { impl->show(); });
}

void MessageDialog::dismissed() {
  if (onDismiss_) onDismiss_();
}

}  // namespace tolvy::application
