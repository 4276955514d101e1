#include "engine/text/CodePage.h"

#include <langinfo.h>
#include <unicode/ucnv.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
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

bool isWellFormedUtf8(std::string_view s)
{
    std::size_t length;
    for (std::size_t pos = 0; pos < s.size(); pos += length)
        if (static_cast<unsigned char>(s[pos]) < 0x80)
            length = 1;
        else if (utf8Next(s, pos, length) < 0)
            return false;
    return true;
}

void appendUtf8(std::string& out, UChar32 c)
{
    char buf[U8_MAX_LENGTH];
    int32_t n = 0;
    U8_APPEND_UNSAFE(reinterpret_cast<uint8_t*>(buf), n, c);  // c is a valid code point
    out.append(buf, static_cast<std::size_t>(n));
}

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};

// Converters are not thread-safe but costly to open, so each thread keeps its own, by
// name; one kind substitutes what it cannot convert, the other stops there.
UConverter* converterFor(const char* name, bool stopAtInvalid = false)
{
    thread_local std::map<std::string, std::unique_ptr<UConverter, ConverterCloser>, std::less<>> converters[2];
    auto& cache = converters[stopAtInvalid ? 1 : 0];
    auto found = cache.find(std::string_view(name));
    if (found == cache.end()) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<UConverter, ConverterCloser> converter(ucnv_open(name, &status));
        if (U_FAILURE(status))
            throw std::runtime_error(std::string("cannot open the code page converter ") + name);
        if (stopAtInvalid) {
            ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
            ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        }
        found = cache.emplace(name, std::move(converter)).first;
    }
    ucnv_reset(found->second.get());
    return found->second.get();
}

// Text in the code page, or nothing when it cannot hold every character of it.
std::optional<std::string> encodeExactly(const char* converterName, std::u16string_view text)
{
    std::string out(text.size() * 4 + 4, '\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucnv_fromUChars(converterFor(converterName, true), out.data(), static_cast<int32_t>(out.size()),
                                      text.data(), static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status))
        return std::nullopt;
    out.resize(static_cast<std::size_t>(n));
    return out;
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

// A multibyte character set read through ICU: where characters start and end, and the
// result lines' literals as this code page writes them.
struct CodePage::Multibyte {
    std::string converterName;
    bool starts[256] = {};  // lead bytes of characters longer than one byte
    int maxCharSize = 1;
    std::string success, arrow, error, ideographicSpace;
};

namespace {

// The first of the spellings the code page can hold: the simplified characters, then the
// traditional ones (Big5 has no 错), then plain ASCII.
std::string literalIn(const char* converterName, std::initializer_list<std::u16string_view> spellings)
{
    for (std::u16string_view spelling : spellings)
        if (std::optional<std::string> bytes = encodeExactly(converterName, spelling))
            return *bytes;
    return {};
}

}  // namespace

Result<CodePage> CodePage::forCodeset(std::string_view codeset, bool singleByte)
{
    const Encoding builtIn = encodingForCodeset(codeset);
    const std::string name(codeset);
    if (builtIn == Encoding::Gbk || name.empty())
        return CodePage(builtIn);

    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, ConverterCloser> converter(ucnv_open(name.c_str(), &status));
    if (U_FAILURE(status)) {
        if (singleByte)
            return CodePage(Encoding::Utf8);
        return Result<CodePage>::failure("the character set " + name + " of this locale is not known to ICU");
    }
    const UConverterType type = ucnv_getType(converter.get());
    if (type == UCNV_UTF8 || ucnv_getMaxCharSize(converter.get()) == 1)
        return CodePage(Encoding::Utf8);
    // A stateful or not ASCII-compatible set could hide "/" or "." inside a character.
    if (type != UCNV_MBCS && type != UCNV_DBCS)
        return Result<CodePage>::failure("the character set " + name
                                         + " of this locale keeps state or is not ASCII-based");

    auto multibyte = std::make_shared<Multibyte>();
    multibyte->converterName = ucnv_getName(converter.get(), &status);
    multibyte->maxCharSize = ucnv_getMaxCharSize(converter.get());
    UBool starters[256];
    ucnv_getStarters(converter.get(), starters, &status);
    for (int b = 0; b < 256; ++b)
        multibyte->starts[b] = starters[b];
    // Printable ASCII must be itself; some IBM tables swap a few controls, which is harmless.
    std::string ascii;
    for (int b = 0x20; b < 0x7F; ++b)
        ascii += static_cast<char>(b);
    std::u16string decoded(ascii.size() + 1, u'\0');
    decoded.resize(static_cast<std::size_t>(ucnv_toUChars(converter.get(), decoded.data(),
        static_cast<int32_t>(decoded.size()), ascii.data(), static_cast<int32_t>(ascii.size()), &status)));
    const bool asciiBased = U_SUCCESS(status) && decoded.size() == ascii.size()
        && std::equal(ascii.begin(), ascii.end(), decoded.begin(), [](char a, char16_t u) { return a == u; })
        && std::none_of(multibyte->starts, multibyte->starts + 0x80, [](bool s) { return s; });
    if (!asciiBased)
        return Result<CodePage>::failure("the character set " + name + " of this locale is not ASCII-based");

    const char* cn = multibyte->converterName.c_str();
    multibyte->success = literalIn(cn, {u"成功:", u"OK:"});
    multibyte->arrow = literalIn(cn, {u"→", u"->"});
    multibyte->error = literalIn(cn, {u"错误:", u"錯誤:", u"ERROR:"});
    multibyte->ideographicSpace = literalIn(cn, {u"\u3000"});
    CodePage codePage(Encoding::Multibyte);
    codePage.m_multibyte = std::move(multibyte);
    return codePage;
}

