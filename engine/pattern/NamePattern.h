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
// U+DCFF), so a name with such bytes is matched and written back byte for byte; a pattern
// matches the byte 0xD6 with \x{DCD6}.
//
// Without matchCase matching ignores case (Unicode case folding); the rest of the name
// keeps its case. Every non-overlapping match is replaced by the template:
//   $0 to $99, ${name}   a group's text; $$ is a dollar sign
//   \U \L                upper- or lower-case what follows, up to \E or the template's end
//   \u \l                upper- or lower-case the next letter only
//   ${} ${start=N,increment=N,padding=N}   the file's number (any of the three, in any
//                        order; start 1, increment 1, padding 0 unless given)
// A template without "\" or "$" is copied as it stands.
class NamePattern {
public:
    // A malformed pattern or template fails with a message that says which and at what
    // character (counted from 1), for instance "the pattern is malformed at character 4:
    // a ( is not closed".
    static Result<NamePattern> compile(const CodePage& codePage, std::string_view find, std::string_view replace,
                                       bool matchCase);

    NamePattern(NamePattern&&) noexcept;
    NamePattern& operator=(NamePattern&&) noexcept;
    ~NamePattern();

    enum class Outcome {
        Unmatched,   // the pattern does not occur in the name: it is left alone
        Renamed,     // `out` holds the new name (it may equal the old one)
        TooSlow,     // matching took longer than a name may take: an error for the name
        Unwritable,  // the new name has a character the code page cannot hold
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
