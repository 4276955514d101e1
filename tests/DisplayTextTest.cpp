// The display form of result lines: names that would act on a terminal, break a line or
// hide part of it, in both code pages. Byte sequences are literal; the GBK ones are from
// the GBK code table (0x81 0x40 is U+4E02, 0xB0 0x85 is U+7822).
#include "engine/text/DisplayText.h"

#include <gtest/gtest.h>

namespace veldrix {
namespace {

const CodePage utf8(Encoding::Utf8);
const CodePage gbk(Encoding::Gbk);
// The optional result of forCodeset is dereferenced without a check, so the Shift_JIS cases need
// that code set to be known.
const CodePage shiftJis = *CodePage::forCodeset("SHIFT_JIS");

// name labels the case in test output, codePage selects the decoding, bytes is the raw name and
// shown is the expected display text.
struct EscapeCase {
    const char* name;
    const CodePage* codePage;
    std::string bytes;
    std::string shown;
};

// gtest prints the case name in failure messages instead of the raw bytes.
void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }

class Display : public testing::TestWithParam<EscapeCase> {};

TEST_P(Display, ShowsHostileBytesVisiblyAndTheRestExactly)
{
    const EscapeCase& c = GetParam();
    EXPECT_EQ(displayText(*c.codePage, c.bytes), c.shown);
}

// GBK's fromUtf16 encodes characters outside its two-byte table as four-byte sequences, as the
// cases built with it show.
std::string gb18030(std::u16string_view text) { return gbk.fromUtf16(text); }

// Control bytes and bytes that start no character are shown as lowercase \xNN, and \n, \r and \t
// by name. Invisible code points are shown as <U+XXXX>. Blanks are escaped only at the end of a
// line. A backslash is doubled, and the "<" of "<U+" is shown as \x3c.
INSTANTIATE_TEST_SUITE_P(
    Names, Display,
    testing::Values(
        EscapeCase{"an ordinary line stays as it is", &utf8, "成功:照片/a b.txt→照片/a_b.txt",
                   "成功:照片/a b.txt→照片/a_b.txt"},
        EscapeCase{"a title sequence and a screen clear are shown, not done", &utf8,
                   "q\x1b]0;PWNED\x07\x1b[2Jx.txt", "q\\x1b]0;PWNED\\x07\\x1b[2Jx.txt"},
        EscapeCase{"a newline cannot forge a second line", &utf8, "成功:a_foo\n成功:precious.doc→deleted.doc",
                   "成功:a_foo\\n成功:precious.doc→deleted.doc"},
        EscapeCase{"carriage return, tab and DEL", &utf8, "a\rb\tc\x7f", "a\\rb\\tc\\x7f"},
        EscapeCase{"C1 controls in UTF-8, the CSI among them", &utf8, "a\xC2\x85z\xC2\x9B""2J",
                   "a<U+0085>z<U+009B>2J"},
        EscapeCase{"bidi controls cannot reverse the rest of the line", &utf8,
                   "x\xE2\x80\xAEtxt.exe\xE2\x81\xA6\xD8\x9C\xE2\x80\x8F",
                   "x<U+202E>txt.exe<U+2066><U+061C><U+200F>"},
        EscapeCase{"line separators and zero-width characters", &utf8,
                   "a\xE2\x80\xA8" "b\xE2\x80\x8B" "c\xEF\xBB\xBF", "a<U+2028>b<U+200B>c<U+FEFF>"},
        EscapeCase{"bytes that are no UTF-8 each show as themselves", &utf8,
                   "\xFF" "a\xE6\x88" "b\xC0\xAF\xED\xA0\x80", "\\xffa\\xe6\\x88b\\xc0\\xaf\\xed\\xa0\\x80"},
        EscapeCase{"spaces at the end would be invisible", &utf8, "错误:/d/  ", "错误:/d/\\x20\\x20"},
        EscapeCase{"a line of spaces only", &utf8, " ", "\\x20"},
        EscapeCase{"characters beyond the basic plane stay", &utf8, "\xF0\x9F\x98\x80.txt", "\xF0\x9F\x98\x80.txt"},
        EscapeCase{"GBK: lead bytes 0x81-0x9F and trail bytes 0x80-0x9F stay", &gbk,
                   "\x81\x40\x9F\xFE\xB0\x85.txt", "\x81\x40\x9F\xFE\xB0\x85.txt"},
        EscapeCase{"GBK: trail bytes equal to a backslash or a tilde stay", &gbk, "\x81\x5C\x81\x7E",
                   "\x81\x5C\x81\x7E"},
        EscapeCase{"GBK: single-byte controls are shown", &gbk, "\xB3\xC9\x1b[2J\n\x7f",
                   "\xB3\xC9\\x1b[2J\\n\\x7f"},
        EscapeCase{"GBK: bytes that start no character", &gbk, "\x80" "a\xFF" "b\x81", "\\x80a\\xffb\\x81"},
        EscapeCase{"GBK: a four-byte C1 or bidi control is shown", &gbk,
                   gb18030(u"a\u0085b\u202E"), "a<U+0085>b<U+202E>"},
        EscapeCase{"GBK: an ordinary four-byte character stays", &gbk, gb18030(u"\u00A5\u20AC"),
                   gb18030(u"\u00A5\u20AC")},
        // A backslash starts every escape, so one in a name is shown doubled, and so is
        // the "<" of a literal "<U+".
        EscapeCase{"a backslash is shown doubled", &utf8, "a\\x1b.txt", "a\\\\x1b.txt"},
        EscapeCase{"a literal <U+ is not taken for an escape", &utf8, "<U+200B><a>U+<U", "\\x3cU+200B><a>U+<U"},
        EscapeCase{"every zero-width character", &utf8,
                   "a\u200Bb\u200Cc\u200Dd\u2060e\uFEFF", "a<U+200B>b<U+200C>c<U+200D>d<U+2060>e<U+FEFF>"},
        EscapeCase{"an ideographic space at the end, not in the middle", &utf8, "a\u3000b\u3000",
                   "a\u3000b<U+3000>"},
        EscapeCase{"blanks of every width at the end, spaces among them", &utf8, "a \u3000 \u00A0\u2003  ",
                   "a\\x20<U+3000>\\x20<U+00A0><U+2003>\\x20\\x20"},
        EscapeCase{"a line of ideographic spaces only", &utf8, "\u3000\u3000", "<U+3000><U+3000>"},
        EscapeCase{"a lone continuation byte after a blank is no blank", &utf8, "a\u3000\x80", "a\u3000\\x80"},
        EscapeCase{"GBK: a lone backslash doubled, a trail byte 0x5C kept", &gbk, "\\\x81\x5C",
                   "\\\\\x81\x5C"},
        EscapeCase{"GBK: A1 A1 is U+3000, shown at the end only", &gbk, "\xA1\xA1" "a\xB0\xA1\xA1\xA1 ",
                   "\xA1\xA1" "a\xB0\xA1<U+3000>\\x20"},
        EscapeCase{"GBK: A1 A1 split by a character boundary is no blank", &gbk, "\xA1\xA1\xA1",
                   "\xA1\xA1\\xa1"},
        EscapeCase{"GBK: four-byte blanks and zero-width characters", &gbk, gb18030(u"a\u200Db\u00A0\u2003"),
                   "a<U+200D>b<U+00A0><U+2003>"},
        EscapeCase{"Shift-JIS: 81 40 is U+3000", &shiftJis, "\x81\x40" "a\x81\x40", "\x81\x40" "a<U+3000>"}));

// Long runs of plain ASCII are passed over several bytes at a time: a byte to show must
// be found wherever it falls in such a run, and the bytes at the edges of the plain
// range must stay.
TEST(Display, FindsAHostileByteAnywhereInALongPlainRun)
{
    // Each entry pairs raw bytes with their expected display. Space and "~" at the edges of the
    // plain range stay, 0x1f and 0x7f just outside it are escaped, and the cut-off "\xE7\x85"
    // shows that a broken sequence is escaped byte by byte.
    const std::pair<std::string, std::string> bytes[] = {
        {"\x1b", "\\x1b"}, {"\x1f", "\\x1f"}, {"\x7f", "\\x7f"}, {"\xff", "\\xff"},
        {"\xC2\x85", "<U+0085>"}, {" ", " "}, {"~", "~"}, {"\xE7\x85\xA7", "\xE7\x85\xA7"},
        {"\xE7\x85", "\\xe7\\x85"}, {"\xED\xA0\x80", "\\xed\\xa0\\x80"}, {"\\", "\\\\"},
        {"<U+", "\\x3cU+"}, {"<", "<"}, {"|", "|"}, {"\x1c", "\\x1c"}, {"\x7c\x5c", "|\\\\"}};
    // Every entry is placed after 0 to 17 plain bytes and before 9 more, so it falls at every
    // offset of a run scanned several bytes at a time.
    for (const auto& [raw, shown] : bytes)
        for (std::size_t before = 0; before < 18; ++before) {
            const std::string plain(before, 'a'), after(9, 'z');
            EXPECT_EQ(displayText(utf8, plain + raw + after), plain + shown + after)
                << "after " << before << " bytes: " << shown;
        }
}

// What the escapes are for: names that differ never read alike.
TEST(Display, NamesThatReadAlikeBeforeNowDiffer)
{
    // Each group holds names that would read alike without escapes. Every pair i < j in a group
    // must display differently.
    const std::pair<const CodePage*, std::vector<std::string>> alike[] = {
        {&utf8, {"a\x1b.txt", "a\\x1b.txt", "a\\\x1b.txt"}},
        {&utf8, {"a\u200B", "a<U+200B>", "a", "a\u200C", "a\u200D"}},
        {&utf8, {"a ", "a\\x20", "a\u3000", "a<U+3000>", "a\u00A0"}},
        {&utf8, {"a\\", "a\\\\", "a\\ ", "a\\x5c"}},
        {&gbk, {"a\xA1\xA1", "a<U+3000>", "a", "a\xA1"}},
    };
    for (const auto& [codePage, names] : alike)
        for (std::size_t i = 0; i < names.size(); ++i)
            for (std::size_t j = i + 1; j < names.size(); ++j)
                EXPECT_NE(displayText(*codePage, names[i]), displayText(*codePage, names[j]))
                    << testing::PrintToString(names[i]) << " and " << testing::PrintToString(names[j]);
}

TEST(Display, AppendsToWhatTheBufferHolds)
{
    // appendDisplayText keeps what the buffer already holds, here "x", and appends the escaped
    // text after it.
    std::string out = "x";
    appendDisplayText(utf8, "a\nb", out);
    EXPECT_EQ(out, "xa\\nb");
}

}  // namespace
}  // namespace veldrix
