#include "engine/text/DisplayText.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <cstring>

namespace veldrix {

namespace {

// Characters that change the terminal, break the line, reverse its direction or take
// no room at all, and the backslash that starts every escape.
bool needsEscape(UChar32 c)
{
    if (c < 0x20 || c == '\\' || (c >= 0x7F && c <= 0x9F))
        return true;
    if (c < 0x061C || (c > 0x061C && c < 0x200B) || (c > 0x206F && c != 0xFEFF))
        return false;  // the common case, decided without a property lookup
    return (c >= 0x200B && c <= 0x200D) || c == 0x2028 || c == 0x2029 || c == 0x2060 || c == 0xFEFF
        || u_hasBinaryProperty(c, UCHAR_BIDI_CONTROL);
}

// The blanks of Unicode (its space separators) other than the ASCII space: they show as
// nothing at the end of a line.
bool isWideBlank(UChar32 c)
{
    return c == 0x3000 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F;
}

void appendByteEscape(std::string& out, unsigned char b)
{
    static constexpr char hex[] = "0123456789abcdef";
    switch (b) {
    case '\\': out += "\\\\"; return;
    case '\t': out += "\\t"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    default:
        out += "\\x";
        out += hex[b >> 4];
        out += hex[b & 0xF];
    }
}

void appendCodePointEscape(std::string& out, UChar32 c)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    out += "<U+";
    const int digits = c > 0xFFFF ? (c > 0xFFFFF ? 6 : 5) : 4;
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out += hex[(c >> shift) & 0xF];
    out += '>';
}

// The character of a multibyte sequence that starts at pos: its code point, or -1 when
// the bytes form no character (then it is one byte long). Double-byte characters, none
// of which needs an escape, all come back as U+4E00; exact tells them apart.
UChar32 decodeAt(const CodePage& codePage, std::string_view s, std::size_t pos, std::size_t& length,
                 bool exact = false)
{
    if (codePage.encoding() == Encoding::Utf8) {
        int32_t i = static_cast<int32_t>(pos);
        UChar32 c;
        U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, static_cast<int32_t>(s.size()), c);
        length = c < 0 ? 1 : static_cast<std::size_t>(i) - pos;
        return c;
    }
    length = codePage.charLength(s, pos);
    if (length == 1 && codePage.encoding() != Encoding::Multibyte)
        return -1;  // a byte of 0x80 or more that starts no character
    if (length == 2 && !exact)
        return 0x4E00;
    // Other multibyte sets have single bytes above 0x7F too (Shift-JIS half-width kana).
    const std::u16string utf16 = codePage.toUtf16(s.substr(pos, length));
    if (utf16.empty() || utf16[0] == u'\uFFFD' || utf16[0] == u'\u001A')
        return -1;
    UChar32 c;
    std::size_t i = 0;
    U16_NEXT(utf16.data(), i, utf16.size(), c);
    return c;
}

// Where the blanks start that end s: spaces and the blanks of isWideBlank, which nothing
// would show there. Looked for on every line, so one or two bytes at the end rule out
// nearly every line at once. A space byte is never part of a multibyte character.
std::size_t trailingBlanks(const CodePage& codePage, std::string_view s)
{
    std::size_t end = s.size();
    while (end > 0 && s[end - 1] == ' ')
        --end;
    if (end == 0)
        return 0;
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    if (codePage.encoding() == Encoding::Utf8) {
        // Reading back from the end finds the characters that reading from the start
        // would: the first byte of every character is one that no character continues with.
        for (;;) {
            // The last bytes of U+00A0, U+1680, U+2000-U+200A, U+202F, U+205F and U+3000.
            const unsigned char last = at(end - 1);
            if ((last < 0x80 || last > 0x8A) && last != 0x9F && last != 0xA0 && last != 0xAF)
                return end;
            int32_t i = static_cast<int32_t>(end);
            UChar32 c;
            U8_PREV(reinterpret_cast<const uint8_t*>(s.data()), 0, i, c);
            if (c < 0 || !isWideBlank(c))
                return end;
            end = static_cast<std::size_t>(i);
            while (end > 0 && s[end - 1] == ' ')
                --end;
            if (end == 0)
                return 0;
        }
    }
    // U+3000 is a double-byte character in every other code page that has it; the other
    // blanks are GB18030 four-byte ones (lead, digit, lead, digit).
    const std::string_view space = codePage.ideographicSpace();
    const auto isDigit = [](unsigned char b) { return b >= '0' && b <= '9'; };
    const bool endsInSpace = space.size() == 2 && end >= 2 && s[end - 2] == space[0] && s[end - 1] == space[1];
    const bool endsInFourBytes = codePage.encoding() == Encoding::Gbk && end >= 4 && isDigit(at(end - 1))
        && at(end - 2) >= 0x81 && isDigit(at(end - 3)) && at(end - 4) >= 0x81;
    if (!endsInSpace && !endsInFourBytes)
        return end;
    // Where a character starts is only known from the start of the line.
    std::size_t start = 0;
    for (std::size_t pos = 0, length; pos < s.size(); pos += length) {
        length = codePage.charLength(s, pos);
        const bool blank = s[pos] == ' '
            || (length == 2 && space.size() == 2 && s[pos] == space[0] && s[pos + 1] == space[1])
            || (length == 4 && isWideBlank(decodeAt(codePage, s, pos, length, true)));
        if (!blank)
            start = pos + length;
    }
    return start;
}

