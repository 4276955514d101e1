#pragma once

#include "engine/base/Result.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace veldrix {

// GBK and UTF-8 are built in; any other multibyte character set (Big5, Shift-JIS,
// EUC-JP, EUC-KR, ...) is read through its ICU converter.
enum class Encoding { Utf8, Gbk, Multibyte };

// The multibyte code page that file names, typed texts and result lines are in.
// Every operation is character-aware: a match, a fold or a split never lands inside
// a character, so a GBK trail byte that equals "\", "." or an ASCII letter is never
// taken for one. Bytes that do not form a valid character count as one character each
// and pass through untouched. Positions and lengths are byte counts.
class CodePage {
public:
    explicit CodePage(Encoding encoding) : m_encoding(encoding) {}

    // GBK-family codesets (GBK, GB2312, CP936, GB18030) give GBK; anything else UTF-8.
    static Encoding encodingForCodeset(std::string_view codeset);
    // The code page for a locale's character set: GBK for the GBK family; another
    // multibyte character set that ICU converts, is ASCII-compatible and keeps no
    // state, through ICU; UTF-8 for UTF-8 and for single-byte sets (each byte one
    // character, as it is in UTF-8 when not valid there). A multibyte set it cannot
    // handle safely is a failure that says why; a set ICU does not know counts as
    // multibyte unless the caller knows it is not (the locale's MB_CUR_MAX of 1).
    static Result<CodePage> forCodeset(std::string_view codeset, bool singleByte = false);
    // The code page of the current locale; call setlocale(LC_ALL, "") first.
    static Result<CodePage> fromLocale();

    Encoding encoding() const { return m_encoding; }

    // Length in bytes of the character that starts at pos (pos < s.size()).
    std::size_t charLength(std::string_view s, std::size_t pos) const;

    // First match of needle at a character boundary at or after from; npos when none.
    // An empty needle matches at from.
    std::size_t find(std::string_view haystack, std::string_view needle, std::size_t from = 0) const;
    // Every match at or after from (a character boundary) replaced left to right; inserted
    // text is never searched again. An empty needle replaces nothing.
    std::string replaceAll(std::string_view s, std::string_view needle, std::string_view replacement,
                           std::size_t from = 0) const;
    // Position of the last character equal to the ASCII byte c, or -1.
    std::ptrdiff_t reverseFind(std::string_view s, char c) const;
    // Whether the last character of s is the ASCII byte c.
    bool endsWith(std::string_view s, char c) const;
    // GBK and other multibyte sets: ASCII letters only, never a byte inside a character.
    // UTF-8: Unicode simple lower-case mapping per code point.
    std::string toLower(std::string_view s) const;
    // The same into `out`, whose room is reused: no allocation once it is large enough.
    void toLower(std::string_view s, std::string& out) const;
    bool equalsIgnoreCase(std::string_view a, std::string_view b) const;

    // The literal parts of result lines, in this code page.
    std::string_view successPrefix() const;
    std::string_view arrow() const;
    std::string_view errorPrefix() const;
    // U+3000, the ideographic space, in this code page (a double-byte character in every
    // multibyte set that has it); empty where there is none.
    std::string_view ideographicSpace() const;

    // Conversions for the user interface. Decoding never fails (undecodable bytes
    // become U+FFFD); encoding maps what this code page cannot hold to its substitute.
    std::u16string toUtf16(std::string_view bytes) const;
    std::string fromUtf16(std::u16string_view text) const;
    // The text the bytes hold, only when they are valid text in this code page that
    // converts back to the same bytes.
    std::optional<std::u16string> toUtf16Exactly(std::string_view bytes) const;

    // ICU's name of the character set.
    const char* converterName() const;

private:
    struct Multibyte;

    Encoding m_encoding;
    std::shared_ptr<const Multibyte> m_multibyte;  // for Encoding::Multibyte
};

}  // namespace veldrix
