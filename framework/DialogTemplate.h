#pragma once

#include <span>

namespace veldrix {

// A rectangle in dialog units: x and width in quarters of the dialog font's average
// character width, y and height in eighths of its height.
struct DialogRect {
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
};

enum class ControlKind {
    PushButton,
    CheckBox,  // ticks itself when clicked
    ComboBox,  // drop-down: an edit field with a list below it
    ListBox,
    Text,      // static text, top-left aligned, wrapped
    Rule,      // static sunken horizontal line
    Icon,      // static icon shown at its own size; the text names the icon resource
};

// Control styles; a template combines them.
namespace style {
inline constexpr unsigned TabStop = 1u << 0;
inline constexpr unsigned DefaultButton = 1u << 1;
inline constexpr unsigned Sorted = 1u << 2;       // a list keeps its items sorted
inline constexpr unsigned AutoHScroll = 1u << 3;  // an edit scrolls; without it the text must fit
inline constexpr unsigned VScroll = 1u << 4;
inline constexpr unsigned HScroll = 1u << 5;
inline constexpr unsigned Border = 1u << 6;
}  // namespace style

// Window styles of a dialog.
namespace dialogStyle {
inline constexpr unsigned Caption = 1u << 0;
inline constexpr unsigned SystemMenu = 1u << 1;
}  // namespace dialogStyle

struct ControlTemplate {
    int id;
    const char* name;  // the IDC_ name, or nullptr for an anonymous static
    ControlKind kind;
    unsigned style;
    const char* text;  // UTF-8
    DialogRect rect;
};

// An item added to a control's list when the dialog initialises.
struct InitItem {
    int id;
    const char* text;  // UTF-8
};

struct DialogTemplate {
    int id;
    const char* name;
    unsigned style;
    const char* caption;   // UTF-8
    const char* fontFace;  // UTF-8
    int pointSize;
    int cx;  // size in dialog units
    int cy;
    std::span<const ControlTemplate> controls;  // template order is tab order
    std::span<const InitItem> initData;
};

}  // namespace veldrix
