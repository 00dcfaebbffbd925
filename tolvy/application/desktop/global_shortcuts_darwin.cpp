// The macOS global shortcuts: system-wide hot keys through the native functions, one per shortcut ID.
#include "tolvy/application/desktop/global_shortcuts_darwin.hpp"

#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

#include "tolvy/application/app/app.hpp"
#include "tolvy/application/desktop/global_shortcut_manager.hpp"
#include "tolvy/application/desktop/global_shortcuts_darwin_native.hpp"
#include "tolvy/base/sprintf.hpp"

namespace tolvy::application {
namespace {

// The status singled out below for a message of its own.
constexpr int32_t kHotKeyExists = -9878;

// Holds one native reference per shortcut ID the system accepted; IDs it never accepted have no
// entry.
class macosGlobalShortcuts final : public globalShortcutImpl {
 public:
  explicit macosGlobalShortcuts(GlobalShortcutManager& manager) : manager_(manager) {}

  // Keys missing from macKeyCodes fail before any native call, and only an accepted hot key is
  // stored. The ID goes to the system narrowed to 32 bits and comes back that way through
  // globalShortcutCallback.
  base::Error registerShortcut(int64_t id, const accelerator& parsed) override {
    const std::unordered_map<std::string_view, uint16_t>& codes = keyCodeIndex();
    auto code = codes.find(parsed.Key);
    if (code == codes.end()) return base::Errorf("key %q is not supported as a global shortcut on macOS", parsed.Key);
    native::hotKeyRef ref = nullptr;
    int32_t status = native::registerHotKey(code->second, carbonModifiers(parsed.Modifiers), static_cast<int32_t>(id),
                                            &ref);
    if (status == kHotKeyExists) {
      return base::Errorf("the shortcut is already registered (possibly by another application) (OSStatus %d)",
                          status);
    }
    if (status != 0) return base::Errorf("RegisterEventHotKey failed (OSStatus %d)", status);
    std::lock_guard lock(mu_);
    refs_[id] = ref;
    return nullptr;
  }

  // An ID with no entry, pending or refused, is no error. The entry is dropped before the native
  // call, so a failed unregistration is still forgotten here.
  base::Error unregisterShortcut(int64_t id) override {
    native::hotKeyRef ref = nullptr;
    {
      std::lock_guard lock(mu_);
      auto it = refs_.find(id);
      if (it == refs_.end()) return nullptr;
      ref = it->second;
      refs_.erase(it);
    }
    int32_t status = native::unregisterHotKey(ref);
    if (status != 0) return base::Errorf("UnregisterEventHotKey failed (OSStatus %d)", status);
    return nullptr;
  }

  // IDs are copied first because unregisterShortcut takes mu_ itself, and std::mutex cannot be
  // locked twice by one thread. Every ID is tried, and only the first error is returned.
  base::Error unregisterAll() override {
    std::vector<int64_t> ids;
    {
      std::lock_guard lock(mu_);
      for (const auto& [id, ref] : refs_) ids.push_back(id);
    }
    base::Error first;
    for (int64_t id : ids) {
      base::Error err = unregisterShortcut(id);
      if (err && !first) first = err;
    }
    return first;
  }

 private:
  // Built once from macKeyCodes into a hash index; emplace keeps the first row of a repeated name.
  // It is never destroyed, so it stays valid during static destruction.
  static const std::unordered_map<std::string_view, uint16_t>& keyCodeIndex() {
    static const auto* index = [] {
      auto* m = new std::unordered_map<std::string_view, uint16_t>;
      for (const auto& [name, code] : macKeyCodes()) m->emplace(name, code);
      return m;
    }();
    return *index;
  }

  [[maybe_unused]] GlobalShortcutManager& manager_;
  // Main thread only in practice; guarded all the same, as it is cheap.
  std::mutex mu_;
  std::map<int64_t, native::hotKeyRef> refs_;
};

}  // namespace

// Some names share a code: "=" and "+" both give 24, "return" and "enter" both give 36, so either
// spelling registers the same physical key.
const std::vector<std::pair<std::string_view, uint16_t>>& macKeyCodes() {
  static const auto* table = new std::vector<std::pair<std::string_view, uint16_t>>{
      // Letters, on the US layout.
      {"a", 0}, {"s", 1}, {"d", 2}, {"f", 3}, {"h", 4}, {"g", 5}, {"z", 6}, {"x", 7}, {"c", 8}, {"v", 9},
      {"b", 11}, {"q", 12}, {"w", 13}, {"e", 14}, {"r", 15}, {"y", 16}, {"t", 17}, {"o", 31}, {"u", 32},
      {"i", 34}, {"p", 35}, {"l", 37}, {"j", 38}, {"k", 40}, {"n", 45}, {"m", 46},
      // Digits.
      {"1", 18}, {"2", 19}, {"3", 20}, {"4", 21}, {"6", 22}, {"5", 23}, {"9", 25}, {"7", 26}, {"8", 28},
      {"0", 29},
      // Punctuation; "+" is the key of "=".
      {"=", 24}, {"-", 27}, {"]", 30}, {"[", 33}, {"'", 39}, {";", 41}, {"\\", 42}, {",", 43}, {"/", 44},
      {".", 47}, {"`", 50}, {"+", 24},
      // Named keys: "enter" is the main Return key, "backspace" deletes backwards, "delete" forwards.
      {"return", 36}, {"enter", 36}, {"tab", 48}, {"space", 49}, {"backspace", 51}, {"delete", 117},
      {"escape", 53}, {"home", 115}, {"page up", 116}, {"end", 119}, {"page down", 121}, {"left", 123},
      {"right", 124}, {"down", 125}, {"up", 126},
      // Function keys.
      {"f1", 122}, {"f2", 120}, {"f3", 99}, {"f4", 118}, {"f5", 96}, {"f6", 97}, {"f7", 98}, {"f8", 100},
      {"f9", 101}, {"f10", 109}, {"f11", 103}, {"f12", 111}, {"f13", 105}, {"f14", 107}, {"f15", 113},
      {"f16", 106}, {"f17", 64}, {"f18", 79}, {"f19", 80}, {"f20", 90},
  };
  return *table;
}

// Each modifier ORs in its bit, so repeats change nothing and an unmatched value adds nothing;
// CmdOrCtrlKey and SuperKey share carbonCmdKey. For {CmdOrCtrlKey, ShiftKey}: 0x100 | 0x200 =
// 0x300.
uint32_t carbonModifiers(const std::vector<modifier>& modifiers) {
  uint32_t mask = 0;
  for (modifier m : modifiers) {
    if (m == CmdOrCtrlKey || m == SuperKey) {
      mask |= carbonCmdKey;
    } else if (m == OptionOrAltKey) {
      mask |= carbonOptionKey;
    } else if (m == ShiftKey) {
      mask |= carbonShiftKey;
    } else if (m == ControlKey) {
      mask |= carbonControlKey;
    }
  }
  return mask;
}

// Each call makes a fresh object; the manager keeps the first one in impl_.
std::shared_ptr<globalShortcutImpl> newGlobalShortcutImpl(GlobalShortcutManager& manager) {
  return std::make_shared<macosGlobalShortcuts>(manager);
}

// Called from the native hot-key handler; without a running App the press is dropped. The 32-bit
// ID widens back to the manager's int64_t.
void globalShortcutCallback(int32_t id) {
  if (App* app = globalApplication()) app->GlobalShortcut.dispatch(id);
}

}  // namespace tolvy::application