Result<CodePage> CodePage::fromLocale()
{
    return forCodeset(nl_langinfo(CODESET), MB_CUR_MAX == 1);
}

const char* CodePage::converterName() const
{
    switch (m_encoding) {
    case Encoding::Gbk: return "GB18030";
    case Encoding::Multibyte: return m_multibyte->converterName.c_str();
    case Encoding::Utf8: break;
    }
    return "UTF-8";
}

namespace {

// The length of the character at pos as the converter reads it: a whole character, or the
// bytes it finds ill-formed or unassigned together (an unassigned pair stays one character,
// so its trail byte is never taken for an ASCII letter).
std::size_t converterCharLength(const char* converterName, int maxCharSize, std::string_view s, std::size_t pos)
{
    UConverter* converter = converterFor(converterName, true);
    const char* start = s.data() + pos;
    const char* source = start;
    const char* end = s.data() + std::min(s.size(), pos + static_cast<std::size_t>(maxCharSize));
    UErrorCode status = U_ZERO_ERROR;
    ucnv_getNextUChar(converter, &source, end, &status);
    if (U_SUCCESS(status))
        return std::max<std::size_t>(1, static_cast<std::size_t>(source - start));
    char invalid[32];
    int8_t length = sizeof invalid;
    UErrorCode ignored = U_ZERO_ERROR;
    ucnv_getInvalidChars(converter, invalid, &length, &ignored);
    if (status == U_TRUNCATED_CHAR_FOUND || U_FAILURE(ignored) || length < 1)
        return 1;
    return static_cast<std::size_t>(length);
}

}  // namespace

std::size_t CodePage::charLength(std::string_view s, std::size_t pos) const
{
    if (m_encoding == Encoding::Gbk)
        return gbkCharLength(s, pos);
    if (m_encoding == Encoding::Multibyte) {
        if (!m_multibyte->starts[static_cast<unsigned char>(s[pos])])
            return 1;
        return converterCharLength(m_multibyte->converterName.c_str(), m_multibyte->maxCharSize, s, pos);
    }
    if (static_cast<unsigned char>(s[pos]) < 0x80)
        return 1;
    std::size_t length;
    utf8Next(s, pos, length);
    return length;
}

namespace {

// An ASCII byte is one character in every code page (none that starts with one is
// accepted); only the others need decoding.
std::size_t stepOver(const CodePage& cp, std::string_view s, std::size_t pos)
{
    return static_cast<unsigned char>(s[pos]) < 0x80 ? 1 : cp.charLength(s, pos);
}

// Whether the byte c, wherever it occurs, is a whole character of its own: any ASCII byte
// in UTF-8 (the later bytes of a character are 0x80-0xBF); in GBK only bytes below 0x30
// (trail bytes start at 0x40, the digits of four-byte characters at 0x30), so "/" and "."
// but not "\\"; in other multibyte sets no byte is taken to stand alone.
bool standsAlone(Encoding encoding, char c)
{
    const auto b = static_cast<unsigned char>(c);
    switch (encoding) {
    case Encoding::Utf8: return b < 0x80;
    case Encoding::Gbk: return b < 0x30;
    case Encoding::Multibyte: break;
    }
    return false;
}

}  // namespace

