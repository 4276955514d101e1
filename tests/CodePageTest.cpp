// Text operations on the bytes that trip up naive code. GBK samples: 0x95 0x5C is a
// double-byte character whose trail byte is "\", 0x81 0x41 one whose trail byte is
// "A"; 0x81 0x31 0x81 0x30 is a GB18030 four-byte character (U+0080) made of lead
// bytes and ASCII digits. UTF-8 samples are the plain encodings of the characters shown.
#include "engine/text/CodePage.h"

#include <gtest/gtest.h>

using veldrix::CodePage;
using veldrix::Encoding;

namespace {

const CodePage gbk(Encoding::Gbk);
const CodePage utf8(Encoding::Utf8);
constexpr auto npos = std::string_view::npos;

struct FindCase {
    const char* name;
    Encoding encoding;
    std::string haystack;
    std::string needle;
    std::size_t expected;
};

void PrintTo(const FindCase& c, std::ostream* os) { *os << c.name; }

class Find : public testing::TestWithParam<FindCase> {};

TEST_P(Find, MatchesOnlyWholeCharacters)
{
    const FindCase& c = GetParam();
    EXPECT_EQ(CodePage(c.encoding).find(c.haystack, c.needle), c.expected);
}

INSTANTIATE_TEST_SUITE_P(CodePage, Find, testing::Values(
    FindCase{"GbkTrailBackslashIsNotABackslash", Encoding::Gbk, "\x95\x5C", "\\", npos},
    FindCase{"GbkTrailLetterIsNotALetter", Encoding::Gbk, "\x81\x41", "A", npos},
    FindCase{"GbkLetterAfterDoubleByteCharacterIsFound", Encoding::Gbk, "\x81\x41" "A", "A", 2},
    FindCase{"GbkLoneLeadByteDoesNotMatchFirstHalf", Encoding::Gbk, "\x81\x41", "\x81", npos},
    FindCase{"GbkFourByteDigitsAreNotDigits", Encoding::Gbk, "\x81\x31\x81\x30", "1", npos},
    FindCase{"GbkFourByteCharacterIsFoundWhole", Encoding::Gbk, "a\x81\x31\x81\x30", "\x81\x31\x81\x30", 1},
    FindCase{"GbkMisalignedPairIsNotFound", Encoding::Gbk, "\xB3\xC9\xB9\xA6", "\xC9\xB9", npos},
    FindCase{"Utf8ContinuationByteIsNotACharacter", Encoding::Utf8, "\xC3\xA4", "\xA4", npos},
    FindCase{"Utf8InvalidByteIsItsOwnCharacter", Encoding::Utf8, "\xFF" "ab", "ab", 1},
    FindCase{"Utf8CharacterAfterACutShortOneIsFound", Encoding::Utf8, "\xE6\x88" "\xE6\x88\x90", "\xE6\x88\x90", 2},
    FindCase{"Utf8NeedleEndingInALeadByteDoesNotMatchHalfACharacter", Encoding::Utf8, "a\xE6\x88\x90", "a\xE6", npos},
    FindCase{"EmptyNeedleMatchesAtStart", Encoding::Utf8, "abc", "", 0},
    FindCase{"SpaceIsFound", Encoding::Utf8, "a b.txt", " ", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CodePage, ReplaceAllNeverRescansInsertedText)
{
    EXPECT_EQ(utf8.replaceAll("banana.txt", "a", "aa"), "baanaanaa.txt");
    EXPECT_EQ(utf8.replaceAll("aaa", "aa", "a"), "aa");
    EXPECT_EQ(utf8.replaceAll("abc", "", "x"), "abc");
    // The trail byte "A" of 0x81 0x41 stays; only the real letter is replaced.
    EXPECT_EQ(gbk.replaceAll("\x81\x41" "A", "A", "x"), "\x81\x41" "x");
}

TEST(CodePage, ReverseFindAndLastCharacterSkipTrailBytes)
{
    EXPECT_EQ(gbk.reverseFind("a\\\x95\x5C", '\\'), 1);
    EXPECT_EQ(gbk.reverseFind("\x95\x5C", '\\'), -1);
    EXPECT_FALSE(gbk.endsWith("dir\x95\x5C", '\\'));
    EXPECT_TRUE(gbk.endsWith("dir\\", '\\'));
    EXPECT_EQ(utf8.reverseFind("a.b.txt", '.'), 3);
    EXPECT_EQ(utf8.reverseFind("txt", '.'), -1);
    EXPECT_FALSE(utf8.endsWith("", '/'));
}

// Found by fuzzing: a default-constructed view has a null data pointer, which reached
// memrchr (declared never to take one); the sanitizer build stops on it.
TEST(CodePage, ReverseFindOfAnEmptyViewPassesNoNullPointerToMemrchr)
{
    EXPECT_EQ(utf8.reverseFind(std::string_view(), '.'), -1);
    EXPECT_EQ(gbk.reverseFind(std::string_view(), '/'), -1);
}

TEST(CodePage, LowerCaseFoldsCharactersNotBytes)
{
    EXPECT_EQ(gbk.toLower("AB\x81\x41" "C"), "ab\x81\x41" "c");
    EXPECT_EQ(gbk.toLower("\xC3\x84"), "\xC3\x84");                   // GBK folds ASCII only
    EXPECT_EQ(utf8.toLower("\xC3\x84" "B"), "\xC3\xA4" "b");           // "ÄB" -> "äb"
    EXPECT_EQ(utf8.toLower("\xCE\xA3\xD0\x96"), "\xCF\x83\xD0\xB6");   // "ΣЖ" -> "σж"
    EXPECT_EQ(utf8.toLower("\xFF" "A\xC3"), "\xFF" "a\xC3");           // invalid bytes kept
    EXPECT_EQ(utf8.toLower("\xE6\x88\x90"), "\xE6\x88\x90");           // "成" has no case
    EXPECT_TRUE(utf8.equalsIgnoreCase(".TXT", ".txt"));
    EXPECT_FALSE(utf8.equalsIgnoreCase(".TXT", ".tx"));
    EXPECT_FALSE(utf8.equalsIgnoreCase(".tx", ".tx\xC3\x84"));
    EXPECT_TRUE(utf8.equalsIgnoreCase(".T\xC3\x84", ".t\xC3\xA4"));             // ".TÄ", ".tä"
    EXPECT_FALSE(utf8.equalsIgnoreCase(".A\xC3\x84", ".B\xC3\xA4"));
    EXPECT_TRUE(utf8.equalsIgnoreCase("x\xE1\xBA\x9E", "X\xC3\x9F"));            // "xẞ", "Xß": other lengths
    EXPECT_FALSE(gbk.equalsIgnoreCase("\x81\x41", "\x81\x61"));
}

TEST(CodePage, CodesetsOfTheGbkFamilyGiveGbk)
{
    for (const char* codeset : {"GBK", "gb2312", "CP936", "GB18030", "EUC-CN"})
        EXPECT_EQ(CodePage::encodingForCodeset(codeset), Encoding::Gbk) << codeset;
    for (const char* codeset : {"UTF-8", "ANSI_X3.4-1968", "ISO-8859-1", ""})
        EXPECT_EQ(CodePage::encodingForCodeset(codeset), Encoding::Utf8) << codeset;
}

TEST(CodePage, ConvertsToAndFromTheUserInterface)
{
    EXPECT_EQ(gbk.toUtf16("\xB3\xC9\xB9\xA6"), u"成功");
    EXPECT_EQ(gbk.fromUtf16(u"成功→"), "\xB3\xC9\xB9\xA6\xA1\xFA");
    EXPECT_EQ(gbk.toUtf16("\x81\x30\x81\x30"), u"\u0080");
    EXPECT_EQ(utf8.fromUtf16(u"成功"), "\xE6\x88\x90\xE5\x8A\x9F");
    EXPECT_EQ(utf8.toUtf16("a\xFF" "b"), u"a\uFFFDb");
}

// Other multibyte character sets, read through ICU. Bytes from each set's table: Big5
// 乙 A4 41 (its trail byte is "A"; 兀 is A4 61), Shift-JIS ア 83 41 and 表 95 5C (trail
// "\\"), EUC-JP 帳 C4 A2 (valid UTF-8 for U+0122, whose lower case C4 A3 is 庁).
TEST(CodePage, OtherMultibyteSetsKeepTheirCharactersWholeAndFoldOnlyAscii)
{
    const CodePage big5 = *CodePage::forCodeset("BIG5");
    const CodePage sjis = *CodePage::forCodeset("SHIFT_JIS");
    const CodePage eucJp = *CodePage::forCodeset("EUC-JP");
    for (const CodePage* cp : {&big5, &sjis, &eucJp})
        EXPECT_EQ(cp->encoding(), Encoding::Multibyte) << cp->converterName();

    EXPECT_EQ(big5.toLower("\xA4\x41.TXT"), "\xA4\x41.txt");
    EXPECT_EQ(big5.find("\xA4\x41" "A", "A"), 2u);
    EXPECT_EQ(big5.replaceAll("\xA4\x41", "A", "x"), "\xA4\x41");
    EXPECT_FALSE(big5.equalsIgnoreCase("\xA4\x41", "\xA4\x61"));

    EXPECT_EQ(sjis.toLower("\x83\x41\x95\x5C.TXT"), "\x83\x41\x95\x5C.txt");
    EXPECT_EQ(sjis.reverseFind("a\\\x95\x5C", '\\'), 1);
    EXPECT_FALSE(sjis.endsWith("\x95\x5C", '\\'));
    EXPECT_EQ(sjis.find("\x95\x5C\\", "\\"), 2u);

    EXPECT_EQ(eucJp.toLower("\xC4\xA2\xC9\xEB.TXT"), "\xC4\xA2\xC9\xEB.txt");
    EXPECT_EQ(utf8.toLower("\xC4\xA2"), "\xC4\xA3") << "why UTF-8 rules must not read EUC-JP";

    // A byte that starts no valid character stands alone; a lead byte at the end too.
    EXPECT_EQ(big5.charLength("\xA4", 0), 1u);
    EXPECT_EQ(big5.toLower("\x80Z"), "\x80z");
}

TEST(CodePage, OtherMultibyteSetsWriteTheLiteralsTheyCanHold)
{
    const CodePage big5 = *CodePage::forCodeset("BIG5");
    EXPECT_EQ(big5.toUtf16(big5.successPrefix()), u"成功:");
    EXPECT_EQ(big5.toUtf16(big5.errorPrefix()), u"錯誤:") << "Big5 has no 错";
    EXPECT_EQ(big5.toUtf16(big5.arrow()), u"→");
    const CodePage eucKr = *CodePage::forCodeset("EUC-KR");
    EXPECT_EQ(eucKr.toUtf16(eucKr.successPrefix()), u"成功:");
    EXPECT_EQ(eucKr.fromUtf16(eucKr.toUtf16("\xB0\xA1.txt")), "\xB0\xA1.txt");  // 가
}

TEST(CodePage, CharacterSetsItCannotHandleAreRefused)
{
    for (const char* codeset : {"ISO-2022-JP", "UTF-16", "NO-SUCH-SET"})
        EXPECT_FALSE(CodePage::forCodeset(codeset)) << codeset;
    for (const char* codeset : {"UTF-8", "ANSI_X3.4-1968", "ISO-8859-1", "KOI8-R"})
        EXPECT_EQ(CodePage::forCodeset(codeset)->encoding(), Encoding::Utf8) << codeset;
    for (const char* codeset : {"GBK", "GB18030"})
        EXPECT_EQ(CodePage::forCodeset(codeset)->encoding(), Encoding::Gbk) << codeset;
}

}  // namespace
