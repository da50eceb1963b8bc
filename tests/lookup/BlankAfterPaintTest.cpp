/*
 * Drives a hold placed between a lookup and a browser, and checks which Stop and Navigate calls
 * get through and when. In the fixture, a page ended in the fake browser reports back through the
 * hold's handler to the lookup, which adds its line and asks for the blank page. The table of
 * orders leaves the lookup out and feeds the hold bare calls. Tests call Release themselves, since
 * the callback given to the hold only counts.
 */
#include "BlankAfterPaint.h"

#include "FakeBrowser.h"
#include "Lookup.h"
#include "MemoryResults.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class RecordedStatus : public lookup::StatusLine {
public:
    std::vector<std::u16string> shown;
    void Show(std::u16string_view text) override { shown.emplace_back(text); }
    void OfferAddress(std::string_view) override {}
    void Abridge(std::u16string_view, std::u16string_view) override {}
};

bool SameExactly(std::u16string_view a, std::u16string_view b)
{
    return a == b;
}

const std::string kSearch1 = "Navigate https://www.baidu.com/s?wd=13800138000";
const std::string kSearch2 = "Navigate https://www.baidu.com/s?wd=13900139000";
const std::string kBlank = "Navigate about:blank";

std::u16string LocationPage(std::u16string_view number)
{
    return u"结果 手机归属地 手机号码 " + std::u16string(number) + u" 查询";
}

// The window's chain: the lookup, the hold, the browser.
class BlankAfterPaintTest : public testing::Test {
protected:
    // Declaration order matters here: hold is built from browser, and lookup from hold, results
    // and status, so these must come first.
    FakeBrowser browser;
    int held = 0;
    lookup::BlankAfterPaint hold{browser, [this] { ++held; }};
    MemoryResults results;
    RecordedStatus status;
    lookup::Lookup lookup{hold, results, SameExactly, status};

    BlankAfterPaintTest()
    {
        hold.SetStatusTextHandler([this](std::u16string_view text) { lookup.StatusTextChange(text); });
    }

    void LookUpALine(std::u16string_view number)
    {
        // Query has to come before CurrentLoad is read: its Stop and Navigate each raise the
        // fake's load count, and EndLoad ignores a number that is no longer current.
        lookup.Query(number);
        browser.EndLoad(browser.CurrentLoad(), LocationPage(number));
    }
};

// The line and its status line are there before the browser hears anything
// of the blank page; it goes there once, on Release.
TEST_F(BlankAfterPaintTest, LineFirstThenTheBlankPageOnRelease)
{
    LookUpALine(u"13800138000");
    EXPECT_EQ(results.lines, std::vector<std::u16string>{u"手机号码 13800138000"});
    EXPECT_EQ(status.shown.back(), u"已添加：手机号码 13800138000");
    const std::vector<std::string> beforeRelease = {"Stop", kSearch1};
    EXPECT_EQ(browser.calls, beforeRelease);

    hold.Release();
    const std::vector<std::string> afterRelease = {"Stop", kSearch1, "Stop", kBlank};
    EXPECT_EQ(browser.calls, afterRelease);
    // The first Release emptied the hold, so a second one must add no calls.
    hold.Release();
    EXPECT_EQ(browser.calls, afterRelease);
}

// A query pressed before the paint: the blank page would take its load
// away, so it is never sent, and the query's page still reports.
TEST_F(BlankAfterPaintTest, QueryBeforeReleaseDropsTheBlankPage)
{
    LookUpALine(u"13800138000");
    lookup.Query(u"13900139000");
    hold.Release();
    // One Stop stands between the searches, although the capture and the new query each asked for
    // one. This list is what would expose a stray blank page, as the EndLoad below ends whichever
    // load is current.
    const std::vector<std::string> expected = {"Stop", kSearch1, "Stop", kSearch2};
    EXPECT_EQ(browser.calls, expected);
    browser.EndLoad(browser.CurrentLoad(), LocationPage(u"13900139000"));
    EXPECT_EQ(results.lines.size(), 2u);
}

// What reaches the browser of each order of calls; R is a Release.
struct HoldCase {
    const char *name;
    // Words fed to the hold: "R", "Stop", or "Navigate " followed by an address.
    std::vector<std::string> calls;
    std::vector<std::string> sent;
    // How often the hold must have called its callback by the end of the row.
    int releasesAsked;
};

void PrintTo(const HoldCase &c, std::ostream *out)
{
    *out << c.name;
}

class BlankAfterPaintOrders : public testing::TestWithParam<HoldCase> {};

TEST_P(BlankAfterPaintOrders, SendsWhatItHoldsInOrder)
{
    const HoldCase &c = GetParam();
    FakeBrowser browser;
    int asked = 0;
    lookup::BlankAfterPaint hold(browser, [&asked] { ++asked; });
    // Any word other than "R" and "Stop" loses its first nine characters, so "Navigate
    // about:blank" is passed on as "about:blank".
    for (const std::string &call : c.calls) {
        if (call == "R")
            hold.Release();
        else if (call == "Stop")
            hold.Stop();
        else
            hold.Navigate(call.substr(std::string("Navigate ").size()));
    }
    EXPECT_EQ(browser.calls, c.sent);
    EXPECT_EQ(asked, c.releasesAsked);
}

// A Stop that finds nothing held asks for a release, which is why even the first row counts 1. A
// Stop while something is held does not ask again: Stop, blank, Stop, search still counts 1. After
// an "R" the hold is empty, so the next Stop asks anew and the last row counts 2.
const HoldCase kOrders[] = {
    {"QueryGoesOutAtOnce", {"Stop", kSearch1}, {"Stop", kSearch1}, 1},
    {"CaptureHeldUntilRelease", {"Stop", kBlank}, {}, 1},
    {"CaptureOnRelease", {"Stop", kBlank, "R"}, {"Stop", kBlank}, 1},
    {"BareStopOnRelease", {"Stop", "R"}, {"Stop"}, 1},
    {"StopAfterTheBlankPageStopsItBeforeItStarts", {"Stop", kBlank, "Stop", "R"}, {"Stop"}, 1},
    {"QueryDropsTheBlankPage", {"Stop", kBlank, "Stop", kSearch2, "R"}, {"Stop", kSearch2}, 1},
    {"EachCaptureAsksForItsRelease", {"Stop", kBlank, "R", "Stop", kBlank, "R"}, {"Stop", kBlank, "Stop", kBlank}, 2},
};
// The names become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Orders, BlankAfterPaintOrders, testing::ValuesIn(kOrders),
                         [](const testing::TestParamInfo<HoldCase> &info) { return info.param.name; });

// Without anyone to release it, nothing is held.
TEST(BlankAfterPaintAlone, WithoutAReleaseEverythingGoesOutAtOnce)
{
    FakeBrowser browser;
    lookup::BlankAfterPaint hold(browser, {});
    hold.Stop();
    hold.Navigate("about:blank");
    const std::vector<std::string> expected = {"Stop", kBlank};
    EXPECT_EQ(browser.calls, expected);
}

} // namespace
