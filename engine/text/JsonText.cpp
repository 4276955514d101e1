/*
 * Writes bytes of a code page as a JSON string. appendJsonString turns them into a quoted string
 * of UTF-8 text and reports whether any bytes were lost on the way. appendBase64 gives the raw
 * bytes instead, as standard base64. Every character of a JSON string passes through
 * appendCharacter, which escapes what JSON requires and, through isControlOrInvisible, whatever
 * would act on a terminal or hide part of a line.
 */
#include "engine/text/JsonText.h"

#include "engine/text/DisplayText.h"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace veldrix {

namespace {

void appendUnicodeEscape(std::string& out, char16_t unit)
{
    static constexpr char hex[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += hex[(unit >> shift) & 0xF];
}

void appendCharacter(std::string& out, UChar32 c)
{
    switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: break;
    }
    // Covers controls other than the seven named above, plus DEL, the C1 controls and the
    // invisible characters. A code point above U+FFFF yields two surrogate units, and each is
    // escaped on its own.
    if (isControlOrInvisible(static_cast<char32_t>(c))) {
        char16_t units[2];
        int32_t n = 0;
        U16_APPEND_UNSAFE(units, n, c);
        for (int32_t i = 0; i < n; ++i)
            appendUnicodeEscape(out, units[i]);
        return;
    }
    // Every other character is written as its UTF-8 bytes, which JSON takes unescaped.
    char bytes[U8_MAX_LENGTH];
    int32_t n = 0;
    U8_APPEND_UNSAFE(reinterpret_cast<uint8_t*>(bytes), n, c);
    out.append(bytes, static_cast<std::size_t>(n));
}

void appendUtf16(std::string& out, std::u16string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        UChar32 c;
        U16_NEXT(text.data(), i, text.size(), c);
        appendCharacter(out, c);
    }
}

constexpr UChar32 replacement = 0xFFFD;

}  // namespace

bool appendJsonString(const CodePage& codePage, std::string_view bytes, std::string& out)
{
    out += '"';
    bool exact = true;
    if (codePage.encoding() == Encoding::Utf8) {
        for (std::size_t pos = 0; pos < bytes.size();) {
            const auto b = static_cast<unsigned char>(bytes[pos]);
            // Printable ASCII other than the quote and the backslash needs no decoding.
            if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') {
                out += static_cast<char>(b);  // most of a name
                ++pos;
                continue;
            }
            int32_t i = static_cast<int32_t>(pos);
            UChar32 c;
            U8_NEXT(reinterpret_cast<const uint8_t*>(bytes.data()), i, static_cast<int32_t>(bytes.size()), c);
            // An invalid or cut-off sequence becomes one U+FFFD for each byte, and the result is
            // no longer exact.
            if (c < 0) {
                exact = false;
                c = replacement;
                i = static_cast<int32_t>(pos + 1);  // one for each byte
            }
            appendCharacter(out, c);
            pos = static_cast<std::size_t>(i);
        }
    } else if (const auto text = codePage.toUtf16Exactly(bytes)) {
        // The whole text converted and maps back to the same bytes, so nothing is lost.
        appendUtf16(out, *text);
    } else {
        // Character by character, so that only what is no text is lost.
        exact = false;
        for (std::size_t pos = 0, length; pos < bytes.size(); pos += length) {
            length = codePage.charLength(bytes, pos);
            // A character that does not convert exactly gives one U+FFFD for each of its bytes,
            // for example two for an invalid double-byte pair.
            if (const auto character = codePage.toUtf16Exactly(bytes.substr(pos, length)))
                appendUtf16(out, *character);
            else
                for (std::size_t i = 0; i < length; ++i)
                    appendCharacter(out, replacement);
        }
    }
    out += '"';
    // False only when U+FFFD was written for undecodable bytes; a valid U+FFFD already in the text
    // leaves it true.
    return exact;
}

// Base64 with '=' padding. For example, "ab" (0x61 0x62) gives v = 0x616200 and so "YWI=".
void appendBase64(std::string_view bytes, std::string& out)
{
    static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8
            | static_cast<unsigned char>(bytes[i + 2]);
        for (int shift = 18; shift >= 0; shift -= 6)
            out += digits[(v >> shift) & 0x3F];
    }
    // One leftover byte gives two digits and "==", and two leftover bytes give three digits and
    // "=".
    const std::size_t rest = bytes.size() - i;
    if (rest == 0)
        return;
    std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2)
        v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += digits[(v >> 18) & 0x3F];
    out += digits[(v >> 12) & 0x3F];
    out += rest == 2 ? digits[(v >> 6) & 0x3F] : '=';
    out += '=';
}

}  // namespace veldrix
