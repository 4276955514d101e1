#pragma once

#include "engine/text/CodePage.h"

#include <string>
#include <string_view>

namespace veldrix {

// A result line as it may be shown on a terminal, in a log or in the result list. A
// file name may hold anything but "/" and NUL, so every character that would act on a
// terminal or break, reorder or hide part of the line is written in a visible form:
//  - control bytes and DEL: \t, \n, \r, otherwise \x1b style;
//  - bytes that form no character of the code page: \xff style;
//  - in UTF-8 the C1 controls U+0080-U+009F, in every code page the bidi controls, the
//    line and paragraph separators and the invisible zero-width characters (U+200B-U+200D,
//    U+2060, U+FEFF): <U+202E> style (in GBK only a GB18030 four-byte sequence can hold
//    them: 0x80-0x9F are lead and trail bytes there and stay as they are);
//  - blanks at the end of the line, which nothing would show: \x20 for a space, <U+3000>
//    style for the others;
//  - the backslash itself, as \\, and the "<" of a literal "<U+", as \x3c, so that no
//    name reads as the escape of another.
// Everything else is copied exactly, so an ordinary line reads as it is. The result is
// valid text in the code page. Appends to out, so a long walk can reuse one buffer.
void appendDisplayText(const CodePage& codePage, std::string_view bytes, std::string& out);

std::string displayText(const CodePage& codePage, std::string_view bytes);

// Whether the character acts on a terminal or breaks, reorders or hides a line wherever
// it stands: the controls, DEL, the bidi controls, the line and paragraph separators and
// the zero-width characters.
bool isControlOrInvisible(char32_t c);

}  // namespace veldrix
