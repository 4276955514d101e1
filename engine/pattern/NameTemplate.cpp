#include "engine/pattern/NameTemplate.h"

#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <optional>
#include <string>

namespace veldrix {

namespace {

// Values outside ±10^15 are refused when the template is read; render still checks number *
// increment and the sum for 64-bit overflow.
constexpr std::int64_t kLargestStep = 1'000'000'000'000'000;  // start and increment, either sign
// The largest padding accepted; render's digit buffer is sized from it.
constexpr int32_t kLargestPadding = 255;                       // no name is longer

bool isDigit(UChar c) { return c >= '0' && c <= '9'; }
bool isAsciiLetter(UChar c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Narrows each UTF-16 unit to a char; callers pass only runs of ASCII letters and digits, for
// group lookups and error messages.
std::string ascii(const UChar* s, int32_t length)
{
    std::string out;
    for (int32_t i = 0; i < length; ++i)
        out += static_cast<char>(s[i]);
    return out;
}

}  // namespace

// Reads a template into its pieces, or says where it goes wrong.
class TemplateReader {
public:
    // The reader keeps the template's buffer pointer and length for the whole read, so the text
    // must outlive the reader and stay unchanged.
    TemplateReader(const icu::UnicodeString& text, const icu::RegexMatcher& matcher)
        : m_text(text), m_units(text.getBuffer()), m_length(text.length()), m_matcher(matcher)
    {
    }

    Result<NameTemplate> read()
    {
        // The loop also stops as soon as an error is recorded. Each handler returns the index
        // after what it consumed, and fail returns the length.
        for (int32_t i = 0; i < m_length && m_error.empty();) {
            const UChar c = m_units[i];
            if (c == '$')
                i = dollar(i);
            else if (c == '\\')
                i = backslash(i);
            else
                literal(i, 1), ++i;
        }
        if (!m_error.empty())
            return Result<NameTemplate>::failure(m_error);
        return std::move(m_template);
    }

private:
    // Returns where reading goes on; an error stops it.
    int32_t fail(int32_t at, const std::string& reason)
    {
        // Only the first error is kept. The position counts code points from 1, not UTF-16 units:
        // an error at unit 3 after one surrogate pair is character 3.
        if (m_error.empty())
            m_error = "the template is malformed at character " + std::to_string(m_text.countChar32(0, at) + 1) + ": "
                + reason;
        // Returning the length makes read's loop end.
        return m_length;
    }

    void literal(int32_t at, int32_t length)
    {
        auto& pieces = m_template.m_pieces;
        // Each literal is appended at the end of m_text, so a Text piece just before it is
        // contiguous and can be lengthened instead of adding a new piece.
        const int32_t begin = m_template.m_text.length();
        m_template.m_text.append(m_units, at, length);
        if (!pieces.empty() && pieces.back().kind == NameTemplate::Kind::Text
            && pieces.back().begin + pieces.back().length == begin)
            pieces.back().length += length;
        else
            pieces.push_back({.kind = NameTemplate::Kind::Text, .begin = begin, .length = length});
    }

    void piece(NameTemplate::Kind kind) { m_template.m_pieces.push_back({.kind = kind}); }

    void group(int32_t number)
    {
        m_template.m_pieces.push_back({.kind = NameTemplate::Kind::Group, .group = number});
    }

    int32_t backslash(int32_t at)
    {
        using Kind = NameTemplate::Kind;
        // A lone trailing backslash is an error rather than literal text.
        if (at + 1 == m_length)
            return fail(at, "a \\ ends it; write \\\\ for a backslash");
        switch (m_units[at + 1]) {
        case 'U': piece(Kind::Upper); break;
        case 'L': piece(Kind::Lower); break;
        case 'E': piece(Kind::EndCase); break;
        case 'u': piece(Kind::UpperNext); break;
        case 'l': piece(Kind::LowerNext); break;
        // Only the second backslash goes into the literal text.
        case '\\': literal(at + 1, 1); break;
        default:
            return fail(at, "after a \\ comes U, L, E, u, l or another \\");
        }
        return at + 2;
    }

