/*
 * Tests the helpers that choose and build new names. jobExtension cuts the file-type pattern at
 * its last dot. newNameFor uses that extension to select a file, then replaces the find text in
 * its name, returning nullopt for names it does not select. isSafeName decides whether a name can
 * stand inside a folder. The cases cover case folding, empty and dotless types, and GBK characters
 * whose second byte looks like ASCII.
 */
#include "engine/walk/NewName.h"
#include "engine/walk/RenameJob.h"

#include <gtest/gtest.h>

namespace veldrix {
namespace {

const CodePage utf8(Encoding::Utf8);
const CodePage gbk(Encoding::Gbk);

// The pattern is cut at its last dot, so "*.tar.gz" gives ".gz". A pattern with no dot comes back
// whole, so "txt", "*" and "" keep their spelling.
TEST(JobExtension, IsThePatternFromItsLastDot)
{
    const std::pair<const char*, const char*> cases[] = {
        {"*.txt", ".txt"}, {"*.*", ".*"}, {"*.tar.gz", ".gz"}, {"abc*.doc", ".doc"},
        {"txt", "txt"}, {"", ""}, {".*", ".*"}, {"*", "*"},
    };
    for (const auto& [type, ext] : cases)
        EXPECT_EQ(jobExtension(utf8, type), ext) << type;
}

struct NewNameCase {
    const char* name;
    std::string fileType;
    std::string find;  // as the dialog hands it on: lower-cased unless case is matched
    std::string replace;
    // 0 folds case: the name is matched lower-cased and comes out lower-cased apart from the
    // inserted replacement, as "ABc.TXT" becomes "Xc.txt".
    int matchCase;
    std::string fileName;
    // nullopt means the file is not selected, either because of its extension or because the find
    // text is missing.
    std::optional<std::string> expected;
    const CodePage* codePage = &utf8;
};

void PrintTo(const NewNameCase& c, std::ostream* os) { *os << c.name; }

class NewNameFor : public testing::TestWithParam<NewNameCase> {};

// The extension comes from jobExtension applied to the same fileType, so each row tests both
// helpers together.
TEST_P(NewNameFor, SelectsAndRenames)
{
    const NewNameCase& c = GetParam();
    RenameJob job;
    job.fileType = c.fileType;
    job.find = c.find;
    job.replace = c.replace;
    job.matchCase = c.matchCase;
    EXPECT_EQ(newNameFor(*c.codePage, job, jobExtension(*c.codePage, c.fileType), c.fileName), c.expected);
}

// The extension is compared ignoring case even when case is matched. Inserted text is not searched
// again, so "banana" becomes "baanaanaa". An empty find selects every file of the type and only
// lower-cases its name. In GBK, a second byte equal to "A" or "\\" belongs to its character: it is
// neither folded nor matched.
INSTANTIATE_TEST_SUITE_P(NewName, NewNameFor, testing::Values(
    NewNameCase{"WholeNameLowerCasedReplacementKeepsCase", "*.*", "ab", "X", 0, "ABc.TXT", "Xc.txt"},
    NewNameCase{"NameWithoutFindTextIsNotSelected", "*.*", "ab", "X", 0, "Other.TXT", std::nullopt},
    NewNameCase{"MatchCaseSkipsOtherCase", "*.*", "ab", "X", 1, "ABc.txt", std::nullopt},
    NewNameCase{"MatchCaseKeepsTheRestOfTheName", "*.*", "ab", "x", 1, "Xab.TXT", "Xx.TXT"},
    NewNameCase{"InsertedTextIsNotSearchedAgain", "*.txt", "a", "aa", 0, "banana.txt", "baanaanaa.txt"},
    NewNameCase{"ExtensionComparedIgnoringCase", "*.txt", "a", "b", 1, "a.TXT", "b.TXT"},
    NewNameCase{"OnlyTheLastExtensionCounts", "*.txt", "a", "b", 0, "a.txt.bak", std::nullopt},
    NewNameCase{"DotlessNameComparedWhole", "*.txt", "t", "x", 0, "txt", std::nullopt},
    NewNameCase{"DotlessTypeMatchesDotlessName", "txt", "t", "x", 0, "txt", "xxx"},
    NewNameCase{"StarWithoutDotMatchesNothingUsual", "*", "a", "b", 0, "a.txt", std::nullopt},
    NewNameCase{"EmptyTypeTakesEveryFile", "", "a", "b", 0, "a", "b"},
    NewNameCase{"BareDotStarTakesEveryFile", ".*", "a", "b", 0, "a.bin", "b.bin"},
    NewNameCase{"EmptyFindGivesOwnNameLowerCased", "*.*", "", "x", 0, "AbC.Txt", "abc.txt"},
    NewNameCase{"SpaceIsFoundAndReplaced", "*.*", " ", "_", 0, "a b.txt", "a_b.txt"},
    NewNameCase{"GbkTrailLetterIsNeitherFoldedNorMatched", "*.*", "a", "b", 0, "\x81\x41" "A.txt",
                "\x81\x41" "b.txt", &gbk},
    NewNameCase{"GbkTrailBackslashStaysInTheName", "*.*", "\\", "_", 0, "\x95\x5C.txt", std::nullopt, &gbk}),
    [](const auto& info) { return std::string(info.param.name); });

// Refused are the empty name, "." and "..", any "/", an embedded NUL and more than 255 bytes. A
// backslash is an ordinary byte here and is allowed, as are "..." and a leading dot.
TEST(IsSafeName, RefusesNamesThatLeaveTheFolderOrAreNoName)
{
    for (const std::string& bad : {std::string(""), std::string("."), std::string(".."), std::string("a/b"),
                                  std::string("../x"), std::string("a\0b", 3), std::string(256, 'x')})
        EXPECT_FALSE(isSafeName(bad)) << bad;
    for (const std::string& good : {std::string("..."), std::string(".hidden"), std::string(255, 'x'),
                                   std::string("a\\b")})
        EXPECT_TRUE(isSafeName(good)) << good;
}

}  // namespace
}  // namespace veldrix
