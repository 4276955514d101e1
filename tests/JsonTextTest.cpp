// Names as JSON strings, UTF-8 whatever the code page, with the bytes that are no text
// marked, and base64 for those bytes. The companion's --json output is read back by a
// JSON parser in CompanionOutputTest.
#include "engine/text/JsonText.h"

#include <gtest/gtest.h>

namespace veldrix {
namespace {

// The cases point at these two objects, so the table needs no code page copies.
const CodePage utf8(Encoding::Utf8);
const CodePage gbk(Encoding::Gbk);

struct JsonCase {
    const char* name;
    const CodePage* codePage;
    // Raw name bytes in that code page.
    std::string bytes;
    // The expected JSON, quotes included.
    std::string json;
    // What appendJsonString must return: false when any byte had to become U+FFFD.
    bool exact;
};

// Lets gtest name a failing case by its label rather than print the struct's bytes.
void PrintTo(const JsonCase& c, std::ostream* os) { *os << c.name; }

class Json : public testing::TestWithParam<JsonCase> {};

TEST_P(Json, GivesTheNameAsUtf8AndSaysWhetherItIsExact)
{
    const JsonCase& c = GetParam();
    // A leading "x" shows that the function appends to out and keeps what was there.
    std::string out = "x";
    EXPECT_EQ(appendJsonString(*c.codePage, c.bytes, out), c.exact);
    EXPECT_EQ(out, "x" + c.json);
}

// Where a byte is no text, each such byte gets its own U+FFFD and exact is false. A lone surrogate
// encoding counts as no text. GBK input comes out as UTF-8, with JSON escaping applied to the
// decoded characters.
INSTANTIATE_TEST_SUITE_P(
    Names, Json,
    testing::Values(
        JsonCase{"plain ASCII and CJK stay", &utf8, "/d/照片 1.txt", "\"/d/照片 1.txt\"", true},
        JsonCase{"quote and backslash", &utf8, "a\"b\\c", R"("a\"b\\c")", true},
        JsonCase{"controls in their short form or as \\u", &utf8, "\n\t\r\b\f\x1b\x7f",
                 R"("\n\t\r\b\f\u001b\u007f")", true},
        JsonCase{"C1, bidi and zero-width characters escaped, so a terminal shows them", &utf8,
                 "a\xC2\x9B" "b\u202E" "c\u200D" "d\uFEFF", R"("a\u009bb\u202ec\u200dd\ufeff")", true},
        JsonCase{"beyond the basic plane stays", &utf8, "\U0001F600", "\"\U0001F600\"", true},
        JsonCase{"each byte that is no UTF-8 is U+FFFD", &utf8, "a\xFF\xE6\x88.txt",
                 "\"a\uFFFD\uFFFD\uFFFD.txt\"", false},
        JsonCase{"an encoded surrogate is no UTF-8", &utf8, "\xED\xA0\x80", "\"\uFFFD\uFFFD\uFFFD\"", false},
        JsonCase{"GBK becomes UTF-8", &gbk, "\xD5\xD5\xC6\xAC\\\xA1\xA1", "\"照片\\\\\u3000\"", true},
        JsonCase{"GBK: a trail byte 0x5C is no backslash", &gbk, "\x81\x5C", "\"\u4E57\"", true},
        JsonCase{"GBK: bytes that are no character", &gbk, "\xD5\xD5\x80" "a\xFF", "\"照\uFFFDa\uFFFD\"", false},
        JsonCase{"GBK: a four-byte character, here a C1 control", &gbk, "\x81\x30\x81\x30", R"("\u0080")", true}));

TEST(Base64, EncodesAsRfc4648Says)
{
    // The last vector is built with an explicit length of 5 because it holds a zero byte that
    // would end a plain literal. Its output shows that "/" and "+" are the alphabet in use.
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"}, {std::string("\xFF\xFE\x00\xFB\xEF", 5), "//4A++8="}};
    for (const auto& [bytes, encoded] : vectors) {
        // A leading "x" again checks that appendBase64 appends rather than overwrites.
        std::string out = "x";
        appendBase64(bytes, out);
        EXPECT_EQ(out, "x" + encoded) << testing::PrintToString(bytes);
    }
}

}  // namespace
}  // namespace veldrix
