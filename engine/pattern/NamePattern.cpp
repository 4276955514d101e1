#include "engine/pattern/NamePattern.h"

#include "engine/pattern/LosslessText.h"
#include "engine/pattern/NameTemplate.h"
#include "engine/text/Canonical.h"

#include <unicode/regex.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <optional>
#include <string>

namespace veldrix {

namespace {

// In ICU's own steps, which it calls about a millisecond; measured, 1000 of them pass in
// about a fifth of a second on a current machine. A name may take about a second.
constexpr int32_t kTimeLimit = 5000;

// ICU's reasons in words a user follows; the rare rest by ICU's name.
std::string reasonFor(UErrorCode status)
{
    switch (status) {
    case U_REGEX_MISMATCHED_PAREN: return "a ( or ) has no partner";
    case U_REGEX_MISSING_CLOSE_BRACKET: return "a [ is not closed by ]";
    case U_REGEX_RULE_SYNTAX: return "this is not valid here";
    case U_REGEX_BAD_ESCAPE_SEQUENCE: return "an unknown escape after \\";
    case U_REGEX_PROPERTY_SYNTAX: return "an unknown property in \\p{...}";
    case U_REGEX_BAD_INTERVAL: return "a malformed count in {...}";
    case U_REGEX_MAX_LT_MIN: return "the largest count in {...} is below the smallest";
    case U_REGEX_INVALID_RANGE: return "a range in [...] runs backwards";
    case U_REGEX_INVALID_BACK_REF: return "a back reference to a group that does not exist";
    case U_REGEX_LOOK_BEHIND_LIMIT: return "a look-behind must have a bounded length";
    case U_REGEX_INVALID_CAPTURE_GROUP_NAME: return "a group name is malformed or used twice";
    case U_REGEX_INVALID_FLAG: return "an unknown flag in (?...)";
    case U_REGEX_NUMBER_TOO_BIG: return "a number is too large";
    case U_REGEX_OCTAL_TOO_BIG: return "an octal escape above \\0377";
    case U_REGEX_SET_CONTAINS_STRING: return "a set in [...] holds a string of several characters";
    default: break;
    }
    return std::string("ICU reports ") + u_errorName(status);
}

// ICU counts the characters of a line from 1; the pattern's character is counted from its start.
int32_t characterAt(const icu::UnicodeString& text, const UParseError& error)
{
    int32_t line = 1, character = 0;
    const UChar* units = text.getBuffer();
    const int32_t length = text.length();
    for (int32_t i = 0; i < length && line < error.line;) {
        UChar32 c;
        U16_NEXT(units, i, length, c);
        ++character;
        if (c == '\r' || c == 0x85 || c == 0x2028 || (c == '\n' && (i < 2 || units[i - 2] != '\r')))
            ++line;
    }
    return character + std::max(error.offset, 1);
}

}  // namespace

struct NamePattern::Compiled {
    explicit Compiled(const CodePage& codePage) : text(codePage), canonical(codePage.encoding() == Encoding::Utf8) {}

    LosslessText text;
    bool canonical;  // UTF-8: names are matched in NFC
    CanonicalText mapped;
    icu::UnicodeString original;  // a name not in NFC, as it is
    std::unique_ptr<icu::RegexPattern> pattern;
    std::unique_ptr<icu::RegexMatcher> matcher;
    std::optional<NameTemplate> replacement;
    icu::UnicodeString input, output;  // reused from name to name
};

Result<NamePattern> NamePattern::compile(const CodePage& codePage, std::string_view find, std::string_view replace,
                                         bool matchCase)
{
    if (find.empty())
        return Result<NamePattern>::failure("the pattern is empty");
    auto compiled = std::make_unique<Compiled>(codePage);

    icu::UnicodeString text;
    compiled->text.decode(find, text);
    if (compiled->canonical && !isNfc(text))
        text = toNfc(text);
    UParseError error{};
    UErrorCode status = U_ZERO_ERROR;
    compiled->pattern.reset(icu::RegexPattern::compile(text, matchCase ? 0 : UREGEX_CASE_INSENSITIVE, error, status));
    if (U_FAILURE(status))
        return Result<NamePattern>::failure("the pattern is malformed at character "
                                            + std::to_string(characterAt(text, error)) + ": " + reasonFor(status));

    compiled->matcher.reset(compiled->pattern->matcher(status));
    if (U_SUCCESS(status))
        compiled->matcher->setTimeLimit(kTimeLimit, status);
    if (U_FAILURE(status))
        return Result<NamePattern>::failure(std::string("the pattern cannot be used: ICU reports ")
                                            + u_errorName(status));

    compiled->text.decode(replace, text);
    Result<NameTemplate> replacement = NameTemplate::parse(text, *compiled->matcher);
    if (!replacement)
        return Result<NamePattern>::failure(replacement.error());
    compiled->replacement = std::move(*replacement);
    return NamePattern(std::move(compiled));
}

NamePattern::NamePattern(std::unique_ptr<Compiled> compiled) : m_compiled(std::move(compiled)) {}
NamePattern::NamePattern(NamePattern&&) noexcept = default;
NamePattern& NamePattern::operator=(NamePattern&&) noexcept = default;
NamePattern::~NamePattern() = default;

bool NamePattern::numbers() const { return m_compiled->replacement->numbers(); }

NamePattern::Outcome NamePattern::apply(std::string_view name, std::int64_t number, std::string& out)
{
    Compiled& c = *m_compiled;
    c.text.decode(name, c.input);
    // A name not in NFC is matched in NFC; the text around the matches is its own.
    const bool mapped = c.canonical && !isNfc(c.input);
    if (mapped) {
        c.original = c.input;
        c.mapped.build(c.original, c.input);
    }
    const icu::UnicodeString& own = mapped ? c.original : c.input;
    c.matcher->reset(c.input);
    c.output.remove();
    UErrorCode status = U_ZERO_ERROR;
    bool matched = false;
    int32_t copied = 0;
    while (c.matcher->find(status)) {
        matched = true;
        int32_t start = c.matcher->start(status);
        if (mapped)
            start = std::max(copied, c.mapped.originalStart(start));
        c.output.append(own, copied, start - copied);
        if (!c.replacement->render(*c.matcher, c.input, number, c.output))
            return Outcome::Unwritable;
        copied = c.matcher->end(status);
        if (mapped)
            copied = std::max(start, c.mapped.originalEnd(copied));
    }
    // The time limit, or the stack limit of a pattern that backtracks too deep.
    if (U_FAILURE(status))
        return Outcome::TooSlow;
    if (!matched)
        return Outcome::Unmatched;
    c.output.append(own, copied, own.length() - copied);
    return c.text.encode(c.output, out) ? Outcome::Renamed : Outcome::Unwritable;
}

}  // namespace veldrix
