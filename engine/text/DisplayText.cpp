#include "engine/text/DisplayText.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <cstring>

namespace veldrix {

namespace {

// Characters that change the terminal, break the line, reverse its direction or take
// no room at all.
bool needsEscape(UChar32 c)
{
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
        return true;
    if (c < 0x061C || (c > 0x061C && c < 0x200B) || (c > 0x206F && c != 0xFEFF))
        return false;  // the common case, decided without a property lookup
    return c == 0x200B || c == 0x2028 || c == 0x2029 || c == 0x2060 || c == 0xFEFF
        || u_hasBinaryProperty(c, UCHAR_BIDI_CONTROL);
}

void appendByteEscape(std::string& out, unsigned char b)
{
    static constexpr char hex[] = "0123456789abcdef";
    switch (b) {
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
// the bytes form no character (then it is one byte long).
UChar32 decodeAt(const CodePage& codePage, std::string_view s, std::size_t pos, std::size_t& length)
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
    if (length == 2)
        return 0x4E00;  // a double-byte character: none of them needs an escape
    // Other multibyte sets have single bytes above 0x7F too (Shift-JIS half-width kana).
    const std::u16string utf16 = codePage.toUtf16(s.substr(pos, length));
    if (utf16.empty() || utf16[0] == u'\uFFFD' || utf16[0] == u'\u001A')
        return -1;
    UChar32 c;
    std::size_t i = 0;
    U16_NEXT(utf16.data(), i, utf16.size(), c);
    return c;
}

// The length of the run of printable ASCII (0x20-0x7E) at the start of s, eight bytes
// at a time: nearly every byte of a result line is one.
std::size_t printableAsciiRun(std::string_view s)
{
    constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
    std::size_t n = 0;
    for (; n + 8 <= s.size(); n += 8) {
        std::uint64_t w;
        std::memcpy(&w, s.data() + n, 8);
        // A byte below 0x20, or one of 0x7F and up (whose high bit is set, or set by +1).
        if (((w - 0x20 * ones) & ~w & highs) != 0 || ((w | (w + ones)) & highs) != 0)
            break;
    }
    while (n < s.size() && static_cast<unsigned char>(s[n]) >= 0x20 && static_cast<unsigned char>(s[n]) < 0x7F)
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
    // A space byte is never part of a multibyte character in either code page.
    std::size_t end = bytes.size();
    while (end > 0 && bytes[end - 1] == ' ')
        --end;
    const std::string_view body = bytes.substr(0, end);

    std::size_t copied = 0;  // body[copied, pos) is still to be copied as it is
    for (std::size_t pos = 0; pos < body.size();) {
        pos += printableAsciiRun(body.substr(pos));
        if (pos == body.size())
            break;
        const auto b = static_cast<unsigned char>(body[pos]);
        if (codePage.encoding() == Encoding::Utf8 && isPlainUtf8Cjk(body, pos)) {
            pos += 3;
            continue;
        }
        std::size_t length = 1;
        const UChar32 c = b < 0x80 ? UChar32(b) : decodeAt(codePage, body, pos, length);
        if (c >= 0 && !needsEscape(c)) {
            pos += length;
            continue;
        }
        out.append(body.substr(copied, pos - copied));
        if (c < 0x80)
            appendByteEscape(out, b);  // a control, DEL, or a byte that is no character
        else
            appendCodePointEscape(out, c);
        pos += length;
        copied = pos;
    }
    out.append(body.substr(copied));
    for (std::size_t i = end; i < bytes.size(); ++i)
        out += "\\x20";
}

std::string displayText(const CodePage& codePage, std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    appendDisplayText(codePage, bytes, out);
    return out;
}

}  // namespace veldrix
