/*
 * Implements the reference model by first cutting text into characters with utf8Length or
 * gbkLength, then comparing, replacing or lowering whole characters, so a match can never start or
 * end inside a character. Malformed or truncated bytes become one-byte characters, so any input
 * can be cut. find and replaceAll share matchAt. newName chains toLower, fromLastDot, find and
 * replaceAll to decide whether a name is selected and what it becomes. ICU's u_tolower lowers
 * UTF-8 characters, while GBK multibyte characters are kept as they are.
 */
#include "tests/fuzz/ReferenceModel.h"

#include <unicode/uchar.h>

namespace veldrix::model {

namespace {

using Byte = unsigned char;

bool in(Byte b, int low, int high) { return b >= low && b <= high; }

// Well-formed UTF-8 sequences, from the Unicode standard's table of them (3-7).
std::size_t utf8Length(std::string_view s, std::size_t at)
{
    // Reading past the end gives 0, which no continuation range accepts, so a truncated sequence
    // falls back to one byte.
    const auto b = [&](std::size_t i) { return at + i < s.size() ? Byte(s[at + i]) : Byte(0); };
    const Byte lead = b(0);
    if (lead < 0x80)
        return 1;
    if (in(lead, 0xC2, 0xDF))
        return in(b(1), 0x80, 0xBF) ? 2 : 1;
    if (in(lead, 0xE0, 0xEF)) {
        // E0 narrows the second byte to A0-BF, which leaves out overlong forms, and ED narrows it
        // to 80-9F, which leaves out surrogates; e.g. ED A0 80 is cut into three one-byte
        // characters.
        const int low = lead == 0xE0 ? 0xA0 : 0x80, high = lead == 0xED ? 0x9F : 0xBF;
        return in(b(1), low, high) && in(b(2), 0x80, 0xBF) ? 3 : 1;
    }
    if (in(lead, 0xF0, 0xF4)) {
        // F0 needs 90-BF as the second byte, which leaves out overlong forms, and F4 needs 80-8F,
        // which leaves out anything above U+10FFFF.
        const int low = lead == 0xF0 ? 0x90 : 0x80, high = lead == 0xF4 ? 0x8F : 0xBF;
        return in(b(1), low, high) && in(b(2), 0x80, 0xBF) && in(b(3), 0x80, 0xBF) ? 4 : 1;
    }
    return 1;
}

// GBK: a lead byte 81-FE and a trail byte 40-FE other than 7F; GB18030 adds four-byte
// characters of lead, digit, lead, digit. Anything else is one byte.
std::size_t gbkLength(std::string_view s, std::size_t at)
{
    const auto b = [&](std::size_t i) { return at + i < s.size() ? Byte(s[at + i]) : Byte(0); };
    // A lead byte that is the last byte of the text has no trail and stands alone.
    if (!in(b(0), 0x81, 0xFE) || at + 1 >= s.size())
        return 1;
    if (in(b(1), 0x40, 0xFE) && b(1) != 0x7F)
        return 2;
    // at + 3 < s.size() requires all four bytes to be present; e.g. 81 30 81 30 is one character,
    // while 81 30 followed by a non-lead byte is cut into 81, then 30 as its own byte.
    if (at + 3 < s.size() && in(b(1), 0x30, 0x39) && in(b(2), 0x81, 0xFE) && in(b(3), 0x30, 0x39))
        return 4;
    return 1;
}

// Only called on a multibyte character cut by utf8Length, so the size is 2, 3 or 4 and the form is
// valid; the payload bits are masked and joined, e.g. C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
char32_t decodeUtf8(std::string_view c)
{
    const Byte b0 = Byte(c[0]);
    if (c.size() == 2)
        return char32_t(b0 & 0x1F) << 6 | (Byte(c[1]) & 0x3F);
    if (c.size() == 3)
        return char32_t(b0 & 0x0F) << 12 | char32_t(Byte(c[1]) & 0x3F) << 6 | (Byte(c[2]) & 0x3F);
    return char32_t(b0 & 0x07) << 18 | char32_t(Byte(c[1]) & 0x3F) << 12 | char32_t(Byte(c[2]) & 0x3F) << 6
        | (Byte(c[3]) & 0x3F);
}

// Writes back the lowered code point, whose byte length may differ from the input's, e.g. U+0130
// (two bytes) lowers to i (one byte).
std::string encodeUtf8(char32_t c)
{
    std::string out;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
    return out;
}

// One-byte characters, stray bytes of malformed text included, lower only A-Z.
std::string lowerCharacter(Encoding e, const std::string& c)
{
    if (c.size() == 1)
        return std::string(1, in(Byte(c[0]), 'A', 'Z') ? char(c[0] - 'A' + 'a') : c[0]);
    if (e == Encoding::Gbk)
        return c;
    return encodeUtf8(static_cast<char32_t>(u_tolower(static_cast<UChar32>(decodeUtf8(c)))));
}

// The character index at which needle matches whole characters, from character first on.
std::optional<std::size_t> matchAt(const std::vector<std::string>& chars, std::size_t first, std::string_view needle)
{
    // Characters are joined from first until their bytes reach the needle's length, so a match
    // must end on a character boundary; e.g. in GBK [81 41][42], the needle AB is not found,
    // because 41 there is a trail byte.
    std::string joined;
    for (std::size_t i = first; i < chars.size() && joined.size() < needle.size(); ++i) {
        joined += chars[i];
        if (joined == needle)
            return i + 1 - first;  // characters taken
    }
    return std::nullopt;
}

std::string_view fromLastDot(Encoding e, std::string_view s)
{
    // E.g. a file type of *.txt gives .txt; with no dot the whole string is returned.
    const std::ptrdiff_t dot = reverseFind(e, s, '.');
    return dot < 0 ? s : s.substr(static_cast<std::size_t>(dot));
}

}  // namespace

std::vector<std::string> characters(Encoding e, std::string_view s)
{
    std::vector<std::string> chars;
    for (std::size_t at = 0; at < s.size();) {
        const std::size_t n = e == Encoding::Gbk ? gbkLength(s, at) : utf8Length(s, at);
        chars.emplace_back(s.substr(at, n));
        at += n;
    }
    return chars;
}

std::optional<std::size_t> find(Encoding e, std::string_view haystack, std::string_view needle)
{
    if (needle.empty())
        return 0;
    const auto chars = characters(e, haystack);
    std::size_t position = 0;
    // position is the byte offset of character i, so the result is a byte index, not a character
    // index.
    for (std::size_t i = 0; i < chars.size(); position += chars[i++].size())
        if (matchAt(chars, i, needle))
            return position;
    return std::nullopt;
}

std::string replaceAll(Encoding e, std::string_view s, std::string_view needle, std::string_view replacement)
{
    // An empty needle leaves the text unchanged.
    if (needle.empty())
        return std::string(s);
    const auto chars = characters(e, s);
    std::string out;
    for (std::size_t i = 0; i < chars.size();) {
        if (const auto taken = matchAt(chars, i, needle)) {
            out += replacement;
            // Scanning resumes past the matched characters, so matches never overlap: aaa with
            // needle aa and replacement b gives ba.
            i += *taken;
        } else {
            out += chars[i++];
        }
    }
    return out;
}

std::ptrdiff_t reverseFind(Encoding e, std::string_view s, char c)
{
    std::ptrdiff_t found = -1, position = 0;
    for (const std::string& ch : characters(e, s)) {
        // Only a one-byte character equal to c counts; the last one wins, and -1 means none.
        if (ch == std::string(1, c))
            found = position;
        position += static_cast<std::ptrdiff_t>(ch.size());
    }
    return found;
}

bool endsWith(Encoding e, std::string_view s, char c)
{
    const auto chars = characters(e, s);
    return !chars.empty() && chars.back() == std::string(1, c);
}

std::string toLower(Encoding e, std::string_view s)
{
    std::string out;
    for (const std::string& c : characters(e, s))
        out += lowerCharacter(e, c);
    return out;
}

std::optional<std::string> newName(Encoding e, std::string_view fileType, std::string_view find,
                                   std::string_view replace, bool matchCase, std::string_view name)
{
    // Without matchCase the name is lowered before matching and the result is built from the
    // lowered name, e.g. A.TXT with find a and replace b gives b.txt; find is used as given.
    const std::string n = matchCase ? std::string(name) : toLower(e, name);
    const std::string_view ext = fromLastDot(e, fileType);
    // An empty type or .* selects every name; otherwise the name's part from its last dot is
    // compared without case, so *.TXT selects a.txt.
    const bool ofType = ext.empty() || ext == ".*" || toLower(e, fromLastDot(e, n)) == toLower(e, ext);
    // An empty find is found at 0, so it selects every name of the type and leaves it unchanged
    // apart from lowering.
    if (!ofType || !model::find(e, n, find))
        return std::nullopt;
    return replaceAll(e, n, find, replace);
}

bool isSafeName(std::string_view name)
{
    // The length limit is counted in bytes, not characters.
    if (name.empty() || name == "." || name == ".." || name.size() > 255)
        return false;
    for (char c : name)
        if (c == '/' || c == '\0')
            return false;
    return true;
}

}  // namespace veldrix::model