// Whether the byte at pos is the "<" of a literal "<U+", which would read as the escape
// of a character.
bool startsCodePointLook(std::string_view s, std::size_t pos)
{
    return s[pos] == '<' && s.substr(pos + 1, 2) == "U+";
}

// The length of the run of printable ASCII (0x20-0x7E) at the start of s that holds
// neither a backslash nor a "<", eight bytes at a time: nearly every byte of a result
// line is one.
std::size_t printableAsciiRun(std::string_view s)
{
    constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
    std::size_t n = 0;
    for (; n + 8 <= s.size(); n += 8) {
        std::uint64_t w;
        std::memcpy(&w, s.data() + n, 8);
        // A byte below 0x20; one of 0x7F and up (whose high bit is set, or set by +1); or
        // "\\", "<" or "|", which are 0x1C once 0x60 is cleared ("|" only costs a look).
        const std::uint64_t folded = (w & ~(0x60 * ones)) ^ (0x1C * ones);
        if (((w - 0x20 * ones) & ~w & highs) != 0 || ((w | (w + ones)) & highs) != 0
            || ((folded - ones) & ~folded & highs) != 0)
            break;
    }
    const auto plain = [](unsigned char b) { return b >= 0x20 && b < 0x7F && b != '\\' && b != '<'; };
    while (n < s.size() && plain(static_cast<unsigned char>(s[n])))
        ++n;
    return n;
}

// Whether a well-formed three-byte UTF-8 character of U+3000-U+CFFF starts at pos: CJK,
// kana and Hangul, none of which needs an escape. Every continuation is valid after
// these lead bytes.
bool isPlainUtf8Cjk(std::string_view s, std::size_t pos)
{
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    return pos + 2 < s.size() && at(pos) >= 0xE3 && at(pos) <= 0xEC && (at(pos + 1) & 0xC0) == 0x80
        && (at(pos + 2) & 0xC0) == 0x80;
}

}  // namespace

void appendDisplayText(const CodePage& codePage, std::string_view bytes, std::string& out)
{
    const std::size_t end = trailingBlanks(codePage, bytes);
    const std::string_view body = bytes.substr(0, end);

    std::size_t copied = 0;  // body[copied, pos) is still to be copied as it is
    for (std::size_t pos = 0; pos < body.size();) {
        pos += printableAsciiRun(body.substr(pos));
        if (pos == body.size())
            break;
        const auto b = static_cast<unsigned char>(body[pos]);
        if (codePage.encoding() == Encoding::Utf8 ? isPlainUtf8Cjk(body, pos)
                                                  : b >= 0x80 && codePage.charLength(body, pos) == 2) {
            pos += codePage.encoding() == Encoding::Utf8 ? 3 : 2;  // no double-byte character needs an escape
            continue;
        }
        std::size_t length = 1;
        const UChar32 c = b < 0x80 ? UChar32(b) : decodeAt(codePage, body, pos, length);
        if (c >= 0 && !needsEscape(c) && (b != '<' || !startsCodePointLook(body, pos))) {
            pos += length;
            continue;
        }
        out.append(body.substr(copied, pos - copied));
        if (c < 0x80)
            appendByteEscape(out, b);  // a control, DEL, a backslash, a "<" or a byte that is no character
        else
            appendCodePointEscape(out, c);
        pos += length;
        copied = pos;
    }
    out.append(body.substr(copied));
    for (std::size_t pos = end, length = 1; pos < bytes.size(); pos += length) {
        if (bytes[pos] == ' ') {
            out += "\\x20";
            length = 1;
        } else {
            appendCodePointEscape(out, decodeAt(codePage, bytes, pos, length, true));
        }
    }
}

bool isControlOrInvisible(char32_t c)
{
    return c != '\\' && needsEscape(static_cast<UChar32>(c));
}

std::string displayText(const CodePage& codePage, std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    appendDisplayText(codePage, bytes, out);
    return out;
}

}  // namespace veldrix
