/*
 * Tests how a finished page becomes a line in the result list. ResultCapture waits for the exact
 * completed status, checks where the load ended up, reads the page, lets ExtractCandidate cut out
 * and clean the location block, and compares the result with the lines already listed. Only an
 * added line sends the browser on to a blank page; after the other outcomes it stays where it is.
 * The fixture's Finish plays one such ending, and the tests read the outcome from the list and the
 * recorded browser calls.
 */
#include "FakeBrowser.h"
#include "ResultCapture.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using lookup::CaptureOutcome;

namespace {

// Latin letters compare without case; enough to show the list's rule.
bool SameIgnoringAsciiCase(std::u16string_view a, std::u16string_view b)
{
    // Adding 32 turns an ASCII capital into its small letter. The sum is an int, so it is cast
    // back to give both branches the same type.
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    // Checked first, so that the loop may index b by the length of a.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// What the browser is told after a line was added: stop, then load a blank page, in this order.
const std::vector<std::string> kReset = {"Stop", "Navigate about:blank"};

class ResultCaptureTest : public testing::Test {
protected:
    FakeBrowser browser;
    MemoryResults results;
    // Built from the two members above, so it must stay below them.
    lookup::ResultCapture capture{browser, results, SameIgnoringAsciiCase};

    // Plays the end of one load and returns the verdict. Only the call record is reset, so
    // afterwards it holds just what this ending caused; the list and the count of page reads carry
    // on from earlier calls in the same test.
    CaptureOutcome Finish(std::u16string page)
    {
        browser.pageText = std::move(page);
        browser.calls.clear();
        return capture.StatusTextChange(u"完成");
    }
};

// QueryRulesTest.cpp has a PageCase with other fields. The unnamed namespace keeps the two types
// apart; without it, one program would hold two different definitions of the same name.
struct PageCase {
    const char *name;
    std::u16string page;
    CaptureOutcome outcome;
    std::u16string line; // appended line, when outcome is Appended
};

class CapturePages : public ResultCaptureTest, public testing::WithParamInterface<PageCase> {};

TEST_P(CapturePages, AppendsOnlyLocationLines)
{
    const PageCase &c = GetParam();
    EXPECT_EQ(Finish(c.page), c.outcome);
    if (c.outcome == CaptureOutcome::Appended) {
        EXPECT_EQ(results.lines, std::vector<std::u16string>{c.line});
        EXPECT_EQ(browser.calls, kReset);
    } else {
        EXPECT_TRUE(results.lines.empty());
        // Holds for rejected blocks as well as for pages without one: the user keeps the page in
        // view.
        EXPECT_TRUE(browser.calls.empty());
    }
}

// The block runs from the first 手机归属地 to the next 查. No such block, or nothing left in it, is
// NoCandidate; a block without 手机号码 is Rejected, even if a later one would fit. Outer blanks, tabs
// and breaks are trimmed, but no-break and ideographic spaces stay. A run of line breaks becomes
// one space, so \r\n\r\n between 138 and 甲地 leaves a single one, while blanks beside a break are
// kept: blank, break, blank gives three spaces.
const PageCase kPages[] = {
    {"LocationBlock", u"abc手机归属地 ：手机号码 123 甲地 查询", CaptureOutcome::Appended, u"：手机号码 123 甲地"},
    {"NoMarker", u"1234手机号码5查", CaptureOutcome::NoCandidate, {}},
    {"MarkerWithoutStop", u"手机归属地 手机号码 123 甲地", CaptureOutcome::NoCandidate, {}},
    {"StopFirst", u"手机归属地 查 手机号码 123", CaptureOutcome::NoCandidate, {}},
    {"MarkerAtEnd", u"手机归属地", CaptureOutcome::NoCandidate, {}},
    {"EmptyPage", u"", CaptureOutcome::NoCandidate, {}},
    {"OnlySpacesBeforeStop", u"手机归属地 \t\n 查", CaptureOutcome::NoCandidate, {}},
    {"NoNumberCaption", u"手机归属地 甲地 移动 查", CaptureOutcome::Rejected, {}},
    {"FirstMarkerCounts", u"手机归属地 甲地 查 手机归属地 手机号码 1 查", CaptureOutcome::Rejected, {}},
    {"KeepsNoBreakSpace", u"手机归属地 手机号码 1 甲地\u00a0 查", CaptureOutcome::Appended, u"手机号码 1 甲地\u00a0"},
    {"KeepsIdeographicSpace", u"手机归属地\u3000手机号码 1 查", CaptureOutcome::Appended, u"\u3000手机号码 1"},
    {"JoinsLines", u"手机归属地\n手机号码 138\r\n\r\n甲地 移动\n查询", CaptureOutcome::Appended, u"手机号码 138 甲地 移动"},
    {"JoinsUnicodeBreaks", u"手机归属地 手机号码\u2029甲地\u2028移动\u0085乙 查", CaptureOutcome::Appended, u"手机号码 甲地 移动 乙"},
    {"SpacesAroundBreakStay", u"手机归属地 手机号码 \n 甲地 查", CaptureOutcome::Appended, u"手机号码   甲地"},
};

INSTANTIATE_TEST_SUITE_P(Table, CapturePages, testing::ValuesIn(kPages),
                         [](const testing::TestParamInfo<PageCase> &info) { return info.param.name; });

TEST_F(ResultCaptureTest, OnlyTheExactCompletedStatusReadsThePage)
{
    browser.pageText = u"手机归属地 手机号码 1 查";
    // Near misses of the completed status: a blank before or after it, a character more or fewer.
    // A search for the word inside the text, or a trimmed comparison, would accept some of them.
    for (std::u16string_view status : {u"完成 ", u"已完成", u"", u"正在打开网页", u" 完成", u"完"}) {
        EXPECT_EQ(capture.StatusTextChange(status), CaptureOutcome::NotFinished);
    }
    // The page would give a line, so the zero here shows that the status is checked before the
    // page is read.
    EXPECT_EQ(browser.pageReads, 0);
    EXPECT_TRUE(results.lines.empty());
    EXPECT_TRUE(browser.calls.empty());
}

TEST_F(ResultCaptureTest, RepeatIsNotAppendedAndLeavesBrowserOnPage)
{
    const std::u16string page = u"手机归属地 手机号码 138 甲地 查询";
    ASSERT_EQ(Finish(page), CaptureOutcome::Appended);
    EXPECT_EQ(Finish(page), CaptureOutcome::Repeat);
    EXPECT_EQ(results.lines.size(), 1u);
    // Finish cleared the record before the second ending, so the reset after the first line does
    // not show here.
    EXPECT_TRUE(browser.calls.empty());
}

TEST_F(ResultCaptureTest, RepeatIgnoresLetterCase)
{
    ASSERT_EQ(Finish(u"手机归属地 手机号码 138 Shanghai CMCC 查"), CaptureOutcome::Appended);
    EXPECT_EQ(Finish(u"手机归属地 手机号码 138 SHANGHAI cmcc 查"), CaptureOutcome::Repeat);
    // The number differs by one digit, so this is a new line although the words repeat in another
    // letter case.
    EXPECT_EQ(Finish(u"手机归属地 手机号码 139 SHANGHAI cmcc 查"), CaptureOutcome::Appended);
    EXPECT_EQ(results.lines.size(), 2u);
}

TEST_F(ResultCaptureTest, RepeatFollowsTheListAsEdited)
{
    const std::u16string page = u"手机归属地 手机号码 138 甲地 查";
    ASSERT_EQ(Finish(page), CaptureOutcome::Appended);
    // Replaces the list as an edit by the user would. The earlier line is gone, so it may be added
    // again: repeats are judged by what the list holds now and not by a memory of past results.
    results.lines = {u"something the user typed"};
    EXPECT_EQ(Finish(page), CaptureOutcome::Appended);
    // Puts the line at the front, so a comparison with only the last line would miss the repeat.
    results.lines.insert(results.lines.begin(), u"手机号码 139 乙地");
    EXPECT_EQ(Finish(u"手机归属地 手机号码 139 乙地 查"), CaptureOutcome::Repeat);
}

TEST_F(ResultCaptureTest, LongResultLookedUpTwiceIsOneLine)
{
    // The line is 405 units long, the caption and its space plus 400 characters. It has to be
    // compared at full length and stored uncut.
    const std::u16string location = u"手机号码 " + std::u16string(400, u'甲');
    const std::u16string page = u"手机归属地 " + location + u" 查";
    ASSERT_EQ(Finish(page), CaptureOutcome::Appended);
    EXPECT_EQ(Finish(page), CaptureOutcome::Repeat);
    EXPECT_EQ(results.lines, std::vector<std::u16string>{location});
}

TEST_F(ResultCaptureTest, ClearLetsASeenNumberInAgain)
{
    const std::u16string page = u"手机归属地 手机号码 138 甲地 查";
    ASSERT_EQ(Finish(page), CaptureOutcome::Appended);
    // Drops the calls from the first ending, which would otherwise hide whether Clear made any.
    browser.calls.clear();
    capture.Clear();
    EXPECT_TRUE(results.lines.empty());
    EXPECT_TRUE(browser.calls.empty()) << "clear must not touch the browser";
    EXPECT_EQ(Finish(page), CaptureOutcome::Appended);
    EXPECT_EQ(results.lines.size(), 1u);
}

TEST_F(ResultCaptureTest, BlankPageAfterResetAddsNothing)
{
    ASSERT_EQ(Finish(u"手机归属地 手机号码 138 甲地 查"), CaptureOutcome::Appended);
    // The blank page loaded after an added line also reports completion. It has to end as
    // NoCandidate, or one result would set off another round.
    EXPECT_EQ(Finish(u""), CaptureOutcome::NoCandidate);
    EXPECT_EQ(results.lines.size(), 1u);
}

TEST_F(ResultCaptureTest, FailedReadChangesNothing)
{
    results.lines = {u"手机号码 1"};
    // Without a page text the fake browser's read fails with PageTextError, which capture must let
    // through before it changes the list or the browser.
    browser.pageText.reset();
    EXPECT_THROW(capture.StatusTextChange(u"完成"), lookup::PageTextError);
    EXPECT_EQ(results.lines, std::vector<std::u16string>{u"手机号码 1"});
    EXPECT_TRUE(browser.calls.empty());
}

TEST_F(ResultCaptureTest, PagesLongerThanAnyBufferStillCapture)
{
    std::u16string page(200000, u'x');
    // The caption and its space take 5 units, so subtracting 5 makes the line exactly kLongestLine
    // long, the longest that is still accepted. The filler on both sides puts the block deep
    // inside a large page.
    page += u"手机归属地 手机号码 " + std::u16string(lookup::kLongestLine - 5, u'乙') + u" 查";
    page += std::u16string(200000, u'y');
    ASSERT_EQ(Finish(page), CaptureOutcome::Appended);
    EXPECT_EQ(results.lines.front().size(), lookup::kLongestLine);
}

// A block longer than any location is none: it reaches neither the list
// nor the matcher, and the browser stays on the page.
TEST_F(ResultCaptureTest, BlockLongerThanAnyLocationIsNone)
{
    const std::u16string longest = u"手机号码 " + std::u16string(lookup::kLongestLine - 5, u'乙');
    // The first two blocks are one unit too long. The second ends in a no-break space, which
    // trimming keeps and which therefore counts towards the length. The third is far beyond any
    // limit.
    for (const std::u16string &block : {longest + u"乙", longest + u"\u00a0", u"手机号码 " + std::u16string(2000000, u'乙')}) {
        EXPECT_EQ(Finish(u"手机归属地 " + block + u" 查"), CaptureOutcome::NoCandidate);
        EXPECT_TRUE(capture.Candidate().empty());
    }
    EXPECT_TRUE(results.lines.empty());
    EXPECT_TRUE(browser.calls.empty());
    // What trimming and joining take away does not count.
    EXPECT_EQ(Finish(u"手机归属地 \r\n " + longest + u" \n\n\n 查"), CaptureOutcome::Appended);
    EXPECT_EQ(results.lines, std::vector<std::u16string>{longest});
}

struct BreakCase {
    // An owned string, unlike the name in the other case types, because it is put together at run
    // time from a break's name and its position.
    std::string name;
    std::u16string page;
    std::u16string candidate;
};

// Failures name the case instead of dumping its bytes.
void PrintTo(const BreakCase &c, std::ostream *out)
{
    *out << c.name;
}

// Accepts literals and strings side by side as views. The result is an owned copy, so the views
// need to last only for the call.
std::u16string joined(std::initializer_list<std::u16string_view> parts)
{
    std::u16string text;
    for (const std::u16string_view part : parts)
        text += part;
    return text;
}

// Every kind of line break at the candidate's very start, at its very end,
// in its middle, all three at once, and with spaces beside it.
std::vector<BreakCase> BreakCases()
{
    // Includes two sequences of several breaks, \n\n and U+2028 followed by \r\n, which must
    // collapse to one space just as a single break does.
    const std::pair<const char *, std::u16string> breaks[] = {
        {"LF", u"\n"}, {"CRLF", u"\r\n"}, {"CR", u"\r"}, {"NEL", u"\u0085"}, {"LS", u"\u2028"},
        {"PS", u"\u2029"}, {"VT", u"\v"}, {"FF", u"\f"}, {"TwoLF", u"\n\n"}, {"LSThenCRLF", u"\u2028\r\n"},
    };
    std::vector<BreakCase> cases;
    for (const auto &[name, b] : breaks) {
        // Copied into a string because name is a character pointer, and adding a literal to a
        // pointer does not compile.
        const std::string n = name;
        cases.push_back({n + "AtStart", u"手机归属地" + b + u"手机号码 1 甲地查", u"手机号码 1 甲地"});
        cases.push_back({n + "AtEnd", u"手机归属地手机号码 1 甲地" + b + u"查", u"手机号码 1 甲地"});
        cases.push_back({n + "InMiddle", u"手机归属地手机号码 1" + b + u"甲地查", u"手机号码 1 甲地"});
        // Four breaks go in and two spaces come out: the ones at the edges vanish, while those
        // after 手机号码 and after 1 甲地 are treated by their place, the first becoming a space and the
        // last being trimmed.
        cases.push_back({n + "Everywhere", joined({u"手机归属地", b, u"手机号码", b, u"1 甲地", b, u"查"}), u"手机号码 1 甲地"});
        // Trimming has to take blanks and breaks in turn: at the end, the blank, the break and the
        // next blank all go, and only the space between caption and number is left.
        cases.push_back({n + "BesideSpaces", joined({u"手机归属地 ", b, u" 手机号码 1 ", b, u" 查"}), u"手机号码 1"});
    }
    return cases;
}

class CandidateBreaks : public testing::TestWithParam<BreakCase> {};

TEST_P(CandidateBreaks, EdgesLeaveNoSpaceAndTheMiddleOne)
{
    EXPECT_EQ(lookup::ExtractCandidate(GetParam().page), GetParam().candidate);
}

INSTANTIATE_TEST_SUITE_P(Table, CandidateBreaks, testing::ValuesIn(BreakCases()),
                         [](const testing::TestParamInfo<BreakCase> &info) { return info.param.name; });

struct HiddenCase {
    const char *name;
    std::u16string page;
    std::u16string candidate;
};

void PrintTo(const HiddenCase &c, std::ostream *out)
{
    *out << c.name;
}

class CandidateControls : public testing::TestWithParam<HiddenCase> {};

// What a line shows is what it is: controls and format characters go before
// the line is compared or listed.
TEST_P(CandidateControls, AreCleanedOut)
{
    EXPECT_EQ(lookup::ExtractCandidate(GetParam().page), GetParam().candidate);
}

// Hidden characters vanish without leaving a space, but a tab becomes one. From an escape sequence
// only the control unit goes, so [31m stays as visible text. Removal comes before trimming: U+202E
// followed by a blank at the edge leaves nothing. Format characters beyond the basic plane are
// recognised only as whole pairs: U+E0001 is stored as DB40 DC01 and is removed, while either half
// on its own stays. Visible neighbours such as the no-break space, a combining accent or an emoji
// are kept.
const HiddenCase kHidden[] = {
    {"Nul", u"手机归属地 手机号码 1 北京" + std::u16string(1, u'\0') + u"移动 查", u"手机号码 1 北京移动"},
    {"RightToLeftOverride", u"手机归属地 手机号码 1 \u202e动移 京北\u202c 查", u"手机号码 1 动移 京北"},
    {"EveryEmbeddingAndOverride", u"手机归属地 \u202a手机\u202b号码\u202c 1\u202d北京\u202e 查", u"手机号码 1北京"},
    {"Isolates", u"手机归属地 \u2066手机号码\u2069 \u2067北京\u2068移动\u2069 查", u"手机号码 北京移动"},
    {"DirectionMarks", u"手机归属地 \u200e手机号码 1\u200f 北京\u061c 查", u"手机号码 1 北京"},
    {"Escape", u"手机归属地 手机号码 1 \u001b[31m北京 查", u"手机号码 1 [31m北京"},
    {"Delete", u"手机归属地 手机号码\u007f 1 查", u"手机号码 1"},
    {"C1", u"手机归属地 手机号码 1\u0080\u009b\u009f 北京 查", u"手机号码 1 北京"},
    {"TabIsASpace", u"手机归属地 手机号码\t1\t北京 查", u"手机号码 1 北京"},
    {"MarksAtTheEdgesLeaveNoSpace", u"手机归属地\u202e 手机号码 1 \u200f查", u"手机号码 1"},
    {"OnlyMarks", u"手机归属地 \u202e\u200e\u0001 查", u""},
    {"MarksHideNoCaption", u"手机归属地 手机\u202e号码 1 查", u"手机号码 1"},
    {"ZeroWidthSpaceWordJoinerAndByteOrderMark", u"手机归属地 手机号码\u200b 1 北\u2060京 移\ufeff动 查", u"手机号码 1 北京 移动"},
    {"JoinersAndSoftHyphen", u"手机归属地 手机号码 1 北\u200d京\u00ad移\u200c动 查", u"手机号码 1 北京移动"},
    {"InvisibleOperatorsAndDeprecatedFormat", u"手机归属地 手机\u2061号码\u2064 1 \u206a北京\u206f 查", u"手机号码 1 北京"},
    {"ArabicSyriacAndMongolianFormat", u"手机归属地 手机号码 1 \u0600\u06dd\u070f\u180e\u08e2北京 查", u"手机号码 1 北京"},
    {"InterlinearAnnotation", u"手机归属地 手机号码 1 \ufff9北京\ufffa注\ufffb 查", u"手机号码 1 北京注"},
    {"TagCharacters", u"手机归属地 手机号码 1 北京\U000E0001\U000E0063\U000E006E\U000E007F 查", u"手机号码 1 北京"},
    {"SupplementaryFormat", u"手机归属地 手机号码 1 北\U0001D173京\U0001BCA0\U00013430\U0001343F\U000110BD 查", u"手机号码 1 北京"},
    {"FormatOnlyAtTheEdgesLeaveNoSpace", u"手机归属地\ufeff 手机号码 1 \u200b查", u"手机号码 1"},
    {"ZeroWidthHidesNoCaption", u"手机归属地 手机\u200b号码 1 查", u"手机号码 1"},
    {"VisibleNeighboursStay", u"手机归属地 手机号码 1 \u00a0北\u0301京\u3000\U00020000\U0001F600 查",
     u"手机号码 1 \u00a0北\u0301京\u3000\U00020000\U0001F600"},
    {"UnpairedSurrogatesStay", u"手机归属地 手机号码 1 北" + std::u16string(1, u'\xdb40') + u"京" + std::u16string(1, u'\xdc01') + u" 查",
     u"手机号码 1 北" + std::u16string(1, u'\xdb40') + u"京" + std::u16string(1, u'\xdc01')},
};

INSTANTIATE_TEST_SUITE_P(Table, CandidateControls, testing::ValuesIn(kHidden),
                         [](const testing::TestParamInfo<HiddenCase> &info) { return info.param.name; });

TEST_F(ResultCaptureTest, LineWithHiddenMarksIsTheSameLine)
{
    ASSERT_EQ(Finish(u"手机归属地 手机号码 1 北京 移动 查"), CaptureOutcome::Appended);
    // The override marks are removed before the comparison, so a line that would look the same
    // cannot enter the list a second time.
    EXPECT_EQ(Finish(u"手机归属地 手机号码 1 北京\u202d 移动\u202c 查"), CaptureOutcome::Repeat);
    EXPECT_EQ(Finish(u"手机归属地 手机号码 1 北京 " + std::u16string(1, u'\0') + u"移动 查"), CaptureOutcome::Repeat);
    EXPECT_EQ(Finish(u"手机归属地 手机号码\u200b 1 北\u2060京 移\ufeff动 查"), CaptureOutcome::Repeat);
    EXPECT_EQ(results.lines, std::vector<std::u16string>{u"手机号码 1 北京 移动"});
}

struct DetourCase {
    const char *name;
    std::string address;
    std::optional<lookup::LoadFailure> failure;
    CaptureOutcome outcome;
    // By default a complete location block, so a row that ends as Detour does so because of its
    // address; the text alone would have given a line.
    std::u16string page = u"手机归属地 手机号码 13800138000 火星 伪造 查";
};

void PrintTo(const DetourCase &c, std::ostream *out)
{
    *out << c.name;
}

class CaptureDetours : public ResultCaptureTest, public testing::WithParamInterface<DetourCase> {};

// Only the search service's own page gives a line; a page elsewhere is not
// even read.
TEST_P(CaptureDetours, OnlyTheSearchPageIsRead)
{
    const DetourCase &c = GetParam();
    results.lines = {u"手机号码 1 乙地"};
    browser.pageAddress = c.address;
    browser.loadFailure = c.failure;
    EXPECT_EQ(Finish(c.page), c.outcome);
    if (c.outcome == CaptureOutcome::Detour) {
        // The verdict falls before the page is read, so the text of a foreign page never gets into
        // the capture.
        EXPECT_EQ(browser.pageReads, 0);
        // Kept in full, with path and query, and empty after the other outcomes.
        EXPECT_EQ(capture.DetourAddress(), c.address);
        EXPECT_TRUE(capture.Candidate().empty());
        EXPECT_EQ(results.lines, std::vector<std::u16string>{u"手机号码 1 乙地"});
        EXPECT_TRUE(browser.calls.empty());
    } else {
        EXPECT_EQ(browser.pageReads, 1);
        EXPECT_TRUE(capture.DetourAddress().empty());
    }
}

const lookup::LoadFailure kHttp403{lookup::LoadFailure::Kind::HttpStatus, 403};
const lookup::LoadFailure kRefused{lookup::LoadFailure::Kind::Refused, 0};

// An HTTP error elsewhere is still a detour, since a page did arrive, and on the search host the
// same 403 does not keep the page from being read. A refused connection brought no page, so its
// address is not held against it and the empty text gives NoCandidate. The blank page used for the
// reset is exempt as well, whereas a missing address counts as a detour.
const DetourCase kDetours[] = {
    {"SearchPage", "https://www.baidu.com/s?wd=13800138000", {}, CaptureOutcome::Appended},
    {"ElsewhereOnTheSearchHost", "https://www.baidu.com/other?x=1", {}, CaptureOutcome::Appended},
    {"VerificationPage", "https://wappass.baidu.com/static/captcha/tuxing.html?backurl=https%3A%2F%2Fwww.baidu.com%2Fs",
     {}, CaptureOutcome::Detour},
    {"PlainHttpOnTheSearchHost", "http://www.baidu.com/s?wd=13800138000", {}, CaptureOutcome::Detour},
    {"OtherPort", "https://www.baidu.com:8443/s?wd=13800138000", {}, CaptureOutcome::Detour},
    {"LookalikeHost", "https://www.baidu.com.example/s", {}, CaptureOutcome::Detour},
    {"ErrorStatusElsewhere", "http://other.example/fake", kHttp403, CaptureOutcome::Detour},
    {"ErrorStatusOnTheSearchHost", "https://www.baidu.com/s?wd=1", kHttp403, CaptureOutcome::Appended},
    // Said as the failure it was: the engine's error page holds nothing.
    {"NoPageCame", "http://other.example/fake", kRefused, CaptureOutcome::NoCandidate, u""},
    {"NoAddressForAPage", "", {}, CaptureOutcome::Detour},
    {"DataPage", "data:text/html,x", {}, CaptureOutcome::Detour},
    {"TheResetPage", "about:blank", {}, CaptureOutcome::NoCandidate, u""},
};

INSTANTIATE_TEST_SUITE_P(Table, CaptureDetours, testing::ValuesIn(kDetours),
                         [](const testing::TestParamInfo<DetourCase> &info) { return info.param.name; });

TEST(ExtractCandidate, CutsBetweenMarkers)
{
    EXPECT_EQ(lookup::ExtractCandidate(u"x手机归属地：甲地 查询"), u"：甲地");
    // Marker and stop stand side by side, so the block is empty and the result is an empty string.
    EXPECT_EQ(lookup::ExtractCandidate(u"x手机归属地查"), u"");
    // A stop without the marker before it opens no block, even though the number caption is there.
    EXPECT_EQ(lookup::ExtractCandidate(u"1234手机号码5查"), u"");
}

} // namespace
