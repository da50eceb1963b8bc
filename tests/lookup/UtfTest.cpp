/*
 * Checks the conversions between UTF-16 and UTF-8 in both directions. Valid texts go out and back
 * and must return unchanged, while a few fixed byte strings pin the encoding itself, since two
 * errors that cancel out would survive a round trip. Malformed bytes run through a table of named
 * cases, and unpaired surrogates are tested on the encoding side. In both directions bad input is
 * expected to turn into U+FFFD and leave its valid neighbours intact.
 */
#include "Utf.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// Each boundary of the encoding's lengths, and a text of them all.
const std::u16string kValidTexts[] = {
    u"",
    std::u16string(1, u'\0'),
    u"13800138000",
    u"\u007F\u0080",
    u"\u07FF\u0800",
    u"\uD7FF\uE000",
    u"\uFFFD\uFFFF",
    u"\U00010000",
    u"\U0010FFFF",
    u"手机归属地：广东 广州 \U0001F4F1 移动",
};

TEST(Utf, ValidTextsRoundTrip)
{
    for (const std::u16string &text : kValidTexts) {
        const std::string bytes = lookup::ToUtf8(text);
        EXPECT_EQ(lookup::FromUtf8(bytes), text);
        EXPECT_EQ(lookup::ToUtf8(lookup::FromUtf8(bytes)), bytes);
    }
}

TEST(Utf, EncodesEachLength)
{
    EXPECT_EQ(lookup::ToUtf8(u"A"), "A");
    // Two bytes: 0xE9 splits into 3 and 0x29, giving 0xC0 + 3 = C3 and 0x80 + 0x29 = A9.
    EXPECT_EQ(lookup::ToUtf8(u"\u00E9"), "\xC3\xA9");
    EXPECT_EQ(lookup::ToUtf8(u"手"), "\xE6\x89\x8B");
    // In UTF-16 this is the pair D83D DE00; it must become one four-byte sequence, not two of
    // three bytes.
    EXPECT_EQ(lookup::ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
    EXPECT_EQ(lookup::ToUtf8(u"\U0010FFFF"), "\xF4\x8F\xBF\xBF");
}

// The name doubles as the test's suffix, so it must be unique in the table and hold only letters,
// digits and underscores.
struct InvalidUtf8Case {
    const char *name;
    std::string bytes;
    std::u16string text;
};

// Failures name the case instead of dumping its bytes.
void PrintTo(const InvalidUtf8Case &c, std::ostream *out)
{
    *out << c.name;
}

class InvalidUtf8 : public testing::TestWithParam<InvalidUtf8Case> {};

// Every byte that starts no valid sequence is one U+FFFD; what follows is read afresh.
TEST_P(InvalidUtf8, BecomesReplacementCharacters)
{
    EXPECT_EQ(lookup::FromUtf8(GetParam().bytes), GetParam().text);
}

// Some literals are split because a hex escape takes in every hex digit after it: "\xBF2" would be
// one escape, not BF and then "2". In TruncatedBeforeLead the first E6 becomes U+FFFD, and the
// second still leads E6 89 8B.
const InvalidUtf8Case kInvalidUtf8[] = {
    {"OverlongNul", "a\xC0\x80z", u"a\uFFFD\uFFFDz"},
    {"OverlongSlash", "\xC1\xAF", u"\uFFFD\uFFFD"},
    {"OverlongThreeBytes", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
    {"OverlongLargestThreeBytes", "\xE0\x9F\xBF", u"\uFFFD\uFFFD\uFFFD"},
    {"OverlongFourBytes", "\xF0\x8F\xBF\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"HighSurrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
    {"LowSurrogate", "1\xED\xBF\xBF" "2", u"1\uFFFD\uFFFD\uFFFD2"},
    {"SurrogatePairEncodedApart", "\xED\xA0\xBD\xED\xB8\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"PastLastCodePoint", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"LeadPastLastCodePoint", "\xF5\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"FiveByteForm", "\xF8\x88\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"TruncatedAtEnd", "1\xE6\x89", u"1\uFFFD\uFFFD"},
    {"TruncatedFourAtEnd", "\xF0\x9F\x98", u"\uFFFD\uFFFD\uFFFD"},
    {"TruncatedBeforeText", "\xE6\x89" "a手", u"\uFFFD\uFFFDa手"},
    {"TruncatedBeforeLead", "\xE6\xE6\x89\x8B", u"\uFFFD手"},
    {"LoneContinuation", "\x80" "1\xBF", u"\uFFFD" "1\uFFFD"},
    {"NeverALead", "\xFE\xFF", u"\uFFFD\uFFFD"},
    {"BetweenValid", "手\xFF机", u"手\uFFFD机"},
};

INSTANTIATE_TEST_SUITE_P(Table, InvalidUtf8, testing::ValuesIn(kInvalidUtf8),
                         [](const testing::TestParamInfo<InvalidUtf8Case> &info) { return info.param.name; });

TEST(Utf, UnpairedSurrogatesBecomeReplacementCharacters)
{
    const std::string replacement = "\xEF\xBF\xBD";
    EXPECT_EQ(lookup::ToUtf8(std::u16string(1, char16_t(0xD83D))), replacement);
    EXPECT_EQ(lookup::ToUtf8(std::u16string(1, char16_t(0xDE00))), replacement);
    EXPECT_EQ(lookup::ToUtf8(std::u16string{char16_t(0xD83D), u'1'}), replacement + "1");
    // Low before high is no pair, so each gives its own replacement.
    EXPECT_EQ(lookup::ToUtf8(std::u16string{u'1', char16_t(0xDE00), char16_t(0xD83D)}),
              "1" + replacement + replacement);
    // The first high surrogate meets another high one and is replaced alone; the second must still
    // pair with DE00.
    EXPECT_EQ(lookup::ToUtf8(std::u16string{char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)}),
              replacement + "\xF0\x9F\x98\x80");
}

} // namespace
