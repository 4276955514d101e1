#pragma once

#include <unicode/unistr.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veldrix {

// Canonically equivalent UTF-8 text is matched as equal: "é" typed composed finds it stored
// as "e" and a combining accent, and the other way round. Both sides are compared in NFC,
// and a match is mapped back to the name's own bytes.

// Whether finding `find` in the UTF-8 name needs the comparison in NFC. Not for an ASCII
// name, nor when the name and the find text are both in NFC already: a plain search finds
// the same there, at no cost.
bool needsCanonicalMatch(std::string_view name, std::string_view find);

// Every match of the find text in the name, compared in NFC, replaced by the replacement as
// it is; the rest of the name keeps its bytes. A match must take whole characters with
// their accents. Nothing when there is none. An empty find text is not for this.
std::optional<std::string> replaceCanonically(std::string_view name, std::string_view find,
                                              std::string_view replacement);

// Whether UTF-16 text is in NFC (lone surrogates count as in NFC).
bool isNfc(const icu::UnicodeString& text);
// The text in NFC.
icu::UnicodeString toNfc(const icu::UnicodeString& text);

// UTF-16 text in NFC, with where each piece of it came from: for matching a pattern in NFC
// and copying the name's own text around the matches.
class CanonicalText {
public:
    // `nfc` becomes the text in NFC.
    void build(const icu::UnicodeString& text, icu::UnicodeString& nfc);
    // Where in the text a match that starts or ends at this offset of the NFC text starts
    // or ends; one inside a combined character takes it whole.
    int32_t originalStart(int32_t nfcOffset) const;
    int32_t originalEnd(int32_t nfcOffset) const;

private:
    struct Boundary {
        int32_t original, nfc;
    };
    std::vector<Boundary> m_boundaries;  // ascending, the ends of the text included
    icu::UnicodeString m_segment, m_normalized;
};

}  // namespace veldrix
