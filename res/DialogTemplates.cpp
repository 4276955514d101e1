/*
 * Holds the program's two dialog layouts as constant tables: the main renaming form and the about
 * box. Each control row gives an id, a symbolic name (null for unnamed static items), a control
 * kind, style flags, text and a rectangle. Each DialogTemplate adds the dialog's style, caption,
 * font, size numbers, its control table and its initial list items. The two functions at the end
 * hand out references to these compile-time objects, so nothing is built at run time.
 */
#include "res/DialogTemplates.h"

#include "framework/StandardIds.h"
#include "res/Resource.h"

namespace veldrix {

namespace {

using namespace style;
using K = ControlKind;

// Both dialogs show this same caption.
constexpr const char* kCaption = "Veldrix 批量改名 V 2.0";
// Both dialogs use this font, with the size 9 given in each template.
constexpr const char* kFont = "宋体";
// Both dialogs get only a caption and a system menu, so neither has a resize border or minimize
// and maximize boxes.
constexpr unsigned kDialogStyle = dialogStyle::Caption | dialogStyle::SystemMenu;

// The three text boxes of the form share one style: the list is sorted and the edit
// does not scroll, so what is typed must fit the box.
constexpr unsigned kTextBox = Sorted | VScroll | TabStop;

// Labels, the rule and the credit texts all share IDC_STATIC with no name, so code cannot address
// any one of them by id. Only the named controls can be found and driven.
constexpr ControlTemplate kMainControls[] = {
    {IDC_BTN_START, "IDC_BTN_START", K::PushButton, TabStop, "开始替换", {159, 51, 157, 26}},
    {IDC_STATIC, nullptr, K::Text, 0, "文件目录:", {4, 14, 37, 8}},
    {IDC_BTN_BROWSE, "IDC_BTN_BROWSE", K::PushButton, TabStop, "浏览...", {279, 10, 38, 16}},
    {IDC_CHK_SUBDIR, "IDC_CHK_SUBDIR", K::CheckBox, TabStop, "包含子目录", {5, 37, 56, 10}},
    {IDC_STATIC, nullptr, K::Rule, 0, "", {0, 5, 320, 1}},
    {IDC_CB_DIR, "IDC_CB_DIR", K::ComboBox, AutoHScroll | VScroll | TabStop, "", {43, 12, 233, 98}},
    {IDC_LIST_RESULT, "IDC_LIST_RESULT", K::ListBox, Border | VScroll | HScroll | TabStop,
     "", {5, 81, 311, 166}},
    {IDC_STATIC, nullptr, K::Text, 0, "查找:", {68, 37, 21, 8}},
    {IDC_CB_FIND, "IDC_CB_FIND", K::ComboBox, kTextBox, "", {94, 34, 94, 68}},
    {IDC_STATIC, nullptr, K::Text, 0, "替换成:", {189, 36, 29, 8}},
    {IDC_CB_REPLACE, "IDC_CB_REPLACE", K::ComboBox, kTextBox, "", {220, 33, 98, 69}},
    {IDC_CHK_MATCHCASE, "IDC_CHK_MATCHCASE", K::CheckBox, TabStop, "区分大小写", {5, 52, 56, 10}},
    {IDC_STATIC, nullptr, K::Text, 0, "文件类型:", {5, 68, 37, 8}},
    {IDC_CB_FILETYPE, "IDC_CB_FILETYPE", K::ComboBox, kTextBox, "", {54, 64, 86, 68}},
    {IDC_STATIC, nullptr, K::Text, 0, "说明:查找或替换指定目录下的文件名中的字符,可以修改扩展名.",
     {5, 249, 300, 10}},
    {IDC_STATIC, nullptr, K::Text, 0, "Veldrix V2.0", {8, 265, 64, 8}},
    // The credit texts.
    {IDC_LINK_TITLE, "IDC_LINK_TITLE", K::Text, 0, "文件名批量替换工具", {77, 265, 75, 8}},
    {IDC_LINK_EDITION, "IDC_LINK_EDITION", K::Text, 0, "(绿色免费版)", {153, 264, 71, 8}},
    {IDC_LINK_SOURCE, "IDC_LINK_SOURCE", K::Text, 0, "软件来源：Veldrix工坊", {227, 264, 89, 8}},
    {IDC_LINK_DATE, "IDC_LINK_DATE", K::Text, 0, "2008.05 献给爱整理的朋友", {7, 279, 118, 8}},
    {IDC_LINK_AUTHOR, "IDC_LINK_AUTHOR", K::Text, 0, "软件作者：小维", {129, 279, 73, 8}},
    {IDC_LINK_SITE, "IDC_LINK_SITE", K::Text, 0, "作者网址：veldrix.example", {212, 279, 103, 8}},
};

// These are the file-type combo's starting entries, each keyed by the control it fills. That combo
// uses kTextBox, so it is sorted and may list them in a different order.
constexpr InitItem kMainInitData[] = {
    {IDC_CB_FILETYPE, "*.*"},
    {IDC_CB_FILETYPE, "*.txt"},
    {IDC_CB_FILETYPE, "*.doc"},
    {IDC_CB_FILETYPE, "*.docx"},
};

// The 321 by 293 size encloses every control. The rule reaches 0 + 320 = 320 across, and the last
// credit row ends at 279 + 8 = 287 down.
constexpr DialogTemplate kMainDialog = {
    IDD_MAIN_DIALOG, "IDD_MAIN_DIALOG", kDialogStyle, kCaption, kFont, 9,
    321, 293, kMainControls, kMainInitData,
};

// The icon's text is the Qt resource path, not a caption. The version line is joined to
// VELDRIX_VERSION_TEXT at compile time, so that macro must expand to a string literal.
constexpr ControlTemplate kAboutControls[] = {
    {IDC_STATIC, nullptr, K::Icon, 0, IDR_MAINFRAME_PATH, {11, 17, 20, 20}},
    {IDC_STATIC, nullptr, K::Text, 0,
     "Veldrix 版本 " VELDRIX_VERSION_TEXT "\n作者：Veldrix 开发组\n联系我们：见主窗口下方的作者网址",
     {35, 9, 140, 33}},
    {IDOK, "IDOK", K::PushButton, DefaultButton | TabStop, "确定", {178, 7, 50, 14}},
};

// The empty braces give the about box no initial items. Its width of 235 covers the OK button,
// which ends at 178 + 50 = 228.
constexpr DialogTemplate kAboutBox = {
    IDD_ABOUTBOX, "IDD_ABOUTBOX", kDialogStyle, kCaption, kFont, 9, 235, 55, kAboutControls, {},
};

}  // namespace

// These return references to namespace-scope constants, so they stay valid for the whole program.
const DialogTemplate& mainDialogTemplate() { return kMainDialog; }
const DialogTemplate& aboutBoxTemplate() { return kAboutBox; }

}  // namespace veldrix
