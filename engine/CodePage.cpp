#include "CodePage.h"

#include <langinfo.h>
#include <unicode/ucnv.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace veldrix {

namespace {

bool isGbkLead(unsigned char b) { return b >= 0x81 && b <= 0xFE; }
bool isGbkTrail(unsigned char b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; }
bool isGb18030Digit(unsigned char b) { return b >= 0x30 && b <= 0x39; }

// GB18030 four-byte characters are lead, digit, lead, digit; they are kept whole.
std::size_t gbkCharLength(std::string_view s, std::size_t pos)
{
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    if (!isGbkLead(at(pos)) || pos + 1 >= s.size())
        return 1;
    if (isGbkTrail(at(pos + 1)))
        return 2;
    if (isGb18030Digit(at(pos + 1)) && pos + 3 < s.size() && isGbkLead(at(pos + 2))
        && isGb18030Digit(at(pos + 3)))
        return 4;
    return 1;
}

// Decodes one UTF-8 character; an ill-formed sequence is one byte, c < 0.
UChar32 utf8Next(std::string_view s, std::size_t pos, std::size_t& length)
{
    int32_t i = static_cast<int32_t>(pos);
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, static_cast<int32_t>(s.size()), c);
    length = static_cast<std::size_t>(i) - pos;
    if (c < 0)
        length = 1;  // U8_NEXT may skip several bytes of a bad sequence; we count each alone
    return c;
}

void appendUtf8(std::string& out, UChar32 c)
{
    char buf[U8_MAX_LENGTH];
    int32_t n = 0;
    U8_APPEND_UNSAFE(reinterpret_cast<uint8_t*>(buf), n, c);  // c is a valid code point
    out.append(buf, static_cast<std::size_t>(n));
}

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool isAscii(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};

// Converters are not thread-safe but costly to open, so each thread keeps its own.
UConverter* converterFor(Encoding e)
{
    thread_local std::unique_ptr<UConverter, ConverterCloser> converters[2];
    auto& slot = converters[e == Encoding::Gbk ? 1 : 0];
    if (!slot) {
        UErrorCode status = U_ZERO_ERROR;
        slot.reset(ucnv_open(e == Encoding::Gbk ? "GB18030" : "UTF-8", &status));
        if (U_FAILURE(status))
            throw std::runtime_error("cannot open the code page converter");
    }
    ucnv_reset(slot.get());
    return slot.get();
}

}  // namespace

Encoding CodePage::encodingForCodeset(std::string_view codeset)
{
    std::string upper;
    for (char c : codeset)
        if (c != '-' && c != '_')
            upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const char* gbk : {"GBK", "GB2312", "CP936", "GB18030", "EUCCN"})
        if (upper == gbk)
            return Encoding::Gbk;
    return Encoding::Utf8;
}

CodePage CodePage::fromLocale()
{
    return CodePage(encodingForCodeset(nl_langinfo(CODESET)));
}

std::size_t CodePage::charLength(std::string_view s, std::size_t pos) const
{
    if (m_encoding == Encoding::Gbk)
        return gbkCharLength(s, pos);
    if (static_cast<unsigned char>(s[pos]) < 0x80)
        return 1;
    std::size_t length;
    utf8Next(s, pos, length);
    return length;
}

namespace {

// An ASCII byte is one character in both code pages; only the others need decoding.
std::size_t stepOver(const CodePage& cp, std::string_view s, std::size_t pos)
{
    return static_cast<unsigned char>(s[pos]) < 0x80 ? 1 : cp.charLength(s, pos);
}

// Whether the byte c, wherever it occurs, is a whole character of its own: any ASCII byte
// in UTF-8 (the later bytes of a character are 0x80-0xBF); in GBK only bytes below 0x30
// (trail bytes start at 0x40, the digits of four-byte characters at 0x30), so "/" and "."
// but not "\\".
bool standsAlone(Encoding encoding, char c)
{
    const auto b = static_cast<unsigned char>(c);
    return encoding == Encoding::Utf8 ? b < 0x80 : b < 0x30;
}

}  // namespace

