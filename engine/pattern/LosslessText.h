#pragma once

#include "engine/text/CodePage.h"

#include <unicode/unistr.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct UConverter;

namespace veldrix {

// Names in the code page as UTF-16 and back, losing nothing: a byte that is no character
// of the code page becomes the lone surrogate U+DC00 plus the byte, and such a surrogate
// becomes its byte again, so decoding and encoding give back any bytes unchanged.
//
// In GBK only characters of one or two bytes count: the four-byte GB18030 sequences are
// kept as bytes, and a character that needs four bytes cannot be written. Characters of
// two bytes and what characters encode to are remembered, so a name costs a table look-up
// per character once it has been seen. Not for two threads at once.
class LosslessText {
public:
    explicit LosslessText(const CodePage& codePage);
    LosslessText(LosslessText&&) noexcept;
    LosslessText& operator=(LosslessText&&) noexcept;
    ~LosslessText();

    // `text` becomes the bytes' characters; its room is reused.
    void decode(std::string_view bytes, icu::UnicodeString& text);
    // `bytes` becomes the text's encoding; false when a character has none in this code
    // page (then `bytes` holds part of it). Its room is reused.
    bool encode(const icu::UnicodeString& text, std::string& bytes);

private:
    struct ConverterCloser {
        void operator()(UConverter* c) const;
    };

    void decodeMultibyte(std::string_view bytes, icu::UnicodeString& text);
    // Appends the character the bytes spell, or each byte escaped when they spell none.
    void decodeCharacter(std::string_view bytes, UChar* units, int32_t& k);
    bool encodeCharacter(UChar32 c, std::string& bytes);

    CodePage m_codePage;
    std::unique_ptr<UConverter, ConverterCloser> m_converter;  // stops at what it cannot convert
    // Two-byte sequences by their bytes: 0 not seen yet, 1 no character, else code point + 2.
    std::vector<std::uint32_t> m_decoded;
    // Characters of the first plane: 0 not seen yet, kUnwritable, else the length in the
    // top byte and up to three bytes below.
    std::vector<std::uint32_t> m_encoded;
};

}  // namespace veldrix
