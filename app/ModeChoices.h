#pragma once

#include "engine/walk/RenameJob.h"

#include <span>

// The ways the advanced window can make new names, in the order its mode box lists them.
// A new mode of the engine is one more row here: its name in the box, and what the find
// and replacement boxes take in it, for their tooltips.
struct ModeChoice {
    veldrix::RenameMode mode;
    const char* label;
    const char* findTip;
    const char* replaceTip;
};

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
};

inline std::span<const ModeChoice> modes() { return modeChoices; }
