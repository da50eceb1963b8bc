/*
 * Tests WildcardMatch, in which "?" stands for one code unit and "*" for a run of them, against a
 * reference implementation. A table fixes the edge cases and is itself checked against the
 * reference; random short texts then compare the two on a wide range of inputs. The last tests use
 * subjects of 50,000 units and more, with the expected answers written out by hand.
 */
#include "RecursiveReference.h"
#include "Unit_Zelqua_StringSearch.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>

namespace {

// Subject and pattern have the same type, so swapping them in an entry still compiles; the subject
// comes first.
struct MatchCase {
    std::u16string subject;
    std::u16string pattern;
    bool matches;
};

// Readable names in test output instead of byte dumps.
void PrintTo(const MatchCase &c, std::ostream *os)
{
    *os << "subject of " << c.subject.size() << " units against pattern of " << c.pattern.size()
        << " units, expected " << (c.matches ? "match" : "no match");
}

class WildcardMatchCases : public testing::TestWithParam<MatchCase> {};

TEST_P(WildcardMatchCases, AgreesWithDefinition)
{
    const MatchCase &c = GetParam();
    EXPECT_EQ(WildcardMatch(c.subject, c.pattern), c.matches);
    // If only this check fails, the entry disagrees with the reference while WildcardMatch agrees
    // with the entry; if both fail, the two implementations agree against the table.
    EXPECT_EQ(reference::WildcardMatch(c.subject, c.pattern), c.matches) << "table entry is wrong";
}

// A star may take nothing, but one that is not last in the pattern needs some subject left when it
// is reached. So "a" matches "**", yet not "a**": once the literal has taken the "a", the first
// star finds nothing. Texts with a 0 unit inside are built with an explicit length, because a
// plain literal would be cut at that unit.
const MatchCase kCases[] = {
    // Empty subject: only «» and a lone star.
    {u"", u"", true},
    {u"", u"*", true},
    {u"", u"**", false},
    {u"", u"?", false},
    {u"", u"a", false},
    // Literals, single and many.
    {u"abc", u"abc", true},
    {u"abc", u"a?c", true},
    {u"abc", u"*", true},
    {u"abc", u"*c", true},
    {u"abc", u"a*", true},
    {u"abc", u"abc*", true},
    {u"abc", u"*b*", true},
    {u"abc", u"abc**", false},
    {u"abc", u"ab", false},
    {u"abc", u"abcd", false},
    {u"abc", u"", false},
    {u"abc", u"ABC", false},
    {u"ABC", u"abc", false},
    // Trailing stars need subject left for all but the last.
    {u"ab", u"a**", true},
    {u"a", u"a**", false},
    {u"a", u"**", true},
    {u"a", u"*?*", true},
    {u"", u"*?*", false},
    {u"ab", u"*?*", true},
    {u"abc", u"a*?", true},
    {u"abc", u"a**c", true},
    // A "?" in the subject is an ordinary character.
    {u"a?c", u"a?c", true},
    {u"abc", u"a\\?c", false},
    // The acceptance pattern.
    {u"甲手机号码乙", u"*手机号码*", true},
    {u"手机号码", u"*手机号码*", true},
    {u"手机号", u"*手机号码*", false},
    {u"手机号 码", u"*手机号码*", false},
    // A 0 code unit ends a text.
    {std::u16string(u"ab\0cd", 5), u"ab", true},
    {u"ab", std::u16string(u"ab\0x", 4), true},
    {std::u16string(u"\0手机号码", 5), u"*手机号码*", false},
    // Surrogates are plain code units.
    {u"\U0001F600", u"??", true},
    {u"\U0001F600", u"?", false},
};

INSTANTIATE_TEST_SUITE_P(Table, WildcardMatchCases, testing::ValuesIn(kCases));

// The generator is taken by reference so that each call continues its sequence; a copy would give
// the same text again and again.
std::u16string RandomText(std::mt19937 &rng, std::u16string_view alphabet, std::size_t maxLength)
{
    std::uniform_int_distribution<std::size_t> length(0, maxLength);
    // Both bounds are inclusive, hence the size less one. The alphabet must not be empty, or the
    // subtraction would wrap round.
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::u16string text(length(rng), u' ');
    for (char16_t &c : text)
        c = alphabet[pick(rng)];
    return text;
}

TEST(WildcardMatch, AgreesWithRecursiveDefinitionOnRandomInputs)
{
    // The length of 5 keeps the 0 unit in the alphabet, so texts that end early are drawn too.
    const std::u16string alphabet(u"ab*?\0", 5);
    // A fixed seed: a failing input comes again on every run.
    std::mt19937 rng(20140801); // NOLINT(bugprone-random-generator-seed)
    int matched = 0;
    for (int i = 0; i < 200000; ++i) {
        const std::u16string subject = RandomText(rng, alphabet, 8);
        const std::u16string pattern = RandomText(rng, alphabet, 7);
        const bool expected = reference::WildcardMatch(subject, pattern);
        // Stops at the first difference. The case number is enough to find the input again, as the
        // seed and the order of draws are fixed.
        ASSERT_EQ(WildcardMatch(subject, pattern), expected)
            << "subject size " << subject.size() << ", pattern size " << pattern.size() << ", case " << i;
        matched += expected;
    }
    // Both answers must be well represented, or the comparison proves little.
    EXPECT_GT(matched, 10000);
    EXPECT_LT(matched, 190000);
}

TEST(WildcardMatch, LongSubjectsAreMatchedWhole)
{
    std::u16string page(120000, u'x');
    EXPECT_FALSE(WildcardMatch(page, u"*手机号码*"));
    // Four units replace four, so the length stays 120,000 and 19,996 units of "x" follow the
    // text.
    page.replace(100000, 4, u"手机号码");
    EXPECT_TRUE(WildcardMatch(page, u"*手机号码*"));
    // The first "x" is unit 0, the star runs up to unit 100,002 where 号码 begins, "?" takes unit
    // 100,004 and the next "x" unit 100,005.
    EXPECT_TRUE(WildcardMatch(page, u"x*号码?x*"));
    EXPECT_FALSE(WildcardMatch(page, u"*手机号码"));
}

TEST(WildcardMatch, ManyStarsOverLongSubjectFinish)
{
    const std::u16string subject(50000, u'a');
    // No "b" exists, so a matcher that tried every placing of the six "a" among 50,000 units would
    // not end in any useful time.
    EXPECT_FALSE(WildcardMatch(subject, u"*a*a*a*a*a*a*b"));
    EXPECT_TRUE(WildcardMatch(subject, u"*a*a*a*a*a*a*a"));
    EXPECT_FALSE(WildcardMatch(subject, u"*?a*a?a*a*?b*"));
    // More stars than units still match, since a star need not take one. Against the empty subject
    // the first star already fails.
    const std::u16string pattern(60000, u'*');
    EXPECT_TRUE(WildcardMatch(subject, pattern));
    EXPECT_FALSE(WildcardMatch(u"", pattern));
}

} // namespace
