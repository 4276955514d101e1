/*
 * Turns names between the code page's bytes and UTF-16, so that any byte sequence comes back
 * unchanged. UTF-8 is decoded and encoded directly with ICU's macros and needs no converter. Other
 * code pages go one character at a time through a converter that stops at anything it cannot map,
 * and a decoded character is kept only if it encodes back to the same bytes. Bytes that spell no
 * character become surrogates from U+DC00 to U+DCFF, which encode turns back into those bytes. Two
 * tables, filled on first use, remember two-byte sequences and first-plane characters, so the
 * converter is asked once per distinct character.
 */
#include "engine/pattern/LosslessText.h"

#include <unicode/ucnv.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <stdexcept>

namespace veldrix {

namespace {

// Cannot collide with a packed entry, whose top byte holds a length of at most 3.
constexpr std::uint32_t kUnwritable = 0xFFFFFFFF;

// Byte 0x8F becomes U+DC8F. Every escape is a low surrogate, which well-formed text never holds on
// its own.
UChar escaped(char byte) { return static_cast<UChar>(0xDC00 + static_cast<unsigned char>(byte)); }

bool isEscape(UChar32 c) { return (c & ~0xFF) == 0xDC00; }

// Bytes 0x81 0x40 give index 0x8140 in the 65536-entry table.
std::size_t twoByteKey(std::string_view bytes)
{
    return static_cast<std::size_t>(static_cast<unsigned char>(bytes[0])) << 8 | static_cast<unsigned char>(bytes[1]);
}

}  // namespace

void LosslessText::ConverterCloser::operator()(UConverter* c) const { ucnv_close(c); }

// A UTF-8 code page leaves m_converter empty. The STOP callbacks make a conversion fail instead of
// substituting a character, and decodeCharacter and encodeCharacter rely on that failure.
LosslessText::LosslessText(const CodePage& codePage) : m_codePage(codePage)
{
    if (codePage.encoding() == Encoding::Utf8)
        return;
    UErrorCode status = U_ZERO_ERROR;
    m_converter.reset(ucnv_open(codePage.converterName(), &status));
    if (U_SUCCESS(status)) {
        ucnv_setToUCallBack(m_converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        ucnv_setFromUCallBack(m_converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    }
    if (U_FAILURE(status))  // the code page was made from this very converter's name
        throw std::runtime_error(std::string("cannot open the code page converter ") + codePage.converterName());
}

LosslessText::LosslessText(LosslessText&&) noexcept = default;
LosslessText& LosslessText::operator=(LosslessText&&) noexcept = default;
LosslessText::~LosslessText() = default;

void LosslessText::decode(std::string_view bytes, icu::UnicodeString& text)
{
    if (m_codePage.encoding() != Encoding::Utf8) {
        decodeMultibyte(bytes, text);
        return;
    }
    const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto n = static_cast<int32_t>(bytes.size());
    // A UTF-8 name never takes more UTF-16 units than it has bytes.
    UChar* units = text.getBuffer(n + 1);
    int32_t k = 0;
    for (int32_t i = 0; i < n;) {
        if (s[i] < 0x80) {
            units[k++] = s[i++];
            continue;
        }
        const int32_t start = i;
        UChar32 c;
        // U8_NEXT gives a negative c for an ill-formed sequence. Stepping back to start + 1 lets
        // the next byte be tried on its own: E2 82 41 gives U+DCE2, U+DC82 and then 'A'.
        U8_NEXT(s, i, n, c);
        if (c < 0) {
            units[k++] = escaped(bytes[static_cast<std::size_t>(start)]);
            i = start + 1;  // each byte of an ill-formed sequence is kept on its own
        } else {
            U16_APPEND_UNSAFE(units, k, c);
        }
    }
    text.releaseBuffer(k);
}

void LosslessText::decodeMultibyte(std::string_view bytes, icu::UnicodeString& text)
{
    // Two units a byte: room for a character set that spells two code points in two bytes.
    UChar* units = text.getBuffer(static_cast<int32_t>(bytes.size()) * 2 + 1);
    int32_t k = 0;
    for (std::size_t pos = 0; pos < bytes.size();) {
        // A byte below 0x80 is taken as that same character without the converter.
        if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
            units[k++] = static_cast<UChar>(bytes[pos++]);
            continue;
        }
        // The code page says how many bytes the character at pos takes.
        const std::size_t length = m_codePage.charLength(bytes, pos);
        decodeCharacter(bytes.substr(pos, length), units, k);
        pos += length;
    }
    text.releaseBuffer(k);
}

void LosslessText::decodeCharacter(std::string_view bytes, UChar* units, int32_t& k)
{
    const auto escape = [&] {
        for (char byte : bytes)
            units[k++] = escaped(byte);
    };
    const bool gbk = m_codePage.encoding() == Encoding::Gbk;
    if (gbk && bytes.size() != 2)
        return escape();  // not a GBK character, though GB18030 may have it
    std::uint32_t* known = nullptr;
    if (bytes.size() == 2) {
        // The table is allocated on the first two-byte character and indexed by twoByteKey.
        if (m_decoded.empty())
            m_decoded.assign(0x10000, 0);
        known = &m_decoded[twoByteKey(bytes)];
        if (*known == 1)
            return escape();
        if (*known > 1) {
            // The stored value less 2 is the code point, so U+4E00 is kept as 0x4E02.
            U16_APPEND_UNSAFE(units, k, static_cast<UChar32>(*known - 2));
            return;
        }
    }

    UChar decoded[8];
    UChar* decodedEnd = decoded;
    const char* source = bytes.data();
    UErrorCode status = U_ZERO_ERROR;
    // Resetting clears any state left by the previous conversion, including one that stopped on an
    // error.
    ucnv_reset(m_converter.get());
    ucnv_toUnicode(m_converter.get(), &decodedEnd, decoded + 8, &source, bytes.data() + bytes.size(), nullptr, true,
                   &status);
    bool exact = U_SUCCESS(status) && decodedEnd > decoded;
    if (exact) {
        // Only a spelling that is written back the same way is this character's.
        char back[32];
        char* backEnd = back;
        const UChar* units16 = decoded;
        ucnv_reset(m_converter.get());
        ucnv_fromUnicode(m_converter.get(), &backEnd, back + sizeof back, &units16, decodedEnd, nullptr, true, &status);
        exact = U_SUCCESS(status) && std::string_view(back, static_cast<std::size_t>(backEnd - back)) == bytes;
    }
    if (!exact) {
        if (known)
            *known = 1;
        return escape();
    }
    const auto count = static_cast<int32_t>(decodedEnd - decoded);
    UChar32 first;
    int32_t at = 0;
    U16_NEXT(decoded, at, count, first);
    // Only a sequence that decodes to exactly one code point is remembered. A sequence that gives
    // two code points is converted again each time.
    if (known && at == count)
        *known = static_cast<std::uint32_t>(first) + 2;
    for (int32_t i = 0; i < count; ++i)
        units[k++] = decoded[i];
}

bool LosslessText::encode(const icu::UnicodeString& text, std::string& bytes)
{
    bytes.clear();
    const bool utf8 = m_codePage.encoding() == Encoding::Utf8;
    const UChar* units = text.getBuffer();
    const int32_t n = text.length();
    for (int32_t i = 0; i < n;) {
        if (units[i] < 0x80) {
            bytes.push_back(static_cast<char>(units[i++]));
            continue;
        }
        UChar32 c;
        U16_NEXT(units, i, n, c);
        // Only U+DC00 to U+DCFF are turned back into bytes, so U+DC41 gives 0x41. Any other lone
        // surrogate, such as U+D800, makes the text unwritable.
        if (U_IS_SURROGATE(c)) {
            if (!isEscape(c))
                return false;
            bytes.push_back(static_cast<char>(c & 0xFF));
        } else if (utf8) {
            char utf8Bytes[U8_MAX_LENGTH];
            int32_t length = 0;
            U8_APPEND_UNSAFE(reinterpret_cast<std::uint8_t*>(utf8Bytes), length, c);
            bytes.append(utf8Bytes, static_cast<std::size_t>(length));
        } else if (!encodeCharacter(c, bytes)) {
            return false;
        }
    }
    return true;
}

bool LosslessText::encodeCharacter(UChar32 c, std::string& bytes)
{
    std::uint32_t* known = nullptr;
    // Characters beyond the first plane are not remembered and go through the converter every
    // time.
    if (c < 0x10000) {
        if (m_encoded.empty())
            m_encoded.assign(0x10000, 0);
        known = &m_encoded[static_cast<std::size_t>(c)];
        if (*known == kUnwritable)
            return false;
        if (*known != 0) {
            // A packed 0x0200B0A1 has length 2 and gives the bytes B0 and then A1.
            const std::uint32_t length = *known >> 24;
            for (std::uint32_t i = length; i-- > 0;)
                bytes.push_back(static_cast<char>(*known >> (8 * i) & 0xFF));
            return true;
        }
    }

    UChar units[2];
    int32_t count = 0;
    U16_APPEND_UNSAFE(units, count, c);
    char encoded[32];
    char* encodedEnd = encoded;
    const UChar* source = units;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_reset(m_converter.get());
    ucnv_fromUnicode(m_converter.get(), &encodedEnd, encoded + sizeof encoded, &source, units + count, nullptr, true,
                     &status);
    const auto length = static_cast<std::size_t>(encodedEnd - encoded);
    // GB18030 writes every character, but what it writes in four bytes is no GBK.
    const bool writable = U_SUCCESS(status) && length > 0
        && (m_codePage.encoding() != Encoding::Gbk || length <= 2);
    // An encoding of four bytes does not fit below the length byte, so it is converted again each
    // time. An unwritable character is remembered whatever its length.
    if (known && (!writable || length <= 3)) {
        std::uint32_t packed = static_cast<std::uint32_t>(length) << 24;
        for (std::size_t i = 0; i < length; ++i)
            packed |= static_cast<std::uint32_t>(static_cast<unsigned char>(encoded[i])) << (8 * (length - 1 - i));
        *known = writable ? packed : kUnwritable;
    }
    if (writable)
        bytes.append(encoded, length);
    return writable;
}

}  // namespace veldrix
