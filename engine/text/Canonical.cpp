/*
 * Matches text under canonical equivalence by normalizing to NFC segment by segment, recording
 * where each segment starts in the original and in the NFC text. A match found in the NFC text is
 * mapped back through those starts, so the name's own bytes around it are kept. The UTF-8
 * functions serve byte names. CanonicalText does the same for UTF-16 and reuses its buffers
 * between calls.
 */
#include "engine/text/Canonical.h"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <stdexcept>

namespace veldrix {

namespace {

const icu::Normalizer2& nfc()
{
    // The NFC instance is looked up once, through a static initialized on first use. Missing ICU
    // data throws instead of leaving a null pointer to dereference.
    static const icu::Normalizer2* const instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(status);
        if (U_FAILURE(status))
            throw std::runtime_error("ICU's NFC data is missing");
        return n;
    }();
    return *instance;
}

bool isAscii(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool isNfcUtf8(std::string_view s)
{
    UErrorCode status = U_ZERO_ERROR;
    const bool yes = nfc().isNormalizedUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())), status);
    // A failed check counts as not in NFC, which sends the caller to the NFC comparison.
    return U_SUCCESS(status) && yes;
}

struct Utf8Boundary {
    std::size_t original, nfc;
};

// The text in NFC, segment by segment: a segment starts at each character that nothing
// before it combines with, so each is normalized alone. A byte that is no UTF-8 is a
// segment of its own, kept as it is. `boundaries` gets each segment's start in both, and
// the ends.
void toNfcUtf8(std::string_view text, std::string& out, std::vector<Utf8Boundary>* boundaries)
{
    const icu::Normalizer2& n = nfc();
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto size = static_cast<int32_t>(text.size());
    out.clear();
    icu::StringByteSink<std::string> sink(&out);
    for (int32_t start = 0; start < size;) {
        if (boundaries)
            boundaries->push_back({static_cast<std::size_t>(start), out.size()});
        int32_t end = start;
        UChar32 c;
        U8_NEXT(p, end, size, c);
        // An ill-formed byte is copied alone as its own segment, so each following byte still
        // starts on a boundary.
        if (c < 0) {
            out.push_back(text[static_cast<std::size_t>(start)]);
            start += 1;
            continue;
        }
        // The segment grows over each following character with no boundary before it, one that may
        // combine with what precedes. For example, "e" followed by U+0301 is one segment that NFC
        // turns into "é".
        for (int32_t next = end; next < size;) {
            U8_NEXT(p, next, size, c);
            if (c < 0 || n.hasBoundaryBefore(c))
                break;
            end = next;
        }
        UErrorCode status = U_ZERO_ERROR;
        n.normalizeUTF8(0, icu::StringPiece(text.data() + start, end - start), sink, nullptr, status);
        // If normalizing fails, the segment goes out unchanged, so the recorded boundaries still
        // match out.
        if (U_FAILURE(status))
            out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
        start = end;
    }
    if (boundaries)
        boundaries->push_back({text.size(), out.size()});
}

}  // namespace

bool needsCanonicalMatch(std::string_view name, std::string_view find)
{
    if (find.empty() || isAscii(name))
        return false;
    return !isNfcUtf8(name) || !isNfcUtf8(find);
}