std::size_t CodePage::find(std::string_view haystack, std::string_view needle, std::size_t from) const
{
    if (needle.empty())
        return from <= haystack.size() ? from : std::string_view::npos;
    // memmem proposes a match; it counts only where it starts and ends on a character
    // boundary, found by stepping through the characters from `from` (always a boundary).
    for (std::size_t pos = from; pos + needle.size() <= haystack.size();) {
        const void* hit = memmem(haystack.data() + pos, haystack.size() - pos, needle.data(), needle.size());
        if (!hit)
            break;
        const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - haystack.data());
        while (pos < at)
            pos += stepOver(*this, haystack, pos);
        if (pos != at)
            continue;  // it starts inside a character
        // The match must also end on a character boundary: a needle ending in a lone
        // lead byte must not match the first half of a double-byte character.
        std::size_t end = pos;
        while (end < pos + needle.size())
            end += charLength(haystack, end);
        if (end == pos + needle.size())
            return pos;
        pos += charLength(haystack, pos);
    }
    return std::string_view::npos;
}

std::string CodePage::replaceAll(std::string_view s, std::string_view needle,
                                 std::string_view replacement) const
{
    if (needle.empty())
        return std::string(s);
    std::string out;
    out.reserve(s.size() + replacement.size());
    std::size_t from = 0;
    for (std::size_t at; (at = find(s, needle, from)) != std::string_view::npos;
         from = at + needle.size()) {
        out.append(s.substr(from, at - from));
        out.append(replacement);
    }
    out.append(s.substr(from));
    return out;
}

std::ptrdiff_t CodePage::reverseFind(std::string_view s, char c) const
{
    if (standsAlone(m_encoding, c)) {
        // An empty view may have no data at all, and memrchr must not get a null pointer.
        const void* last = s.empty() ? nullptr : memrchr(s.data(), c, s.size());
        return last ? static_cast<const char*>(last) - s.data() : -1;
    }
    std::ptrdiff_t found = -1;
    for (std::size_t pos = 0; pos < s.size(); pos += charLength(s, pos))
        if (s[pos] == c)
            found = static_cast<std::ptrdiff_t>(pos);
    return found;
}

bool CodePage::endsWith(std::string_view s, char c) const
{
    std::size_t last = std::string_view::npos;
    for (std::size_t pos = 0; pos < s.size(); pos += charLength(s, pos))
        last = pos;
    return last != std::string_view::npos && last + 1 == s.size() && s[last] == c;
}

std::string CodePage::toLower(std::string_view s) const
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t pos = 0; pos < s.size();) {
        // A run of ASCII is folded in one go: names are mostly ASCII.
        std::size_t run = pos;
        while (run < s.size() && static_cast<unsigned char>(s[run]) < 0x80)
            ++run;
        if (run > pos) {
            const std::size_t at = out.size();
            out.append(s.substr(pos, run - pos));
            std::transform(out.begin() + static_cast<std::ptrdiff_t>(at), out.end(),
                           out.begin() + static_cast<std::ptrdiff_t>(at), asciiLower);
            pos = run;
            continue;
        }
        std::size_t length = charLength(s, pos);
        if (m_encoding == Encoding::Utf8) {
            std::size_t ignored;
            const UChar32 c = utf8Next(s, pos, ignored);
            if (c >= 0) {
                appendUtf8(out, u_tolower(c));
                pos += length;
                continue;
            }
        }
        out.append(s.substr(pos, length));
        pos += length;
    }
    return out;
}

bool CodePage::equalsIgnoreCase(std::string_view a, std::string_view b) const
{
    // ASCII folds byte for byte in both code pages: no need to build lower-case copies.
    if (isAscii(a) && isAscii(b))
        return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                          [](char x, char y) { return asciiLower(x) == asciiLower(y); });
    return toLower(a) == toLower(b);
}

std::string_view CodePage::successPrefix() const
{
    return m_encoding == Encoding::Gbk ? "\xB3\xC9\xB9\xA6:" : "\xE6\x88\x90\xE5\x8A\x9F:";
}

std::string_view CodePage::arrow() const
{
    return m_encoding == Encoding::Gbk ? "\xA1\xFA" : "\xE2\x86\x92";
}

std::string_view CodePage::errorPrefix() const
{
    return m_encoding == Encoding::Gbk ? "\xB4\xED\xCE\xF3:" : "\xE9\x94\x99\xE8\xAF\xAF:";
}

std::u16string CodePage::toUtf16(std::string_view bytes) const
{
    std::u16string out(bytes.size() + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(converterFor(m_encoding), out.data(), static_cast<int32_t>(out.size()),
                                    bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(n) : 0);
    return out;
}

std::string CodePage::fromUtf16(std::u16string_view text) const
{
    std::string out(text.size() * 4 + 1, '\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucnv_fromUChars(converterFor(m_encoding), out.data(), static_cast<int32_t>(out.size()),
                                      text.data(), static_cast<int32_t>(text.size()), &status);
    out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(n) : 0);
    return out;
}

}  // namespace veldrix