    int32_t dollar(int32_t at)
    {
        if (at + 1 == m_length)
            return fail(at, "a $ ends it; write $$ for a dollar sign");
        const UChar next = m_units[at + 1];
        if (next == '$') {
            literal(at + 1, 1);
            return at + 2;
        }
        // Two digits win when that group exists. With 5 groups, "$12" fails the first test (12 >
        // 5) but passes with one = 1, and becomes group 1, with "2" read next as literal text.
        // With no groups the error names 12.
        if (isDigit(next)) {
            const int32_t one = next - '0';
            if (at + 2 < m_length && isDigit(m_units[at + 2])) {
                const int32_t two = one * 10 + (m_units[at + 2] - '0');
                if (two <= groups()) {
                    group(two);
                    return at + 3;
                }
                if (one > groups())
                    return fail(at, "there is no group " + std::to_string(two));
            }
            // $0 is always accepted, since group 0 is the whole match and groups() is never
            // negative.
            if (one > groups())
                return fail(at, "there is no group " + std::to_string(one));
            group(one);
            return at + 2;
        }
        if (next == '{')
            return braces(at);
        return fail(at, "after a $ comes a group's number, {...} or another $");
    }

    // ${...}: a group by number or name, or the number.
    int32_t braces(int32_t at)
    {
        const int32_t begin = at + 2;
        int32_t end = begin;
        // The first } closes the braces; there is no escape for a } inside them.
        while (end < m_length && m_units[end] != '}')
            ++end;
        if (end == m_length)
            return fail(at, "a ${ is not closed by }");
        const UChar* inside = m_units + begin;
        const int32_t length = end - begin;

        // Classifies the contents in one pass: all digits, an identifier starting with an ASCII
        // letter, or key syntax (empty, or holding = or ,). Anything else, such as "${ }", is an
        // error.
        bool digits = length > 0, name = length > 0 && isAsciiLetter(inside[0]), keys = length == 0;
        for (int32_t i = 0; i < length; ++i) {
            digits = digits && isDigit(inside[i]);
            name = name && (isAsciiLetter(inside[i]) || isDigit(inside[i]));
            keys = keys || inside[i] == '=' || inside[i] == ',';
        }
        if (digits) {
            // More than three digits is forced to groups() + 1 so it fails without stoi reading a
            // long string; ${007} is group 7 and ${0001} fails.
            const int32_t number = length <= 3 ? std::stoi(ascii(inside, length)) : groups() + 1;
            if (number > groups())
                return fail(at, "there is no group " + ascii(inside, length));
            group(number);
        } else if (name) {
            UErrorCode status = U_ZERO_ERROR;
            // The name is looked up in the compiled pattern; an unknown name sets a failure
            // status.
            const int32_t number = m_matcher.pattern().groupNumberFromName(icu::UnicodeString(inside, length), status);
            if (U_FAILURE(status))
                return fail(at, "there is no group named " + ascii(inside, length));
            group(number);
        } else if (keys) {
            // The closing } is not part of the keys; braces resumes after it.
            numberKeys(begin, end);
        } else {
            return fail(at, "${...} holds a group's number or name, or the keys start, increment and padding");
        }
        return end + 1;
    }

