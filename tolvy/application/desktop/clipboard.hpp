// Plain text on the system clipboard. Every pasteboard access happens on the main thread; callers on any
// thread wait for it.
#pragma once

#include <memory>
#include <string>
#include <utility>

namespace tolvy::application {

// The platform side of the clipboard.
class clipboardImpl {
 public:
  virtual ~clipboardImpl() = default;
  // Whether the pasteboard accepted the text.
  virtual bool setText(const std::string& text) = 0;
  // The text on the pasteboard and whether it could be read.
  virtual std::pair<std::string, bool> text() = 0;
};

class Clipboard {
 public:
  explicit Clipboard(std::unique_ptr<clipboardImpl> impl) : impl_(std::move(impl)) {}

  // Puts text on the clipboard, on the main thread; whether the pasteboard accepted it.
  bool SetText(const std::string& text);
  // The clipboard's text, read on the main thread; empty when it holds no text.
  std::pair<std::string, bool> Text();

 private:
  std::unique_ptr<clipboardImpl> impl_;
};

// The product's platform clipboard (clipboard_darwin.cpp).
std::unique_ptr<clipboardImpl> newClipboardImpl();

}  // namespace tolvy::application