std::optional<std::string> replaceCanonically(std::string_view name, std::string_view find,
                                              std::string_view replacement)
{
    // Thread-local buffers keep their capacity between calls. boundaries is cleared here because
    // toNfcUtf8 only appends to it.
    thread_local std::string nameNfc, findNfc;
    thread_local std::vector<Utf8Boundary> boundaries;
    boundaries.clear();
    toNfcUtf8(name, nameNfc, &boundaries);
    toNfcUtf8(find, findNfc, nullptr);
    // The original offset where a segment starts at this NFC offset, or npos inside one.
    const auto originalAt = [&](std::size_t at) {
        const auto found = std::lower_bound(boundaries.begin(), boundaries.end(), at,
                                            [](const Utf8Boundary& b, std::size_t v) { return b.nfc < v; });
        // Only an offset that is exactly a segment start maps back. lower_bound works because the
        // boundaries ascend in both coordinates.
        return found != boundaries.end() && found->nfc == at ? found->original : std::string_view::npos;
    };

    std::string out;
    std::size_t copied = 0;
    bool matched = false;
    // Example: the name "cafe" plus U+0301 (6 bytes) and the find text "é". The NFC name is "café"
    // (5 bytes), and the match at 3 ends at 5. Both are segment starts, mapping to 3 and 6, so
    // original bytes 3 to 6 are replaced.
    for (std::size_t from = 0, at; !findNfc.empty() && (at = nameNfc.find(findNfc, from)) != std::string::npos;) {
        const std::size_t start = originalAt(at), end = originalAt(at + findNfc.size());
        if (start == std::string_view::npos || end == std::string_view::npos) {
            from = at + 1;  // part of a character and its accents
            continue;
        }
        matched = true;
        out.append(name.substr(copied, start - copied)).append(replacement);
        copied = end;
        // The next search starts after the match, so replaced matches never overlap.
        from = at + findNfc.size();
    }
    // Without any whole-character match there is no result, rather than a copy of the name.
    if (!matched)
        return std::nullopt;
    out.append(name.substr(copied));
    return out;
}

bool isNfc(const icu::UnicodeString& text)
{
    UErrorCode status = U_ZERO_ERROR;
    // spanQuickCheckYes measures the prefix known to be in NFC; the text counts only when that
    // prefix is all of it.
    return nfc().spanQuickCheckYes(text, status) == text.length() && U_SUCCESS(status);
}

icu::UnicodeString toNfc(const icu::UnicodeString& text)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString out = nfc().normalize(text, status);
    // On failure the text comes back as it was given.
    return U_SUCCESS(status) ? out : text;
}

void CanonicalText::build(const icu::UnicodeString& text, icu::UnicodeString& out)
{
    const icu::Normalizer2& n = nfc();
    m_boundaries.clear();
    out.remove();
    const int32_t size = text.length();
    for (int32_t start = 0; start < size;) {
        m_boundaries.push_back({start, out.length()});
        int32_t end = start;
        UChar32 c = text.char32At(end);
        end += U16_LENGTH(c);
        // char32At gives a lone surrogate as itself, with U16_LENGTH 1, so it is stepped over like
        // any character.
        while (end < size && !n.hasBoundaryBefore(c = text.char32At(end)))
            end += U16_LENGTH(c);
        m_segment.setTo(text, start, end - start);
        UErrorCode status = U_ZERO_ERROR;
        n.normalize(m_segment, m_normalized, status);
        out.append(U_SUCCESS(status) ? m_normalized : m_segment);
        start = end;
    }
    m_boundaries.push_back({size, out.length()});
}

int32_t CanonicalText::originalStart(int32_t nfcOffset) const
{
    // The last segment that starts at or before the offset.
    const auto after = std::upper_bound(m_boundaries.begin(), m_boundaries.end(), nfcOffset,
                                        [](int32_t v, const Boundary& b) { return v < b.nfc; });
    // A start inside a combined segment moves back to that segment's start, so the match takes the
    // whole character. An offset before every entry maps to 0.
    return after == m_boundaries.begin() ? 0 : std::prev(after)->original;
}

int32_t CanonicalText::originalEnd(int32_t nfcOffset) const
{
    // The first segment boundary at or after the offset.
    const auto found = std::lower_bound(m_boundaries.begin(), m_boundaries.end(), nfcOffset,
                                        [](const Boundary& b, int32_t v) { return b.nfc < v; });
    // An end inside a segment moves forward to the next segment start. An offset past the last
    // entry maps to the end of the text.
    return found == m_boundaries.end() ? m_boundaries.back().original : found->original;
}

}  // namespace veldrix
