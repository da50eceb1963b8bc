/*
 * Checks a browser that accepts calls before it has an engine, using the fake's record to see what
 * reaches the engine on Attach and after. Until then it keeps the latest navigation and the status
 * handler, and a Stop discards the navigation.
 */
#include "DeferredBrowser.h"
#include "FakeBrowser.h"
#include "QueryRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(DeferredBrowser, QueryBeforeAttachStartsOnAttach)
{
    lookup::DeferredBrowser deferred;
    FakeBrowser engine;
    ASSERT_EQ(lookup::SubmitQuery(u"138", deferred), lookup::QueryOutcome::Started);
    ASSERT_EQ(lookup::SubmitQuery(u"139", deferred), lookup::QueryOutcome::Started);
    EXPECT_TRUE(engine.calls.empty());

    // Query 139 arrives as a Stop and a Navigate, while 138 leaves no trace, not even its Stop.
    deferred.Attach(engine);
    const std::vector<std::string> expected = {"Stop", "Navigate https://www.baidu.com/s?wd=139"};
    EXPECT_EQ(engine.calls, expected) << "only the last query is still wanted";
}

TEST(DeferredBrowser, StopBeforeAttachCancelsTheHeldQuery)
{
    lookup::DeferredBrowser deferred;
    FakeBrowser engine;
    deferred.Navigate("https://www.baidu.com/s?wd=1");
    deferred.Stop();
    deferred.Attach(engine);
    // The cancelling Stop is not replayed either.
    EXPECT_TRUE(engine.calls.empty());
}

TEST(DeferredBrowser, HandlerSetEarlyReachesTheEngine)
{
    lookup::DeferredBrowser deferred;
    FakeBrowser engine;
    std::u16string seen;
    deferred.SetStatusTextHandler([&](std::u16string_view text) { seen = text; });
    deferred.Attach(engine);
    // An assertion that ends the test, because the handler is called next.
    ASSERT_TRUE(engine.handler);
    engine.handler(u"完成");
    EXPECT_EQ(seen, u"完成");
}

TEST(DeferredBrowser, AfterAttachCallsGoStraightThrough)
{
    lookup::DeferredBrowser deferred;
    FakeBrowser engine;
    EXPECT_THROW(deferred.PageText(), lookup::PageTextError);
    deferred.Attach(engine);
    // Set after Attach, so the text must be read from the engine at the time of the call.
    engine.pageText = u"手机归属地";
    EXPECT_EQ(deferred.PageText(), u"手机归属地");
    deferred.Stop();
    deferred.Navigate("about:blank");
    const std::vector<std::string> expected = {"Stop", "Navigate about:blank"};
    EXPECT_EQ(engine.calls, expected);
}

} // namespace
