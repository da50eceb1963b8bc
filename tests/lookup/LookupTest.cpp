/*
 * Drives lookup::Lookup from query to outcome and checks what the status bar is told on the way. A
 * test calls Query, then ends the load on the fake browser with a page text, an optional failure
 * and a final address; the browser's status text travels through the handler into
 * Lookup::StatusTextChange, which judges the page. The recording status line, the result list and
 * the geocoder then show which lines, addresses and short forms came out, and in which order. A
 * query that starts gives a loading line at once and an outcome line when its own load ends.
 */
#include "FakeBrowser.h"
#include "Lookup.h"
#include "LookupStatus.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using lookup::LoadFailure;

namespace {

// Every line the window's status bar was given, oldest first.
class RecordedStatus : public lookup::StatusLine {
public:
    std::vector<std::u16string> shown;
    std::vector<std::string> offered; // after each text, the address to open or ""

    // The views are copied into owned strings, because the text behind them need not outlive the
    // call while the tests read the record much later.
    void Show(std::u16string_view text) override { shown.emplace_back(text); }
    void OfferAddress(std::string_view address) override { offered.emplace_back(address); }
    void Abridge(std::u16string_view reason, std::u16string_view place) override
    {
        abridged.emplace_back(reason, place);
        // Storing the count ties a short form to the line before it: after the loading line and
        // the outcome line the value is 2, so a short form sent too early would show as 1.
        abridgedAfter.push_back(shown.size());
    }

    std::vector<std::pair<std::u16string, std::u16string>> abridged;
    std::vector<std::size_t> abridgedAfter; // how many lines had been shown
};

// Places for the numbers it was given; every other text is no number.
class PlaceBook : public lookup::OfflineGeocoder {
public:
    std::map<std::u16string, std::u16string> places;
    // Describe is const, so the counter has to be mutable. Tests read it to prove that a lookup
    // with a result never asks for an offline place.
    mutable int asked = 0;

    std::u16string Describe(std::u16string_view number) const override
    {
        // Counted before the search, so a question without an answer counts as well.
        ++asked;
        const auto found = places.find(std::u16string(number));
        return found == places.end() ? std::u16string() : found->second;
    }
};

// Handed to Lookup as the rule for when two lines are the same, which decides between an added
// line and a repeat. Exact equality is enough here; letter case is tested with ResultCapture.
bool SameExactly(std::u16string_view a, std::u16string_view b)
{
    return a == b;
}

const std::u16string kNumber = u"13800138000";
const std::u16string kLine = u"手机号码 13800138000 广东 广州";
// The result is the text between 手机归属地 and the next 查, without the outer spaces, so this page
// yields exactly kLine. Constants in one source file are initialised from top to bottom, so
// kNumber and kLine must stay above whatever is built from them.
const std::u16string kLocationPage = u"结果 手机归属地 " + kLine + u" 查询";

class LookupTest : public testing::Test {
protected:
    FakeBrowser browser;
    MemoryResults results;
    RecordedStatus status;
    PlaceBook geocoder;
    // Declared last because it is built from the members above: members are constructed in
    // declaration order and destroyed in reverse, so browser, results and status exist for the
    // whole life of lookup.
    lookup::Lookup lookup{browser, results, SameExactly, status};