    // start=N,increment=N,padding=N in any order, each at most once, or nothing.
    void numberKeys(int32_t begin, int32_t end)
    {
        // Starts from Piece's defaults, so ${} pushes this piece unchanged.
        NameTemplate::Piece number{.kind = NameTemplate::Kind::Number};
        // Indexed 0 start, 1 increment, 2 padding, the same as index below.
        bool seen[3] = {};
        const auto skipSpaces = [&](int32_t i) {
            while (i < end && m_units[i] == ' ')
                ++i;
            return i;
        };
        // Each round reads a key, optional spaces, =, a value, then either the end or a comma and
        // another key; a trailing comma fails.
        for (int32_t i = skipSpaces(begin); i < end;) {
            const int32_t keyAt = i;
            while (i < end && isAsciiLetter(m_units[i]))
                ++i;
            const std::string key = ascii(m_units + keyAt, i - keyAt);
            const int index = key == "start" ? 0 : key == "increment" ? 1 : key == "padding" ? 2 : -1;
            if (index < 0) {
                // fail's return value is not needed: the recorded error ends read's loop once
                // braces returns.
                fail(keyAt, key.empty() ? "a key of the number is missing; the keys are start, increment and padding"
                                        : "the number has no key " + key + "; the keys are start, increment and padding");
                return;
            }
            if (seen[index]) {
                fail(keyAt, key + " is given twice");
                return;
            }
            seen[index] = true;
            i = skipSpaces(i);
            // Spaces may sit between the key and = and after it, as in "start = 5".
            if (i == end || m_units[i] != '=') {
                fail(i, key + " needs a value: " + key + "=N");
                return;
            }
            const int32_t valueAt = i = skipSpaces(i + 1);
            // Only start and increment may carry a sign, so a padding of -3 has no digits where
            // reading begins and fails.
            const std::optional<std::int64_t> value = wholeNumber(i, end, index < 2);
            const std::int64_t largest = index < 2 ? kLargestStep : kLargestPadding;
            // A missing value, too many digits or a value beyond the key's limit all fail here,
            // and the message points at where the value began.
            if (!value || *value > largest || *value < -largest) {
                fail(valueAt, index < 2 ? key + " needs a whole number from -10^15 to 10^15"
                                        : "padding needs a number of digits from 0 to 255");
                return;
            }
            if (index == 0)
                number.start = *value;
            else if (index == 1)
                number.increment = *value;
            else
                number.padding = static_cast<int32_t>(*value);
            i = skipSpaces(i);
            if (i == end)
                break;
            if (m_units[i] != ',') {
                fail(i, "the keys of the number are separated by commas");
                return;
            }
            i = skipSpaces(i + 1);
            if (i == end) {
                fail(i, "a key of the number is missing after the comma");
                return;
            }
        }
        // The piece is added only when every key was read without error; m_numbers then tells
        // callers that names must be numbered.
        m_template.m_pieces.push_back(number);
        m_template.m_numbers = true;
    }

    // Reads [+-]digits at i, moving i past them; nothing when there are no digits or too many.
    std::optional<std::int64_t> wholeNumber(int32_t& i, int32_t end, bool signAllowed)
    {
        bool negative = false;
        if (signAllowed && i < end && (m_units[i] == '-' || m_units[i] == '+'))
            negative = m_units[i++] == '-';
        const int32_t digitsAt = i;
        std::int64_t value = 0;
        for (; i < end && isDigit(m_units[i]); ++i) {
            // Stops at an 18th digit, leading zeros included; 17 digits still fit in int64_t, so
            // the caller's range check never sees an overflowed value.
            if (i - digitsAt >= 17)
                return std::nullopt;
            value = value * 10 + (m_units[i] - '0');
        }
        // A sign with no digits after it yields nothing as well.
        if (i == digitsAt)
            return std::nullopt;
        return negative ? -value : value;
    }

    // The pattern's capture groups, not counting group 0.
    int32_t groups() const { return m_matcher.groupCount(); }

