#pragma once

#include "engine/base/Result.h"
#include "engine/text/CodePage.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace veldrix {

// A find pattern and its replacement template, compiled once for a run.
//
// The pattern is an ICU regular expression. A name is matched as characters of the code
// page: a GBK name as GBK characters, a UTF-8 name as UTF-8. A byte that is no character
// of the code page stands for a code point of its own, U+DC00 plus the byte (U+DC80 to
// U+DCFF, and in GBK the second byte of an unassigned pair may be lower), so a name with
// such bytes is matched and written back byte for byte; a pattern matches the byte 0xD6
// with \x{DCD6}. The pattern and the template are text in the code page too. In GBK the
// four-byte GB18030 sequences are such bytes, and no character is written in four bytes.
//
// In UTF-8 the pattern and the names are matched in NFC, so canonically equivalent text
// matches; the name keeps its own text around the matches.
//
// Without matchCase matching ignores case (Unicode case folding); the rest of the name
// keeps its case. Every non-overlapping match is replaced by the template:
//   $0 to $99         a group's text: of two digits, the longest that names a group
//                     ($10 is group 10 if there is one, else group 1 and "0")
//   ${N}, ${name}     a group by number or name; $$ is a dollar sign, \\ a backslash
//   \U \L             upper- or lower-case what follows, up to \E or the template's end
//   \u \l             upper- or lower-case the next character only
//   ${} ${start=N,increment=N,padding=N}   the file's number (any of the three, in any
//                        order; start 1, increment 1, padding 0 unless given)
// A group that took no part is empty; anything else after $ or \ is an error. The full
// rules are with NameTemplate. A template without "\" or "$" is copied as it stands.
class NamePattern {
public:
    // A malformed pattern or template fails with a message that says which and at what
    // character (counted from 1), for instance "the pattern is malformed at character 3:
    // a ( or ) has no partner". An empty pattern fails too: it would match between every
    // two characters.
    static Result<NamePattern> compile(const CodePage& codePage, std::string_view find, std::string_view replace,
                                       bool matchCase);

    NamePattern(NamePattern&&) noexcept;
    NamePattern& operator=(NamePattern&&) noexcept;
    ~NamePattern();

    enum class Outcome {
        Unmatched,   // the pattern does not occur in the name: it is left alone
        Renamed,     // `out` holds the new name (it may equal the old one)
        TooSlow,     // matching took longer (or backtracked deeper) than a name may: an
                     // error for the name
        Unwritable,  // the new name has a character the code page cannot hold, or a
                     // number beyond 64 bits
    };
    // The new name for `name`. `number` counts the names matched before this one in its
    // numbering, from 0: the template's numbers are start + number * increment. Reuses
    // its own buffers and `out`'s room: no allocation once they are large enough. Not for
    // two threads at once.
    Outcome apply(std::string_view name, std::int64_t number, std::string& out);

    // Whether the template holds a number: then names are numbered in walk order.
    bool numbers() const;

private:
    struct Compiled;
    explicit NamePattern(std::unique_ptr<Compiled> compiled);
    std::unique_ptr<Compiled> m_compiled;
};

}  // namespace veldrix
