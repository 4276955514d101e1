#pragma once

#include "engine/walk/RenameJob.h"

#include <span>

// The ways the advanced window can make new names, in the order its mode box lists them.
// A new mode of the engine is one more row here: its name in the box, what the find and
// replacement boxes take in it, for their tooltips (none: the mode takes no text), and
// for the modes that mend names, the character set or the form.
struct ModeChoice {
    veldrix::RenameMode mode = veldrix::RenameMode::Literal;
    const char* label = "";
    const char* findTip = nullptr;
    const char* replaceTip = nullptr;
    const char* convertFrom = "";
    veldrix::NormalForm form = veldrix::NormalForm::Nfc;

    bool takesText() const { return findTip != nullptr; }
};

// A row that mends names written in another character set.
constexpr ModeChoice mendFrom(const char* label, const char* charset)
{
    return {.mode = veldrix::RenameMode::ConvertFrom, .label = label, .convertFrom = charset};
}

inline constexpr ModeChoice modeChoices[] = {
    {veldrix::RenameMode::Literal, "文字",
     "要查找的文字,按原样匹配;不区分大小写时不分字母的大小写。",
     "替换成的文字,按原样使用。"},
    {veldrix::RenameMode::Pattern, "模式(正则表达式)",
     "正则表达式,名称中每一处匹配都被替换,例如:\n"
     "  (\\d+)        一组数字,替换中写作 $1\n"
     "  (?<year>\\d{4}) 命名的组,替换中写作 ${year}\n"
     "  ^IMG_         名称开头的 IMG_",
     "替换模板:\n"
     "  $1 ${1} ${year}  第 1 组、名为 year 的组;$$ 是美元符号\n"
     "  \\U \\L ... \\E     之后的文字转为大写、小写,到 \\E 为止\n"
     "  \\u \\l          下一个字符转为大写、小写\n"
     "  ${start=1,padding=3}   编号:start 起始值,increment 步长,padding 位数\n"
     "例:查找 IMG_(\\d+) 替换成 照片_${start=1,padding=3}"},
    // Names that are no text here but are in the character set, folders too.
    mendFrom("修复编码:从 GBK", "GBK"),
    mendFrom("修复编码:从 GB18030", "GB18030"),
    mendFrom("修复编码:从 Big5", "Big5"),
    mendFrom("修复编码:从 Shift_JIS", "Shift_JIS"),
    mendFrom("修复编码:从 EUC-JP", "EUC-JP"),
    mendFrom("修复编码:从 EUC-KR", "EUC-KR"),
    mendFrom("修复编码:从 CP437", "CP437"),
    mendFrom("修复编码:从 windows-1252", "windows-1252"),
    mendFrom("修复编码:从 UTF-8", "UTF-8"),
    {.mode = veldrix::RenameMode::Normalize, .label = "统一 Unicode 形式:NFC(合成)"},
    {.mode = veldrix::RenameMode::Normalize, .label = "统一 Unicode 形式:NFD(分解)", .form = veldrix::NormalForm::Nfd},
};

inline std::span<const ModeChoice> modes() { return modeChoices; }
