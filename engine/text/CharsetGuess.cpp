/*
 * Guesses the character set of a batch of names. The names are joined one per line for ICU's
 * detector, and every match except the unfit multi-byte or non-ASCII sets is kept. IBM437 is added
 * at the best single-byte confidence, at least 10. Each candidate that decodes every name strictly
 * scores its confidence times 0.25 plus its word-likeness. The highest score wins.
 */
#include "engine/text/CharsetGuess.h"

#include "engine/text/NameCharset.h"

#include <unicode/ucnv.h>
#include <unicode/ucsdet.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <memory>

namespace veldrix {

namespace {

struct DetectorCloser {
    void operator()(UCharsetDetector* d) const { ucsdet_close(d); }
};

// Sets whose bytes are not ASCII's, or whose units are wider than a byte: no name is
// written in them.
bool unfitForNames(std::string_view charset)
{
    // A prefix also takes in the endian forms the detector may name, such as UTF-16LE.
    for (std::string_view prefix : {"UTF-16", "UTF-32", "IBM420", "IBM424"})
        if (charset.starts_with(prefix))
            return true;
    return false;
}

// Scripts that mix in one word: Han with kana and Hangul as Japanese and Korean write.
int family(UChar32 c)
{
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(c, &status);
    // Han, the kanas, Hangul and Bopomofo all answer USCRIPT_HAN, so a name mixing kanji and kana
    // counts as one family.
    switch (script) {
    case USCRIPT_HAN:
    case USCRIPT_HIRAGANA:
    case USCRIPT_KATAKANA:
    case USCRIPT_HANGUL:
    case USCRIPT_BOPOMOFO:
        return USCRIPT_HAN;
    default:
        return script;
    }
}

// Combining marks count as letters, so an accent does not split a word.
bool isLetter(UChar32 c) { return u_isalpha(c) || u_charType(c) == U_NON_SPACING_MARK; }

// From 0 to 1: how many characters beyond ASCII are letters that sit beside letters of
// their own script family (or beside no letter at all).
double wordLikeness(const std::vector<std::u16string>& decoded)
{
    std::size_t beyondAscii = 0, good = 0;
    for (const std::u16string& text : decoded) {
        std::vector<UChar32> chars;
        // The text is turned into code points first, so each one can look at both of its
        // neighbours.
        for (std::size_t i = 0; i < text.size();) {
            UChar32 c;
            U16_NEXT(text.data(), i, text.size(), c);
            chars.push_back(c);
        }
        for (std::size_t i = 0; i < chars.size(); ++i) {
            if (chars[i] < 0x80)
                continue;
            ++beyondAscii;
            // A character beyond ASCII that is no letter counts in the total but never as good, so
            // symbols and controls lower the share.
            if (!isLetter(chars[i]))
                continue;
            const int own = family(chars[i]);
            const auto fits = [&](std::size_t j) {
                return !isLetter(chars[j]) || u_charType(chars[j]) == U_NON_SPACING_MARK || family(chars[j]) == own
                    || family(chars[j]) == USCRIPT_COMMON || family(chars[j]) == USCRIPT_INHERITED;
            };
            // A missing neighbour at either end counts as fitting. Example: in a name of three
            // Cyrillic letters each one is good, but a Cyrillic letter between two Greek ones is
            // not.
            if ((i == 0 || fits(i - 1)) && (i + 1 == chars.size() || fits(i + 1)))
                ++good;
        }
    }
    // Names that are all ASCII give 0, so only the 0.25 floor of the score remains.
    return beyondAscii == 0 ? 0 : static_cast<double>(good) / static_cast<double>(beyondAscii);
}

bool decodesAll(std::string_view charset, const std::vector<std::string_view>& names,
                std::vector<std::u16string>& decoded)
{
    const auto converter = stoppingConverter(charset);
    if (!converter)
        return false;
    decoded.assign(names.size(), {});
    // One name that does not decode strictly rules the set out.
    for (std::size_t i = 0; i < names.size(); ++i)
        if (!decodeStrictly(converter.get(), names[i], decoded[i]))
            return false;
    return true;
}

bool isSingleByte(std::string_view charset)
{
    const auto converter = stoppingConverter(charset);
    // An unknown set, for which no converter opens, is not counted as single-byte.
    return converter && ucnv_getMaxCharSize(converter.get()) == 1;
}

}  // namespace

CharsetGuess guessCharset(const std::vector<std::string_view>& names)
{
    CharsetGuess guess;
    // With no names the charset stays empty.
    if (names.empty())
        return guess;
    std::string all;
    for (std::string_view name : names)
        all.append(name).push_back('\n');

    struct Candidate {
        std::string charset;
        int confidence;
    };
    std::vector<Candidate> candidates;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCharsetDetector, DetectorCloser> detector(ucsdet_open(&status));
    ucsdet_setText(detector.get(), all.data(), static_cast<int32_t>(all.size()), &status);
    int32_t found = 0;
    const UCharsetMatch** matches = ucsdet_detectAll(detector.get(), &found, &status);
    int bestSingleByte = 0;
    // After a failed name or confidence query the status stays failed, so the loop ends there,
    // keeping the matches taken so far.
    for (int32_t i = 0; U_SUCCESS(status) && i < found; ++i) {
        const char* name = ucsdet_getName(matches[i], &status);
        const int confidence = ucsdet_getConfidence(matches[i], &status);
        if (U_FAILURE(status) || unfitForNames(name))
            continue;
        candidates.push_back({name, confidence});
        if (isSingleByte(name))
            bestSingleByte = std::max(bestSingleByte, confidence);
    }
    // The detector knows no DOS code page; it stands where the best single-byte set does.
    candidates.push_back({"IBM437", std::max(bestSingleByte, 10)});

    double bestScore = -1;
    std::vector<std::u16string> decoded;
    for (const Candidate& candidate : candidates) {
        if (!decodesAll(candidate.charset, names, decoded))
            continue;
        // Example: confidence 40 with every character beyond ASCII word-like scores 40 × 1.25 =
        // 50. That beats confidence 60 with none word-like, which scores 60 × 0.25 = 15.
        const double score = candidate.confidence * (0.25 + wordLikeness(decoded));
        // The test is strictly greater, so an equal score keeps the earlier candidate, and IBM437
        // is tried last.
        if (score > bestScore) {
            bestScore = score;
            guess.charset = candidate.charset;
            guess.decoded = decoded;
        }
    }
    return guess;
}

}  // namespace veldrix