    const icu::UnicodeString& m_text;
    const UChar* m_units;
    int32_t m_length;
    const icu::RegexMatcher& m_matcher;
    NameTemplate m_template;
    std::string m_error;
};

Result<NameTemplate> NameTemplate::parse(const icu::UnicodeString& text, const icu::RegexMatcher& matcher)
{
    return TemplateReader(text, matcher).read();
}

namespace {

enum class Case { Keep, Upper, Lower };

// Appends the text in the case asked for, writing the mapping straight into `out`'s room.
void appendInCase(const UChar* text, int32_t length, Case toCase, icu::UnicodeString& out)
{
    if (length == 0)
        return;
    if (toCase == Case::Keep) {
        out.append(text, 0, length);
        return;
    }
    const int32_t at = out.length();
    // A string of length 2 gets a room of 10 units past the current end. When the mapping needs
    // more, ICU reports the needed size and the loop retries with exactly that room.
    int32_t room = length * 3 + 4;  // a character maps to at most three
    for (;;) {
        // getBuffer with a capacity opens the string for direct writing; each path below calls
        // releaseBuffer with the length to keep, which also drops the unused room.
        UChar* units = out.getBuffer(at + room);
        if (!units)
            return;
        UErrorCode status = U_ZERO_ERROR;
        const int32_t written = toCase == Case::Upper ? u_strToUpper(units + at, room, text, length, "", &status)
                                                      : u_strToLower(units + at, room, text, length, "", &status);
        if (status == U_BUFFER_OVERFLOW_ERROR && written > room) {
            // On overflow the string is closed at its old length before the retry, so each attempt
            // starts from the same state.
            out.releaseBuffer(at);
            room = written;
            continue;
        }
        if (U_SUCCESS(status)) {
            out.releaseBuffer(at + written);
        } else {
            // Any other failure appends the text unmapped rather than dropping it.
            out.releaseBuffer(at);
            out.append(text, 0, length);
        }
        return;
    }
}

// Writes value with at least `padding` digits; returns the length.
int32_t formatNumber(std::int64_t value, int32_t padding, UChar* buffer, int32_t size)
{
    UChar* end = buffer + size;
    UChar* at = end;
    // The magnitude is taken in unsigned arithmetic, so INT64_MIN, whose negation does not fit
    // int64_t, is written correctly.
    std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    // Digits are written backward from the end of the buffer. For -7 with padding 3 this gives
    // "7", then zeros to "007", then the sign: "-007", length 4.
    do {
        *--at = static_cast<UChar>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    while (end - at < padding)
        *--at = '0';
    if (value < 0)
        *--at = '-';
    return static_cast<int32_t>(end - at);
}

}  // namespace

bool NameTemplate::render(const icu::RegexMatcher& matcher, const icu::UnicodeString& input, std::int64_t number,
                          icu::UnicodeString& out) const
{
    Case mode = Case::Keep;
    Case next = Case::Keep;
    const auto append = [&](const UChar* text, int32_t length) {
        if (length == 0)
            return;
        if (next != Case::Keep) {
            int32_t first = 0;
            // Advances past one code point, so a surrogate pair is cased as a whole.
            U16_FWD_1(text, first, length);
            appendInCase(text, first, next, out);
            next = Case::Keep;
            text += first;
            length -= first;
        }
        appendInCase(text, length, mode, out);
    };

    for (const Piece& piece : m_pieces) {
        switch (piece.kind) {
        case Kind::Text:
            append(m_text.getBuffer() + piece.begin, piece.length);
            break;
        case Kind::Group: {
            UErrorCode status = U_ZERO_ERROR;
            // A group that took no part gives start -1 and is skipped, which writes it as empty.
            const int32_t start = matcher.start(piece.group, status);
            const int32_t end = matcher.end(piece.group, status);
            if (U_SUCCESS(status) && start >= 0)
                append(input.getBuffer() + start, end - start);
            break;
        }
        case Kind::Number: {
            std::int64_t step, value;
            // Overflow in either the product or the sum makes the whole rendering fail.
            if (__builtin_mul_overflow(number, piece.increment, &step) || __builtin_add_overflow(piece.start, step, &value))
                return false;
            // Padding is at most 255 digits and an int64_t needs at most 19 plus a sign, so 279
            // units always suffice; formatNumber fills from the end.
            UChar digits[kLargestPadding + 24];
            const int32_t length = formatNumber(value, piece.padding, digits, static_cast<int32_t>(std::size(digits)));
            append(digits + std::size(digits) - length, length);
            break;
        }
        case Kind::Upper: mode = Case::Upper; break;
        case Kind::Lower: mode = Case::Lower; break;
        case Kind::EndCase: mode = Case::Keep; break;
        case Kind::UpperNext: next = Case::Upper; break;
        case Kind::LowerNext: next = Case::Lower; break;
        }
    }
    return true;
}

}  // namespace veldrix
