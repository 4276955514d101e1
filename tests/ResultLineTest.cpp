/*
 * Checks the result lines that formatErrorLine and formatSuccessLine write into a caller's string
 * for a code page. It checks the exact bytes for UTF-8 and GBK, and how long paths are cut down to
 * parent folder and name. A success line is the page's prefix, the old path, the page's arrow and
 * the new path. So the Shortening cases compare against successPrefix() plus their expected rest.
 */
#include "engine/text/ResultLine.h"

#include <gtest/gtest.h>

namespace veldrix {
namespace {

const CodePage utf8(Encoding::Utf8);
const CodePage gbk(Encoding::Gbk);

// Returns a fresh success line, so each expectation compares the whole output.
std::string success(const CodePage& cp, std::string_view from, std::string_view to)
{
    std::string line;
    formatSuccessLine(cp, line, from, to);
    return line;
}

TEST(ResultLine, LiteralsAreExactInEachCodePage)
{
    std::string line;
    formatErrorLine(gbk, line, "/d/b.txt");
    EXPECT_EQ(line, "\xB4\xED\xCE\xF3:/d/b.txt");
    // The same string as above is reused here, so this exact match also shows the call replaces
    // what the string held instead of appending.
    formatErrorLine(utf8, line, "/d/b.txt");
    EXPECT_EQ(line, "错误:/d/b.txt");
    EXPECT_EQ(success(gbk, "/d/a.txt", "/d/b.txt"), "\xB3\xC9\xB9\xA6:/d/a.txt\xA1\xFA/d/b.txt");
    EXPECT_EQ(success(utf8, "/d/a.txt", "/d/b.txt"), "成功:/d/a.txt→/d/b.txt");
}

struct ShortenCase {
    const char* name;
    std::string oldPath;
    std::string newPath;
    std::string expected;  // after the prefix
    const CodePage* codePage = &utf8;
};

void PrintTo(const ShortenCase& c, std::ostream* os) { *os << c.name; }

class Shortening : public testing::TestWithParam<ShortenCase> {};

TEST_P(Shortening, ShowsParentAndNameForLongPaths)
{
    const ShortenCase& c = GetParam();
    EXPECT_EQ(success(*c.codePage, c.oldPath, c.newPath),
              std::string(c.codePage->successPrefix()) + c.expected);
}

const std::string arrow = "\xE2\x86\x92";

// The 30- and 31-byte old paths mark the limit: 30 bytes stay whole, while 31 show only parent and
// name. The short new path /home/u/x.txt is then cut the same way, to u/x.txt.
INSTANTIATE_TEST_SUITE_P(ResultLine, Shortening, testing::Values(
    ShortenCase{"LongPathShowsParentAndName", "/Docs/Letters/report-final-copy.txt", "/Docs/Letters/r.txt",
                "Letters/report-final-copy.txt" + arrow + "Letters/r.txt"},
    ShortenCase{"ThirtyBytesShownInFull", "/home/u/abcdefghijklmnopqr.txt", "/home/u/x.txt",
                "/home/u/abcdefghijklmnopqr.txt" + arrow + "/home/u/x.txt"},
    ShortenCase{"ThirtyOneBytesShortened", "/home/u/abcdefghijklmnopqrs.txt", "/home/u/x.txt",
                "u/abcdefghijklmnopqrs.txt" + arrow + "u/x.txt"},
    // The head stops one byte before the folder's separator, so a one-letter parent
    // is still found, and a separator at position 0 does not count.
    ShortenCase{"FileInTopLevelFolderShownInFull", "/Documents/report-final-copy.txt", "/Documents/r.txt",
                "/Documents/report-final-copy.txt" + arrow + "/Documents/r.txt"},
    ShortenCase{"FileInRootShownInFull", "/report-final-copy-of-the-year.txt", "/r.txt",
                "/report-final-copy-of-the-year.txt" + arrow + "/r.txt"},
    ShortenCase{"GbkTrailBackslashIsNoSeparator", "/data/\x95\x5C\x95\x5C/report-final-copy.txt",
                "/data/\x95\x5C\x95\x5C/r.txt",
                "\x95\x5C\x95\x5C/report-final-copy.txt\xA1\xFA\x95\x5C\x95\x5C/r.txt", &gbk}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veldrix
