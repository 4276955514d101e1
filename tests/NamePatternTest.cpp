// Find patterns and their templates over names in the code page. GBK samples: D6D0 CEC4
// is 中文, A8A6 is é (GBK has no É), A6C1 and A6A1 are α and Α, 95 5C a character whose
// second byte is "\".
#include "engine/pattern/NamePattern.h"

#include <gtest/gtest.h>

#include <random>

namespace veldrix {
namespace {

using Outcome = NamePattern::Outcome;

// Both code pages are namespace-level constants, so the codePage pointer in each RenameCase stays
// valid for the whole test run.
const CodePage utf8(Encoding::Utf8);
const CodePage gbk(Encoding::Gbk);

// One row of the rename table: find and replace are compiled against *codePage with matchCase,
// then applied to fileName with number as the counter, and the result must equal expected. With
// the defaults a row is UTF-8, ignores case and counts from 0.
struct RenameCase {
    const char* name;
    std::string find;
    std::string replace;
    std::string fileName;
    std::string expected;
    bool matchCase = false;
    // The counter prints as start plus number times increment, with start and increment both 1
    // unless the template says otherwise. So number 7 gives "8_a", and start=10,increment=-2 with
    // number 4 gives 10 - 8 = 2, padded to "002". With number 10 it gives -10, and the sign goes
    // before the zeros as "-010".
    std::int64_t number = 0;
    const CodePage* codePage = &utf8;
};

// Without this, gtest would print the row's raw bytes, which for the GBK and invalid-byte rows
// cannot be read; with it, a failure is labelled by the row's name.
void PrintTo(const RenameCase& c, std::ostream* os) { *os << c.name; }

class Renames : public testing::TestWithParam<RenameCase> {};

// Every row must come out Renamed; a row whose pattern found nothing stops at the ASSERT instead
// of comparing an out that was never written.
TEST_P(Renames, EveryMatchByTheTemplate)
{
    const RenameCase& c = GetParam();
    Result<NamePattern> pattern = NamePattern::compile(*c.codePage, c.find, c.replace, c.matchCase);
    ASSERT_TRUE(pattern) << pattern.error();
    std::string out;
    ASSERT_EQ(pattern->apply(c.fileName, c.number, out), Outcome::Renamed);
    EXPECT_EQ(out, c.expected);
}

INSTANTIATE_TEST_SUITE_P(NamePattern, Renames, testing::Values(
    RenameCase{"Groups", R"((\w+)-(\d+))", "$2_$1", "abc-12.txt", "12_abc.txt"},
    RenameCase{"NamedGroups", R"((?<year>\d{4})-(?<month>\d\d))", "${month}.${year}", "2024-05 x", "05.2024 x"},
    RenameCase{"TwoDigitsTakeTheGroupWhenThereIsOne", "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", "$10$1", "abcdefghij", "ja"},
    RenameCase{"TwoDigitsWithoutSuchGroupAreGroupAndDigit", "(a)", "$10", "a", "a0"},
    RenameCase{"BracedNumberEndsTheGroup", "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", "${1}0", "abcdefghij", "a0"},
    RenameCase{"GroupThatTookNoPartIsEmpty", "(a)|(b)", "[$1$2]", "b", "[b]"},
    RenameCase{"EveryMatchReplaced", R"(\d)", "#", "a1b22", "a#b##"},
    RenameCase{"EmptyMatchesEverywhere", "x*", "-", "ab", "-a-b-"},
    RenameCase{"DollarAndBackslash", "x", R"($$\\$$)", "axb", R"(a$\$b)"},
    RenameCase{"BracesAfterDollarDollarAreText", "x", "$${}", "x", "${}"},
    RenameCase{"IgnoringCaseKeepsTheRestOfTheName", "abc", "z", "XaBcY.TXT", "XzY.TXT"},
    RenameCase{"MatchCaseIsExact", "abc", "z", "ABC abc", "ABC z", true},
    RenameCase{"IgnoringCaseFoldsNonAscii", "é", "e", "CAFÉ", "CAFe"},
    RenameCase{"InlineFlagInAMatchCasePattern", "(?i)abc", "z", "ABC", "z", true},
    RenameCase{"LookAround", R"((?<=v)\d+(?=\.))", "<$0>", "v12.3", "v<12>.3"},
    RenameCase{"UpperUntilEnd", R"((\w+) (\w+))", R"(\U$1\E $2)", "hello world", "HELLO world"},
    RenameCase{"LowerToTheEnd", ".*", R"(\L$0)", "MiXeD", "mixed"},
    RenameCase{"UpperNextNonAscii", ".*", R"(\u$0)", "émile", "Émile"},
    RenameCase{"LowerNext", ".*", R"(\l$0)", "ABC", "aBC"},
    RenameCase{"SharpSUpperCasesToSS", ".*", R"(\U$0)", "straße", "STRASSE"},
    RenameCase{"Greek", ".*", R"(\U$0)", "αβγ", "ΑΒΓ"},
    RenameCase{"UpperNextOutlastsLower", ".*", R"(\u\L$0)", "hELLO", "Hello"},
    RenameCase{"LowerThenUpperNext", ".*", R"(\L\u$0)", "hELLO", "Hello"},
    RenameCase{"UpperNextSkipsEmptyGroup", "(x?)(b)", R"(\u$1$2)", "b", "B"},
    RenameCase{"CaseAppliesToTemplateText", "x", R"(\Uab\Ecd)", "x", "ABcd"},
    RenameCase{"EscapedBytesKeepTheirCase", ".*", R"(\U$0)", "a\xff", "A\xff"},
    RenameCase{"NumberDefault", "^", "${}_", "a", "1_a"},
    RenameCase{"NumberCounts", "^", "${}_", "a", "8_a", false, 7},
    RenameCase{"NumberPadded", "^", "${padding=3}_", "a", "001_a"},
    RenameCase{"NumberKeysInAnyOrderWithSpaces", "^", "${ padding=3 , increment = -2,start=10}", "", "002", false, 4},
    RenameCase{"NegativeNumberSignBeforeZeros", "^", "${start=10,increment=-2,padding=3}", "", "-010", false, 10},
    RenameCase{"NumberInEveryMatchIsTheSame", "x", "${start=5}", "axbx", "a5b5"},
    RenameCase{"HanInGbk", R"(\p{Han}+)", "X", "\xd6\xd0\xce\xc4.txt", "X.txt", false, 0, &gbk},
    RenameCase{"GbkTemplateText", "a", "\xce\xc4", "ab", "\xce\xc4" "b", false, 0, &gbk},
    RenameCase{"GbkGreekUpperCased", ".*", R"(\U$0)", "\xa6\xc1", "\xa6\xa1", false, 0, &gbk},
    RenameCase{"GbkTrailBackslashIsNoBackslash", R"(\\)", "/", "\x95\x5C\\", "\x95\x5C/", false, 0, &gbk},
    RenameCase{"InvalidBytesKept", "b", "c", "a\xff\xfe" "b", "a\xff\xfe" "c"},
    RenameCase{"InvalidByteMatchedByItsEscape", R"(\x{DCFF})", "-", "a\xff\xfe", "a-\xfe"},
    RenameCase{"InvalidByteInThePatternMatchesItself", "\xfe", "-", "a\xff\xfe", "a\xff-"},
    RenameCase{"GbkInvalidBytesKept", "b", "c", "\x80\xff" "b\x81", "\x80\xff" "c\x81", false, 0, &gbk},
    RenameCase{"GbkFourByteSequenceKept", "x", "y", "\x81\x30\x81\x30x", "\x81\x30\x81\x30y", false, 0, &gbk}
));

// Unmatched is the result for a name in either case when no digit is present. out is given a value
// beforehand, but only the Outcome is checked.
TEST(NamePattern, NameWithoutMatchIsUnmatched)
{
    Result<NamePattern> pattern = NamePattern::compile(utf8, R"(\d)", "x", false);
    ASSERT_TRUE(pattern) << pattern.error();
    std::string out = "unchanged";
    EXPECT_EQ(pattern->apply("abc.txt", 0, out), Outcome::Unmatched);
    EXPECT_EQ(pattern->apply("ABC", 0, out), Outcome::Unmatched);
}

// numbers() is true only when the template holds a counter field such as "${}" or "${padding=2}".
// "$1" is a group, and "$${}" is a dollar sign followed by literal braces.
TEST(NamePattern, NumbersOnlyWhenTheTemplateHasOne)
{
    const std::pair<const char*, bool> cases[] = {
        {"${}", true}, {"a${padding=2}", true}, {"$1", false}, {"$${}", false}, {"plain", false},
    };
    for (const auto& [replace, numbers] : cases) {
        Result<NamePattern> pattern = NamePattern::compile(utf8, "(x)", replace, false);
        ASSERT_TRUE(pattern) << pattern.error();
        EXPECT_EQ(pattern->numbers(), numbers) << replace;
    }
}

// Each message says whether the pattern or the template is at fault, and gives a 1-based position
// in characters, not bytes: "é[" reports 2 although é takes two bytes. A bad key is reported where
// that key starts: in "${start=1,step=2}", character 11 is the s of step. A missing value is
// reported where it should be, so "${start=}" gives 9. "${padding}" has no "=", so it is read as a
// group name. "$10" with one group falls back to group 1, but "$23" fails because there is no
// group 2 either.
TEST(NamePattern, MalformedPatternOrTemplateSaysWhichAndWhere)
{
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"a(b", "", "the pattern is malformed at character 3: a ( or ) has no partner"},
        {"é[", "", "the pattern is malformed at character 2: a [ is not closed by ]"},
        {"a**", "", "the pattern is malformed at character 3: this is not valid here"},
        {"", "x", "the pattern is empty"},
        {"(a)", "x$2", "the template is malformed at character 2: there is no group 2"},
        {"(a)", "$23", "the template is malformed at character 1: there is no group 23"},
        {"(a)", "é${nope}", "the template is malformed at character 2: there is no group named nope"},
        {"(a)", "${9}", "the template is malformed at character 1: there is no group 9"},
        {"a", "x\\q", "the template is malformed at character 2: after a \\ comes U, L, E, u, l or another \\"},
        {"a", "x\\", "the template is malformed at character 2: a \\ ends it; write \\\\ for a backslash"},
        {"a", "5$", "the template is malformed at character 2: a $ ends it; write $$ for a dollar sign"},
        {"a", "$x", "the template is malformed at character 1: after a $ comes a group's number, {...} or another $"},
        {"a", "${start=1", "the template is malformed at character 1: a ${ is not closed by }"},
        {"a", "${start=1,step=2}", "the template is malformed at character 11: the number has no key step; "
                                   "the keys are start, increment and padding"},
        {"a", "${start=1,start=2}", "the template is malformed at character 11: start is given twice"},
        {"a", "${start=1,}", "the template is malformed at character 11: a key of the number is missing after the comma"},
        {"a", "${start=}", "the template is malformed at character 9: start needs a whole number from -10^15 to 10^15"},
        {"a", "${padding}", "the template is malformed at character 1: there is no group named padding"},
        {"a", "${padding=-1}", "the template is malformed at character 11: padding needs a number of digits from 0 to 255"},
        {"a", "${padding=256}", "the template is malformed at character 11: padding needs a number of digits from 0 to 255"},
        {"a", "${start=1 2}", "the template is malformed at character 11: the keys of the number are separated by commas"},
        {"a", "${a-b}", "the template is malformed at character 1: ${...} holds a group's number or name, or the keys "
                        "start, increment and padding"},
    };
    for (const auto& [find, replace, message] : cases) {
        Result<NamePattern> pattern = NamePattern::compile(utf8, find, replace, false);
        ASSERT_FALSE(pattern) << find << " " << replace;
        EXPECT_EQ(pattern.error(), message);
    }
}