    // The handler captures this and so reaches the lookup of the same fixture object. It runs
    // within EndLoad, which is why tests can check the outcome on the very next line.
    LookupTest()
    {
        // As the window wires them: every status text of the browser goes to the lookup.
        browser.SetStatusTextHandler([this](std::u16string_view text) { lookup.StatusTextChange(text); });
        lookup.SetGeocoder(&geocoder);
    }
};

struct OutcomeCase {
    const char *name;
    // None and an empty string are different cases: none detaches the geocoder, so nothing can be
    // asked, while an empty string is an attached geocoder that is asked once and knows no place.
    std::optional<std::u16string> place; // the geocoder's answer; none: no geocoder loaded
    std::u16string page;
    std::optional<LoadFailure> failure;
    std::vector<std::u16string> listed; // lines in the box before the query
    std::u16string said;                // the status line once the page has ended
    std::string address = FakeBrowser::kSearchPage; // where the load ended up
};

// Failures name the case instead of dumping its bytes.
void PrintTo(const OutcomeCase &c, std::ostream *out)
{
    *out << c.name;
}

// Takes the parameter through WithParamInterface because LookupTest already derives from
// testing::Test; TestWithParam would bring in a second Test base.
class LookupOutcomes : public LookupTest, public testing::WithParamInterface<OutcomeCase> {};

TEST_P(LookupOutcomes, StatusLineSaysHowTheLookupEnded)
{
    const OutcomeCase &c = GetParam();
    if (c.place)
        geocoder.places[kNumber] = *c.place;
    else
        lookup.SetGeocoder(nullptr);
    results.lines = c.listed;

    ASSERT_EQ(lookup.Query(kNumber), lookup::QueryOutcome::Started);
    // Checked before the load ends: the loading line must appear as soon as the query starts, and
    // nothing else with it.
    EXPECT_EQ(status.shown, std::vector<std::u16string>{u"正在查询 13800138000…"});
    browser.EndLoad(browser.CurrentLoad(), c.page, c.failure, c.address);
    const std::vector<std::u16string> expected = {u"正在查询 13800138000…", c.said};
    EXPECT_EQ(status.shown, expected);
    // Only a lookup without its line offers the address it sent, exactly.
    const bool lined = c.said.starts_with(u"已添加") || c.said.starts_with(u"已在列表中");
    // The first entry belongs to the loading line, which offers nothing. The second belongs to the
    // outcome: empty when the result was added or already listed, otherwise the address that was
    // sent, even if the load ended up somewhere else.
    const std::vector<std::string> offered = {"", lined ? "" : "https://www.baidu.com/s?wd=13800138000"};
    EXPECT_EQ(status.offered, offered);
    // The tables are asked only for a lookup without a line, once: the
    // window loads them when first asked.
    EXPECT_EQ(geocoder.asked, lined || !c.place ? 0 : 1);
    // Several detour rows carry kLocationPage, a page that would give a line on the search host,
    // so an unchanged list shows that the address overrules the text.
    if (c.said.starts_with(u"查询页面被转到")) {
        EXPECT_EQ(results.lines, c.listed);
    }
}

// The second field is the HTTP status, which stays 0 for kinds other than HttpStatus.
const LoadFailure kRefused{LoadFailure::Kind::Refused, 0};
const std::u16string kPlace = u"广东省广州市";

const OutcomeCase kOutcomes[] = {
    {"Appended", kPlace, kLocationPage, {}, {}, u"已添加：" + kLine},
    {"AppendedWithoutGeocoder", {}, kLocationPage, {}, {u"手机号码 139"}, u"已添加：" + kLine},
    {"Repeat", kPlace, kLocationPage, {}, {u"别的", kLine}, u"已在列表中：" + kLine},
    {"NoMarker", kPlace, u"没有找到相关结果", {}, {}, u"页面上没有归属地信息。离线数据：广东省广州市"},
    {"NoMarkerNoPlace", u"", u"没有找到相关结果", {}, {}, u"页面上没有归属地信息。"},
    {"NoMarkerNoGeocoder", {}, u"没有找到相关结果", {}, {}, u"页面上没有归属地信息。"},
    {"WithoutNumberCaption", kPlace, u"手机归属地 广东 广州 查", {}, {},
     u"页面上没有归属地信息。离线数据：广东省广州市"},
    {"Refused", kPlace, u"", kRefused, {}, u"无法打开查询页面：连接被拒绝。离线数据：广东省广州市"},
    {"HostNotFound", kPlace, u"", LoadFailure{LoadFailure::Kind::HostNotFound, 0}, {},
     u"无法打开查询页面：找不到服务器。离线数据：广东省广州市"},
    {"TimedOut", kPlace, u"", LoadFailure{LoadFailure::Kind::TimedOut, 0}, {},
     u"无法打开查询页面：连接超时。离线数据：广东省广州市"},
    {"Unresponsive", kPlace, u"", LoadFailure{LoadFailure::Kind::Unresponsive, 0}, {},
     u"无法打开查询页面：页面没有响应。离线数据：广东省广州市"},
    {"Certificate", kPlace, u"", LoadFailure{LoadFailure::Kind::Certificate, 0}, {},
     u"无法打开查询页面：证书无效。离线数据：广东省广州市"},
    {"Http503", kPlace, u"Service Unavailable", LoadFailure{LoadFailure::Kind::HttpStatus, 503}, {},
     u"无法打开查询页面：HTTP 状态 503。离线数据：广东省广州市"},
    {"Http404NoPlace", u"", u"Not Found", LoadFailure{LoadFailure::Kind::HttpStatus, 404}, {},
     u"无法打开查询页面：HTTP 状态 404。"},
    {"Network", kPlace, u"", LoadFailure{LoadFailure::Kind::Network, 0}, {},
     u"无法打开查询页面：网络错误。离线数据：广东省广州市"},
    {"RefusedNoPlace", u"", u"", kRefused, {}, u"无法打开查询页面：连接被拒绝。"},
    {"RefusedNoGeocoder", {}, u"", kRefused, {}, u"无法打开查询页面：连接被拒绝。"},
    {"Detour", kPlace, kLocationPage, {}, {u"手机号码 1"},
     u"查询页面被转到 wappass.baidu.com，可能需要安全验证。离线数据：广东省广州市",
     "https://wappass.baidu.com/static/captcha/tuxing.html?ak=1&backurl=https%3A%2F%2Fwww.baidu.com%2Fs%3Fwd%3D13800138000"},
    {"DetourNoPlace", u"", u"网络不给力，请稍后重试", {}, {}, u"查询页面被转到 wappass.baidu.com，可能需要安全验证。",
     "https://wappass.baidu.com/static/captcha/tuxing.html"},
    {"DetourNoGeocoder", {}, kLocationPage, {}, {}, u"查询页面被转到 other.example，可能需要安全验证。",
     "http://other.example:8080/fake"},
    {"DetourToPlainHttp", kPlace, kLocationPage, {}, {},
     u"查询页面被转到 www.baidu.com，可能需要安全验证。离线数据：广东省广州市", "http://www.baidu.com/s?wd=13800138000"},
    {"DetourWithErrorStatus", kPlace, kLocationPage, LoadFailure{LoadFailure::Kind::HttpStatus, 403}, {},
     u"查询页面被转到 wappass.baidu.com，可能需要安全验证。离线数据：广东省广州市", "https://wappass.baidu.com/x"},
    {"RedirectWithinTheSearchHost", kPlace, kLocationPage, {}, {}, u"已添加：" + kLine,
     "https://www.baidu.com/s?wd=13800138000&rsv_dl=1"},
    {"RefusedAfterRedirectElsewhere", kPlace, u"", kRefused, {}, u"无法打开查询页面：连接被拒绝。离线数据：广东省广州市",
     "http://other.example/fake"},
};

// The row name becomes part of the test name, so names must be unique within the table and use
// only letters, digits and the like, without spaces.
INSTANTIATE_TEST_SUITE_P(Table, LookupOutcomes, testing::ValuesIn(kOutcomes),
                         [](const testing::TestParamInfo<OutcomeCase> &info) { return info.param.name; });

struct AbridgedCase {
    const char *name;
    // Unlike OutcomeCase, the geocoder stays attached here; an empty string means it knows no
    // place, and the short form is then still given, with an empty second half.
    std::u16string place;
    std::u16string page;
    std::optional<LoadFailure> failure;
    std::string address;
    std::optional<std::pair<std::u16string, std::u16string>> abridged; // none: the line needs no few words
};

void PrintTo(const AbridgedCase &c, std::ostream *out)
{
    *out << c.name;
}

class LookupAbridged : public LookupTest, public testing::WithParamInterface<AbridgedCase> {};

// A lookup without a line comes down to its reason in a few words and the
// offline place, given right after its line; one with a line to nothing.
TEST_P(LookupAbridged, LineWithoutAResultComesDownToReasonAndPlace)
{
    const AbridgedCase &c = GetParam();
    geocoder.places[kNumber] = c.place;
    lookup.Query(kNumber);
    browser.EndLoad(browser.CurrentLoad(), c.page, c.failure, c.address);
    if (!c.abridged) {
        EXPECT_TRUE(status.abridged.empty());
        return;
    }
    // Stops the test if the count is wrong, since front() on an empty vector is undefined.
    ASSERT_EQ(status.abridged.size(), 1u);
    EXPECT_EQ(status.abridged.front(), *c.abridged);
    EXPECT_EQ(status.abridgedAfter.front(), 2u); // after its own line, not the loading one
}

// Expected back in full in the rows that use it: only the reason is shortened, while the place is
// passed on uncut.
const std::u16string kLongestPlace = u"贵州省黔西南布依族苗族自治州";
const std::string kVerification = "https://wappass.baidu.com/static/captcha/tuxing.html";

// Most short reasons are the words of the full line, but some differ: HTTP 状态 503 becomes HTTP
// 503, and a detour drops the host altogether. The literal in a pair starts as a character pointer
// and is converted to a string when the row is built.
const AbridgedCase kAbridged[] = {
    {"Appended", kPlace, kLocationPage, {}, FakeBrowser::kSearchPage, {}},
    {"NoMarker", kLongestPlace, u"没有找到相关结果", {}, FakeBrowser::kSearchPage,
     std::pair{u"无归属地信息", kLongestPlace}},
    {"NoMarkerNoPlace", u"", u"没有找到相关结果", {}, FakeBrowser::kSearchPage, std::pair{u"无归属地信息", u""}},
    {"Refused", kLongestPlace, u"", kRefused, FakeBrowser::kSearchPage, std::pair{u"连接被拒绝", kLongestPlace}},
    {"HostNotFound", kPlace, u"", LoadFailure{LoadFailure::Kind::HostNotFound, 0}, FakeBrowser::kSearchPage,
     std::pair{u"找不到服务器", kPlace}},
    {"TimedOut", kPlace, u"", LoadFailure{LoadFailure::Kind::TimedOut, 0}, FakeBrowser::kSearchPage,
     std::pair{u"连接超时", kPlace}},
    {"Unresponsive", kPlace, u"", LoadFailure{LoadFailure::Kind::Unresponsive, 0}, FakeBrowser::kSearchPage,
     std::pair{u"页面没有响应", kPlace}},
    {"Certificate", kPlace, u"", LoadFailure{LoadFailure::Kind::Certificate, 0}, FakeBrowser::kSearchPage,
     std::pair{u"证书无效", kPlace}},
    {"Http503", kPlace, u"Service Unavailable", LoadFailure{LoadFailure::Kind::HttpStatus, 503},
     FakeBrowser::kSearchPage, std::pair{u"HTTP 503", kPlace}},
    {"Network", kPlace, u"", LoadFailure{LoadFailure::Kind::Network, 0}, FakeBrowser::kSearchPage,
     std::pair{u"网络错误", kPlace}},
    {"Detour", kLongestPlace, kLocationPage, {}, kVerification, std::pair{u"可能需要验证", kLongestPlace}},
    // The detour is the news, whatever status the verification page came with.
    {"DetourWithErrorStatus", kPlace, kLocationPage, LoadFailure{LoadFailure::Kind::HttpStatus, 403}, kVerification,
     std::pair{u"可能需要验证", kPlace}},
};

INSTANTIATE_TEST_SUITE_P(Table, LookupAbridged, testing::ValuesIn(kAbridged),
                         [](const testing::TestParamInfo<AbridgedCase> &info) { return info.param.name; });

struct ReadErrorCase {
    const char *name;
    // An exception_ptr lets one table hold exceptions of different types and rethrow them with
    // their type intact; storing them through a common base by value would slice them.
    std::exception_ptr error;
    bool browserGone; // a BrowserError, not only an unreadable page
    std::u16string said;
};

void PrintTo(const ReadErrorCase &c, std::ostream *out)
{
    *out << c.name;
}

class LookupReadErrors : public LookupTest, public testing::WithParamInterface<ReadErrorCase> {};

// The status line says it, and the error goes on to the window's error box.
TEST_P(LookupReadErrors, AreSaidThenThrownOn)
{
    const ReadErrorCase &c = GetParam();
    geocoder.places[kNumber] = kPlace;
    results.lines = {u"手机号码 1"};
    lookup.Query(kNumber);
    // Set after Query and before the load ends, because the page is read when the completed status
    // arrives.
    browser.readError = c.error;
    std::string thrown;
    bool wasBrowserError = false;
    // The fake browser calls the handler directly, so an exception leaving StatusTextChange passes
    // through EndLoad and can be caught here. Two catch clauses are needed to tell whether the
    // type survived.
    try {
        browser.EndLoad(browser.CurrentLoad(), kLocationPage);
        ADD_FAILURE() << "nothing was thrown";
    } catch (const lookup::BrowserError &error) {
        wasBrowserError = true;
        thrown = error.what();
    } catch (const lookup::PageTextError &error) {
        thrown = error.what();
    }
    EXPECT_EQ(wasBrowserError, c.browserGone);
    // An exception_ptr gives no access to its message, so the original is thrown again just to
    // read what().
    try {
        std::rethrow_exception(c.error);
    } catch (const std::exception &error) {
        EXPECT_EQ(thrown, error.what()) << "thrown on as it came";
    }
    // The geocoder knows this number, yet the expected line has no offline place: a read error is
    // told by itself.
    const std::vector<std::u16string> expected = {u"正在查询 13800138000…", c.said};
    EXPECT_EQ(status.shown, expected);
    EXPECT_EQ(results.lines, std::vector<std::u16string>{u"手机号码 1"});
}

// A PageTextError is told with 无法读取页面： in front of its reason, while a BrowserError is told by its
// own message alone.
const ReadErrorCase kReadErrors[] = {
    {"NoBody", std::make_exception_ptr(lookup::PageTextError(lookup::kNoBodyReason)), false,
     u"无法读取页面：页面没有正文"},
    {"NotText", std::make_exception_ptr(lookup::PageTextError(lookup::kNotTextReason)), false,
     u"无法读取页面：页面正文不是文本"},
    {"Unreadable", std::make_exception_ptr(lookup::PageTextError(lookup::kUnreadableReason)), false,
     u"无法读取页面：页面文本无法读取"},
    {"NoBrowser", std::make_exception_ptr(lookup::BrowserError("没有可用的浏览器组件")), true,
     u"没有可用的浏览器组件"},
};

INSTANTIATE_TEST_SUITE_P(Table, LookupReadErrors, testing::ValuesIn(kReadErrors),
                         [](const testing::TestParamInfo<ReadErrorCase> &info) { return info.param.name; });

TEST_F(LookupTest, BlankPageAfterALineSaysNothing)
{
    lookup.Query(kNumber);
    browser.EndLoad(browser.CurrentLoad(), kLocationPage);
    ASSERT_EQ(status.shown.back(), u"已添加：" + kLine);
    // An added line sends the browser to a blank page, and that load ends like any other. Stopping
    // here if it was not started keeps the next EndLoad from ending the wrong load.
    ASSERT_EQ(browser.calls.back(), "Navigate about:blank");

    browser.EndLoad(browser.CurrentLoad(), u"");
    EXPECT_EQ(status.shown.size(), 2u);
    EXPECT_EQ(status.shown.back(), u"已添加：" + kLine);
    EXPECT_EQ(results.lines, std::vector<std::u16string>{kLine});
}

TEST_F(LookupTest, StatusTextsBeforeTheEndSayNothing)
{
    lookup.Query(kNumber);
    browser.pageText = kLocationPage;
    // The last text has a trailing space, so it is not the completed status, which must match
    // exactly. The page is ready with a valid result, so a match that is too loose would show up
    // as an extra line and a page read.
    for (std::u16string_view text : {u"正在打开网页", u"", u"完成 "})
        browser.handler(text);
    EXPECT_EQ(status.shown, std::vector<std::u16string>{u"正在查询 13800138000…"});
    EXPECT_EQ(browser.pageReads, 0);
}

// The user asks again before the first page is in: only the second query's
// page reports, with the second number's offline answer.
TEST_F(LookupTest, OlderQuerysPageSaysNothingOnceANewerIsAsked)
{
    geocoder.places = {{u"13800138000", u"广东省广州市"}, {u"13900139000", u"上海市"}};
    lookup.Query(u"13800138000");
    // Taken before the second query, because CurrentLoad then refers to the newer load and the
    // first could no longer be ended.
    const auto first = browser.CurrentLoad();
    lookup.Query(u"13900139000");
    const auto second = browser.CurrentLoad();

    // The outdated page holds a valid result on purpose: if it were still judged, a line would be
    // listed and the empty list at the end would fail.
    browser.EndLoad(first, kLocationPage);
    browser.EndLoad(second, u"没有找到相关结果");
    const std::vector<std::u16string> expected = {
        u"正在查询 13800138000…",
        u"正在查询 13900139000…",
        u"页面上没有归属地信息。离线数据：上海市",
    };
    EXPECT_EQ(status.shown, expected);
    EXPECT_TRUE(results.lines.empty());
}

// A repeat leaves the browser on the page; the next query reports on its own.
TEST_F(LookupTest, EachQueryReportsItsOwnPage)
{
    // Listing the line beforehand makes the first query a repeat, so no blank page is loaded
    // between the two queries.
    results.lines = {kLine};
    lookup.Query(kNumber);
    browser.EndLoad(browser.CurrentLoad(), kLocationPage);
    lookup.Query(u"13900139000");
    browser.EndLoad(browser.CurrentLoad(), u"手机归属地 手机号码 13900139000 上海 查");
    const std::vector<std::u16string> expected = {
        u"正在查询 13800138000…",
        u"已在列表中：" + kLine,
        u"正在查询 13900139000…",
        u"已添加：手机号码 13900139000 上海",
    };
    EXPECT_EQ(status.shown, expected);
}

// A paste of any length is sent whole, but the status line shows only as
// much of it as a number can be.
TEST_F(LookupTest, LongPasteIsShownCut)
{
    const std::u16string pasted(32767, u'8');
    lookup.Query(pasted);
    EXPECT_EQ(browser.calls.back(), "Navigate https://www.baidu.com/s?wd=" + std::string(32767, '8'));
    // Two ellipses meet here: one marks the cut number, the other belongs to the loading text.
    EXPECT_EQ(status.shown.back(), u"正在查询 " + std::u16string(31, u'8') + u"……");
}

TEST(ShownNumber, CutsOnlyWhatIsTooLongAndNeverHalfACharacter)
{
    // The limit is 32 units: 32 ones pass unchanged, while 33 units become 31 plus the ellipsis,
    // which is 32 again. The ellipsis counts towards the limit.
    const std::u16string longest(lookup::kLongestShownNumber, u'1');
    EXPECT_EQ(lookup::ShownNumber(u"13800138000"), u"13800138000");
    EXPECT_EQ(lookup::ShownNumber(longest), longest);
    EXPECT_EQ(lookup::ShownNumber(longest + u"2"), std::u16string(31, u'1') + u"…");
    // A character outside the basic plane would be cut between its two units.
    const std::u16string wide = std::u16string(30, u'1') + u"\U0001F4DE\U0001F4DE";
    // Each symbol takes two units, so the text has 34. A cut at 31 would fall inside the first
    // symbol, so it moves back to 30.
    EXPECT_EQ(lookup::ShownNumber(wide), std::u16string(30, u'1') + u"…");
    // With 29 digits the text has 33 units, still too long, but the first symbol ends exactly at
    // 31 and is kept whole.
    EXPECT_EQ(lookup::ShownNumber(std::u16string(29, u'1') + u"\U0001F4DE\U0001F4DE"),
              std::u16string(29, u'1') + u"\U0001F4DE…");
}

TEST_F(LookupTest, EmptyNumberShowsNothing)
{
    EXPECT_EQ(lookup.Query(u""), lookup::QueryOutcome::EmptyNumber);
    EXPECT_TRUE(status.shown.empty());
    EXPECT_TRUE(browser.calls.empty());

    // Nor does it end a lookup still loading.
    lookup.Query(kNumber);
    const auto load = browser.CurrentLoad();
    // An empty query returns before it touches the browser or the pending lookup, so the load
    // taken above is still the one being waited for.
    EXPECT_EQ(lookup.Query(u""), lookup::QueryOutcome::EmptyNumber);
    browser.EndLoad(load, kLocationPage);
    const std::vector<std::u16string> expected = {u"正在查询 13800138000…", u"已添加：" + kLine};
    EXPECT_EQ(status.shown, expected);
}

// The offline data may load while the first page is on its way.
TEST_F(LookupTest, GeocoderArrivingDuringALookupAnswersIt)
{
    lookup.SetGeocoder(nullptr);
    lookup.Query(kNumber);
    // Lookup is given only its address, so it has to live until the load has ended.
    PlaceBook late;
    late.places[kNumber] = u"广东省广州市";
    lookup.SetGeocoder(&late);
    // The place is looked up when the outcome is told and not when the query starts, so a geocoder
    // set in between is used.
    browser.EndLoad(browser.CurrentLoad(), u"", kRefused);
    EXPECT_EQ(status.shown.back(), u"无法打开查询页面：连接被拒绝。离线数据：广东省广州市");
}

// The address offered is always the latest query's, and a query under way
// offers none.
TEST_F(LookupTest, OffersTheAddressOfTheQueryItSpeaksOf)
{
    lookup.Query(u"13800138000");
    browser.EndLoad(browser.CurrentLoad(), u"没有找到相关结果");
    lookup.Query(u"1 3&x");
    EXPECT_EQ(status.offered.back(), "");
    browser.EndLoad(browser.CurrentLoad(), u"", kRefused);
    lookup.Query(u"13900139000");
    browser.EndLoad(browser.CurrentLoad(), u"手机归属地 手机号码 13900139000 上海 查");
    // Each query adds two entries, one for its loading line and one for its outcome. In the
    // second, "1 3&x" is sent as 1%203%26x. The third found a line, so both of its entries are
    // empty.
    const std::vector<std::string> expected = {
        "", "https://www.baidu.com/s?wd=13800138000",
        "", "https://www.baidu.com/s?wd=1%203%26x",
        "", "",
    };
    EXPECT_EQ(status.offered, expected);
    ASSERT_EQ(status.shown.size(), expected.size());
}

TEST_F(LookupTest, ReadErrorOffersTheAddress)
{
    lookup.Query(kNumber);
    browser.readError = std::make_exception_ptr(lookup::PageTextError(lookup::kNoBodyReason));
    // The address must be offered before the exception leaves, since nothing in Lookup runs
    // afterwards.
    EXPECT_THROW(browser.EndLoad(browser.CurrentLoad(), kLocationPage), lookup::PageTextError);
    const std::vector<std::string> expected = {"", "https://www.baidu.com/s?wd=13800138000"};
    EXPECT_EQ(status.offered, expected);
}

TEST_F(LookupTest, ClearEmptiesTheListAndSaysNothing)
{
    lookup.Query(kNumber);
    browser.EndLoad(browser.CurrentLoad(), kLocationPage);
    // Forgets the calls made by the query and by the reset to a blank page, so that an empty list
    // below speaks for Clear alone.
    browser.calls.clear();
    lookup.Clear();
    EXPECT_TRUE(results.lines.empty());
    EXPECT_TRUE(browser.calls.empty());
    // Still the loading line and the outcome line: clearing adds no text and leaves the last one
    // standing.
    EXPECT_EQ(status.shown.size(), 2u);
}

} // namespace
