#pragma once

#include "engine/base/Result.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <vector>

namespace veldrix {

// A replacement template, read once and written out for every match.
//
//   $$                a dollar sign
//   $N, $NN           a group: of one or two digits, the longest that names a group of
//                     the pattern ($12 is group 12 when there is one, else group 1 and "2")
//   ${N}, ${name}     a group by number or by name, so ${1}2 is group 1 and "2"
//   ${}, ${start=N,increment=N,padding=N}
//                     the number: any of the three keys once each, in any order, with
//                     spaces around them allowed; start and increment whole numbers from
//                     -10^15 to 10^15 (default 1), padding the digits to fill with zeros
//                     from 0 to 255 (default 0); a minus sign goes before the zeros
//   \U \L             upper- or lower-case what follows, up to \E or the end
//   \u \l             upper- or lower-case the next character only; it wins over \U or \L
//                     and outlasts a \U, \L or \E that comes before that character
//   \\                a backslash
// A group that took no part in the match is empty. Case changes are Unicode's full
// mappings (ß upper-cases to SS) and leave everything that is no letter alone, escaped
// bytes too. Anything else after $ or \, a group the pattern lacks and an unknown key
// are errors.
class NameTemplate {
public:
    // `text` is the template decoded like the names; the matcher's pattern has the groups.
    // A failure says what is wrong and at which character, counted from 1.
    static Result<NameTemplate> parse(const icu::UnicodeString& text, const icu::RegexMatcher& matcher);

    bool numbers() const { return m_numbers; }

    // Appends to `out` what replaces the matcher's current match in `input`. False when
    // the number is beyond what 64 bits hold.
    bool render(const icu::RegexMatcher& matcher, const icu::UnicodeString& input, std::int64_t number,
                icu::UnicodeString& out) const;

private:
    enum class Kind { Text, Group, Number, Upper, Lower, EndCase, UpperNext, LowerNext };
    struct Piece {
        Kind kind = Kind::Text;
        int32_t begin = 0;   // Text: where in m_text
        int32_t length = 0;  // Text
        int32_t group = 0;   // Group
        std::int64_t start = 1, increment = 1;
        int32_t padding = 0;
    };

    icu::UnicodeString m_text;  // the literal text of every Text piece
    std::vector<Piece> m_pieces;
    bool m_numbers = false;

    friend class TemplateReader;
};

}  // namespace veldrix
