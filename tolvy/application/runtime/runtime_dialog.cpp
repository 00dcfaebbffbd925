// The Dialog object: message dialogs answered with the clicked button's label, and file dialogs.
#include "tolvy/application/app/app.hpp"
#include "tolvy/application/dialogs/dialog_manager.hpp"
#include "tolvy/application/runtime/message_processor.hpp"
#include "tolvy/application/runtime/record_decoder.hpp"
#include "tolvy/application/windows/window.hpp"
#include "tolvy/base/queue.hpp"
#include "tolvy/errs/errs.hpp"

namespace tolvy::application {
namespace {

// Appends each Filters element as a FileFilter. A bad element's error is raised on the outer
// decoder, which stops the list and fails the whole options record.
void decodeFilters(recordDecoder& d, std::vector<FileFilter>& out) {
  d.list("Filters", [&](const base::JSON& e) {
    recordDecoder filter(e, "FileFilter");
    FileFilter f;
    filter.field("DisplayName", f.DisplayName);
    filter.field("Pattern", f.Pattern);
    if (filter.Err()) return d.fail(filter.Err());
    out.push_back(std::move(f));
  });
}

base::Error decode(const Args& args, MessageDialogOptions& out) {
  base::Result<const base::JSON*> value = argumentsValue(args);
  if (!value) return value.Err();
  recordDecoder d(**value, "MessageDialogOptions");
  // DialogType is decoded only so that a wrong type still fails; the dialog shown is chosen by the
  // method number, not by this value.
  int type = 0;
  d.field("DialogType", type);
  d.field("Title", out.Title);
  d.field("Message", out.Message);
  // Buttons decoded before a faulty one stay in out.Buttons, but the recorded error makes the
  // caller refuse the call.
  d.list("Buttons", [&](const base::JSON& e) {
    recordDecoder button(e, "Button");
    auto b = std::make_shared<Button>();
    button.field("Label", b->Label);
    button.field("IsCancel", b->IsCancel);
    button.field("IsDefault", b->IsDefault);
    if (button.Err()) return d.fail(button.Err());
    out.Buttons.push_back(std::move(b));
  });
  d.field("Icon", out.Icon);
  return d.Err();
}

base::Error decode(const Args& args, OpenFileDialogOptions& out) {
  base::Result<const base::JSON*> value = argumentsValue(args);
  if (!value) return value.Err();
  recordDecoder d(**value, "OpenFileDialogOptions");
  d.field("CanChooseDirectories", out.CanChooseDirectories);
  d.field("CanChooseFiles", out.CanChooseFiles);
  d.field("CanCreateDirectories", out.CanCreateDirectories);
  d.field("ShowHiddenFiles", out.ShowHiddenFiles);
  d.field("ResolvesAliases", out.ResolvesAliases);
  d.field("AllowsMultipleSelection", out.AllowsMultipleSelection);
  d.field("HideExtension", out.HideExtension);
  d.field("CanSelectHiddenExtension", out.CanSelectHiddenExtension);
  d.field("TreatsFilePackagesAsDirectories", out.TreatsFilePackagesAsDirectories);
  d.field("AllowsOtherFileTypes", out.AllowsOtherFileTypes);
  // Filters come between the flags and the text fields here but last in the save options. Decoding
  // order only changes which error is reported first.
  decodeFilters(d, out.Filters);
  d.field("Title", out.Title);
  d.field("Message", out.Message);
  d.field("ButtonText", out.ButtonText);
  d.field("Directory", out.Directory);
  return d.Err();
}

base::Error decode(const Args& args, SaveFileDialogOptions& out) {
  base::Result<const base::JSON*> value = argumentsValue(args);
  if (!value) return value.Err();
  recordDecoder d(**value, "SaveFileDialogOptions");
  d.field("CanCreateDirectories", out.CanCreateDirectories);
  d.field("ShowHiddenFiles", out.ShowHiddenFiles);
  d.field("CanSelectHiddenExtension", out.CanSelectHiddenExtension);
  // The save record's key is AllowOtherFileTypes, while the open record uses AllowsOtherFileTypes;
  // case-insensitive matching does not bridge the extra s.
  d.field("AllowOtherFileTypes", out.AllowOtherFileTypes);
  d.field("HideExtension", out.HideExtension);
  d.field("TreatsFilePackagesAsDirectories", out.TreatsFilePackagesAsDirectories);
  d.field("Title", out.Title);
  d.field("Message", out.Message);
  d.field("Directory", out.Directory);
  d.field("Filename", out.Filename);
  d.field("ButtonText", out.ButtonText);
  decodeFilters(d, out.Filters);
  return d.Err();
}

// The dialog of a message method, by the method's name (the numbers of DialogType differ).
std::shared_ptr<MessageDialog> messageDialog(DialogManager& dialogs, int method) {
  // Methods 0 to 3 map to Info, Warning, Error and Question. The caller only passes 0 to 3, so the
  // default branch is reached only for 3.
  switch (method) {
    case 0:
      return dialogs.Info();
    case 1:
      return dialogs.Warning();
    case 2:
      return dialogs.Error();
    default:
      return dialogs.Question();
  }
}

base::Result<RuntimeResult> showMessageDialog(App& app, const RuntimeRequest& req,
                                              const std::shared_ptr<Window>& owner) {
  MessageDialogOptions options;
  if (base::Error err = decode(*req.Args, options)) {
    return errs::WrapInvalidDialogCallErrorf(err, "error parsing dialog options");
  }
  // A dialog with no buttons gets a single default OK button, so a click can always produce an
  // answer.
  if (options.Buttons.empty()) {
    auto ok = std::make_shared<Button>();
    ok->Label = "OK";
    ok->IsDefault = true;
    options.Buttons.push_back(std::move(ok));
  }
  std::shared_ptr<MessageDialog> dialog = messageDialog(app.Dialog, req.Method);
  dialog->SetTitle(options.Title)->SetMessage(options.Message)->SetIcon(options.Icon);
  // The first answer counts: a label, or none when the dialog went away unanswered.
  auto answers = std::make_shared<base::BoundedQueue<std::optional<std::string>>>(1);
  for (const auto& button : options.Buttons) {
    // Each handler captures its own copy of the label and a shared pointer to the queue, so a
    // handler firing after this call has returned still finds a live queue.
    button->OnClick([answers, label = button->Label] { answers->TrySend(label); });
  }
  dialog->AddButtons(options.Buttons);
  dialog->OnDismiss([answers] { answers->TrySend(std::nullopt); });
  if (owner) dialog->AttachToWindow(owner);
  dialog->Show();
  // The reply waits here for the first answer sent by a handler.
  std::optional<std::string> label = answers->Receive();
  // A dismissal without a click reaches the page as an error, not as an empty answer.
  if (!label) return errs::NewInvalidDialogCallErrorf("dialog closed without an answer");
  return RuntimeResult(base::JSON(std::move(*label)));
}

}  // namespace

base::Result<RuntimeResult> MessageProcessor::processDialogMethod(const RuntimeRequest& req,
                                                                  const std::shared_ptr<Window>& window) {
  App* app = globalApplication();
  // There are six methods, 0 to 5. Without an application every method is refused with the
  // unknown-method error.
  if (app == nullptr || req.Method < 0 || req.Method > 5) {
    return errs::NewInvalidDialogCallErrorf("unknown method: %d", req.Method);
  }
  // A true Detached argument makes the dialog ownerless. When it is absent or unreadable it counts
  // as false, and the dialog attaches to the request's window, which may itself be null.
  const bool detached = req.Args->AsMap().Bool("Detached").value_or(false);
  const std::shared_ptr<Window> owner = detached ? nullptr : window;
  // Methods 0 to 3 are message dialogs, 4 opens a file and 5 saves one.
  if (req.Method <= 3) return showMessageDialog(*app, req, owner);
  if (req.Method == 4) {
    OpenFileDialogOptions options;
    if (base::Error err = decode(*req.Args, options)) {
      return errs::WrapInvalidDialogCallErrorf(err, "error parsing dialog options");
    }
    // The owner comes from Detached and is set after decoding, replacing whatever the options
    // held.
    options.Window = owner;
    std::shared_ptr<OpenFileDialogStruct> dialog = app->Dialog.OpenFileWithOptions(options);
    // AllowsMultipleSelection picks the answer's shape: a JSON list of paths when true, a single
    // path otherwise.
    if (options.AllowsMultipleSelection) {
      auto [paths, err] = dialog->PromptForMultipleSelection();
      if (err) return errs::WrapInvalidDialogCallErrorf(err, "Dialog.OpenFile failed: error getting selection");
      return RuntimeResult(base::JSON(paths));
    }
    auto [path, err] = dialog->PromptForSingleSelection();
    if (err) return errs::WrapInvalidDialogCallErrorf(err, "Dialog.OpenFile failed, error getting selection");
    return RuntimeResult(base::JSON(path));
  }
  // Given the range check above, only method 5 reaches this point.
  SaveFileDialogOptions options;
  if (base::Error err = decode(*req.Args, options)) {
    return errs::WrapInvalidDialogCallErrorf(err, "error parsing dialog options");
  }
  options.Window = owner;
  std::shared_ptr<SaveFileDialogStruct> dialog = app->Dialog.SaveFileWithOptions(options);
  auto [path, err] = dialog->PromptForSingleSelection();
  if (err) return errs::WrapInvalidDialogCallErrorf(err, "Dialog.SaveFile failed: error getting selection");
  return RuntimeResult(base::JSON(path));
}

}  // namespace tolvy::application
