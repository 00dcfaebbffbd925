// The macOS clipboard: the general pasteboard through the native functions.
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>

#include "tolvy/application/desktop/clipboard.hpp"
#include "tolvy/application/desktop/clipboard_darwin_native.hpp"

namespace tolvy::application {
namespace {

// Orders the back end's own pasteboard reads and writes: any number of readers or one writer.
std::shared_mutex& clipboardLock() {
  static auto* lock = new std::shared_mutex;
  return *lock;
}

class macosClipboard final : public clipboardImpl {
 public:
  bool setText(const std::string& text) override {
    std::unique_lock lock(clipboardLock());
    return native::setClipboardText(text);
  }

  std::pair<std::string, bool> text() override {
    std::shared_lock lock(clipboardLock());
    return {native::getClipboardText().value_or(""), true};
  }
};

}  // namespace

std::unique_ptr<clipboardImpl> newClipboardImpl() { return std::make_unique<macosClipboard>(); }

}  // namespace tolvy::application