// The two GBK bytes D6 D0 form a single character, so the unmatched "(" is character 2 even though
// it is byte 3.
TEST(NamePattern, PositionsCountGbkCharacters)
{
    Result<NamePattern> pattern = NamePattern::compile(gbk, "\xd6\xd0(", "", false);
    ASSERT_FALSE(pattern);
    EXPECT_EQ(pattern.error(), "the pattern is malformed at character 2: a ( or ) has no partner");
}

// A hundred a's and no b leave (a+)+b with exponentially many ways to backtrack. apply gives up
// with TooSlow instead of running on, and the same compiled pattern then renames "aab" normally.
TEST(NamePattern, PathologicalPatternIsTooSlowAndTheNextNameStillWorks)
{
    // Each added "a" doubles the ways to fail; no machine tries them all.
    Result<NamePattern> pattern = NamePattern::compile(utf8, "(a+)+b", "x", true);
    ASSERT_TRUE(pattern) << pattern.error();
    std::string out;
    EXPECT_EQ(pattern->apply(std::string(100, 'a'), 0, out), Outcome::TooSlow);
    EXPECT_EQ(pattern->apply("aab", 0, out), Outcome::Renamed);
    EXPECT_EQ(out, "x");
}

// When a case change yields a character the code page cannot encode, the whole name is Unwritable;
// it is not written lossily. The second row shows that a single such character among encodable
// ones is enough.
TEST(NamePattern, CharacterTheCodePageLacksIsUnwritable)
{
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {".*", R"(\U$0)", "\xa8\xa6"},   // é upper-cases to É, which GBK has not
        {".*", R"(\U$0)", "stra\xa8\xa6"},
    };
    for (const auto& [find, replace, name] : cases) {
        Result<NamePattern> pattern = NamePattern::compile(gbk, find, replace, false);
        ASSERT_TRUE(pattern) << pattern.error();
        std::string out;
        EXPECT_EQ(pattern->apply(name, 0, out), Outcome::Unwritable) << name;
    }
    // The same in UTF-8 is written.
    Result<NamePattern> pattern = NamePattern::compile(utf8, ".*", R"(\U$0)", false);
    std::string out;
    ASSERT_EQ(pattern->apply("é", 0, out), Outcome::Renamed);
    EXPECT_EQ(out, "É");
}

