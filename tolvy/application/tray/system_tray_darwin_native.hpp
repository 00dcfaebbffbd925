// The native side of the system tray: the status item with its controller and press monitor, labels,
// icons, menus and window placement. The label, icon, visibility, destruction and menu-opening functions
// queue their work on the main thread and return: the work runs after the call, in call order, also when
// called there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "tolvy/application/menus/menu_darwin_native.hpp"

namespace tolvy::toolkit {
class StatusItem;
class Image;
}  // namespace tolvy::toolkit

namespace tolvy::application {

// The presses the native side reports: the event type numbers of the left and right mouse-down.
inline constexpr int32_t leftButtonDown = 1;
inline constexpr int32_t rightButtonDown = 3;

// Entry points the native side calls on the main thread.
void systrayClickCallback(int64_t id, int32_t button);
// 1 when the press should open the tray's menu natively, else 0.
int systrayPreClickCallback(int64_t id, int32_t button);

namespace native {

using NSStatusItem = std::shared_ptr<toolkit::StatusItem>;
using NSImage = std::shared_ptr<toolkit::Image>;
// An attributed string under construction.
struct attributedString;
using NSAttributedString = std::shared_ptr<attributedString>;

// Main thread.
NSStatusItem systemTrayNew(int64_t id);
void systemTraySetLabel(const NSStatusItem& item, std::optional<std::string> label);
void systemTraySetANSILabel(const NSStatusItem& item, NSAttributedString label);
void systemTraySetToolTip(const NSStatusItem& item, std::string toolTip);
// A colour is "#rrggbb" or "#rrggbbaa"; none or one that yields no value sets no colour.
NSAttributedString createAttributedString(const std::string& text, const std::optional<std::string>& fg,
                                          const std::optional<std::string>& bg);
NSAttributedString appendAttributedString(NSAttributedString to, const std::string& text,
                                          const std::optional<std::string>& fg, const std::optional<std::string>& bg);
// None when the bytes are no image.
NSImage imageFromBytes(const uint8_t* bytes, size_t length);
void systemTraySetIcon(const NSStatusItem& item, const NSImage& image, int position, bool isTemplate);
void systemTraySetCachedMenu(const NSStatusItem& item, const NSMenu& menu);
void showMenu(const NSStatusItem& item, const NSMenu& menu);
// Places the window (a native window of this application; others are left alone) under the item, offset
// scaled points below the top of the visible area.
void systemTrayPositionWindow(const NSStatusItem& item, void* window, int offset);
void systemTrayShow(const NSStatusItem& item);
void systemTrayHide(const NSStatusItem& item);
void systemTrayDestroy(const NSStatusItem& item);

}  // namespace native
}  // namespace tolvy::application