std::size_t CodePage::find(std::string_view haystack, std::string_view needle, std::size_t from) const
{
    if (needle.empty())
        return from <= haystack.size() ? from : std::string_view::npos;
    // In UTF-8 a well-formed needle can only match on character boundaries: it starts
    // with a byte that no character continues with, and ends with a whole character.
    if (m_encoding == Encoding::Utf8 && isWellFormedUtf8(needle))
        return from <= haystack.size() ? haystack.find(needle, from) : std::string_view::npos;
    // A byte search proposes a match; it counts only where it starts and ends on a character
    // boundary, found by stepping through the characters from `from` (always a boundary).
    // The search looks for the needle's first byte and compares from there: for a name and
    // a find text that is quicker than memmem, which prepares a table on every call.
    for (std::size_t pos = from; pos + needle.size() <= haystack.size();) {
        const std::size_t at = haystack.find(needle, pos);
        if (at == std::string_view::npos)
            break;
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

std::string CodePage::replaceAll(std::string_view s, std::string_view needle, std::string_view replacement,
                                 std::size_t from) const
{
    if (needle.empty())
        return std::string(s);
    std::string out;
    out.reserve(s.size() + replacement.size());
    out.append(s.substr(0, from));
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
    toLower(s, out);
    return out;
}

void CodePage::toLower(std::string_view s, std::string& out) const
{
    out.clear();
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
}

bool CodePage::equalsIgnoreCase(std::string_view a, std::string_view b) const
{
    // ASCII folds byte for byte in every code page, and each character folds on its own:
    // the ASCII both start with is compared in place, only what follows is folded.
    const std::size_t n = std::min(a.size(), b.size());
    std::size_t i = 0;
    for (; i < n && static_cast<unsigned char>(a[i] | b[i]) < 0x80; ++i)
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    if (i == n)
        return a.size() == b.size();  // a character never folds to nothing
    return toLower(a.substr(i)) == toLower(b.substr(i));
}

std::string_view CodePage::successPrefix() const
{
    if (m_encoding == Encoding::Multibyte)
        return m_multibyte->success;
    return m_encoding == Encoding::Gbk ? "\xB3\xC9\xB9\xA6:" : "\xE6\x88\x90\xE5\x8A\x9F:";
}

std::string_view CodePage::arrow() const
{
    if (m_encoding == Encoding::Multibyte)
        return m_multibyte->arrow;
    return m_encoding == Encoding::Gbk ? "\xA1\xFA" : "\xE2\x86\x92";
}

std::string_view CodePage::errorPrefix() const
{
    if (m_encoding == Encoding::Multibyte)
        return m_multibyte->error;
    return m_encoding == Encoding::Gbk ? "\xB4\xED\xCE\xF3:" : "\xE9\x94\x99\xE8\xAF\xAF:";
}

std::string_view CodePage::ideographicSpace() const
{
    if (m_encoding == Encoding::Multibyte)
        return m_multibyte->ideographicSpace;
    return m_encoding == Encoding::Gbk ? "\xA1\xA1" : "\xE3\x80\x80";
}

std::u16string CodePage::toUtf16(std::string_view bytes) const
{
    std::u16string out(bytes.size() + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(converterFor(converterName()), out.data(), static_cast<int32_t>(out.size()),
                                    bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(n) : 0);
    return out;
}

std::optional<std::u16string> CodePage::toUtf16Exactly(std::string_view bytes) const
{
    std::u16string out(bytes.size() + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(converterFor(converterName(), true), out.data(), static_cast<int32_t>(out.size()),
                                    bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    if (U_FAILURE(status))
        return std::nullopt;
    out.resize(static_cast<std::size_t>(n));
    if (encodeExactly(converterName(), out) != bytes)
        return std::nullopt;  // a character with more than one spelling, not this one
    return out;
}

std::string CodePage::fromUtf16(std::u16string_view text) const
{
    std::string out(text.size() * 4 + 1, '\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucnv_fromUChars(converterFor(converterName()), out.data(), static_cast<int32_t>(out.size()),
                                      text.data(), static_cast<int32_t>(text.size()), &status);
    out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(n) : 0);
    return out;
}

}  // namespace veldrix