// start 1 plus 10,000 times 10^15 is about 10^19, which is past the int64 maximum of about 9.22 ×
// 10^18. The counter therefore makes the name Unwritable instead of wrapping around.
TEST(NamePattern, NumberBeyondSixtyFourBitsIsUnwritable)
{
    Result<NamePattern> pattern = NamePattern::compile(utf8, "^", "${increment=1000000000000000}", false);
    ASSERT_TRUE(pattern) << pattern.error();
    std::string out;
    EXPECT_EQ(pattern->apply("a", 10'000, out), Outcome::Unwritable);
}

// Any bytes at all, matched and left in place, come out as they went in.
TEST(NamePattern, AnyBytesComeBackUnchanged)
{
    // Shift_JIS is looked up by codeset name instead of being built from an Encoding value, so the
    // Result must be checked before it is dereferenced.
    Result<CodePage> shiftJis = CodePage::forCodeset("SHIFT_JIS");
    ASSERT_TRUE(shiftJis) << shiftJis.error();
    // A fixed seed gives the same 20,000 names per code page on every run, so a reported round
    // number can be reproduced.
    std::mt19937 random(20240501);
    for (const CodePage* codePage : {&utf8, &gbk, static_cast<const CodePage*>(&*shiftJis)}) {
        // "^" with an empty template matches at the start and inserts nothing. The output must
        // therefore equal the input byte for byte, and any loss when decoding or re-encoding
        // broken sequences shows up as a difference.
        Result<NamePattern> pattern = NamePattern::compile(*codePage, "^", "", true);
        ASSERT_TRUE(pattern) << pattern.error();
        std::string name, out;
        for (int round = 0; round < 20'000; ++round) {
            // Lengths run from 0 to 23 bytes, so the empty name is covered too.
            name.resize(random() % 24);
            // Mostly high bytes, so that characters, broken ones and stray bytes all occur.
            for (char& byte : name)
                byte = static_cast<char>(random() % 4 == 0 ? random() % 0x80 : 0x80 + random() % 0x80);
            // ASSERT stops at the first bad round for this code page, so one mishandled byte
            // sequence does not produce thousands of failures.
            ASSERT_EQ(pattern->apply(name, 0, out), Outcome::Renamed);
            ASSERT_EQ(out, name) << codePage->converterName() << " round " << round;
        }
    }
}

}  // namespace
}  // namespace veldrix
