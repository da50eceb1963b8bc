// The lookup driver's clocks and its stale ends, with an engine played by
// the test: each row forces one order of the driver's calls, the engine's
// answers and the clocks, which a real engine shows only under load. A
// clock meant to fire is a millisecond long; one that must not is an hour.

#include "LookupDriver.h"
#include "ResultCapture.h"

#include <QCoreApplication>
#include <QObject>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <functional>
#include <string>
#include <utility>

namespace {

using namespace std::chrono_literals;
using Kind = lookup::LoadFailure::Kind;
using Steps = std::function<void(LookupDriver &, std::uint64_t request)>;

const std::string kShownAddress = "https://shown.test/";

// Records what the driver asks of it; answers only when the row says so.
class ScriptedEngine : public LookupEngine {
public:
    QStringList calls;
    bool shown = false;            // something of the load has shown
    bool answersProbe = false;     // the renderer answers the probe at once
    std::function<void()> pending; // a probe's answer, held

    void load(std::uint64_t, std::string_view address) override
    {
        calls << QStringLiteral("load %1").arg(QString::fromUtf8(address.data(), qsizetype(address.size())));
    }
    void stopLoading() override { calls << QStringLiteral("stop"); }
    void readText(std::uint64_t) override { calls << QStringLiteral("read"); }
    std::string abandonPage() override
    {
        calls << QStringLiteral("abandon");
        return kShownAddress;
    }
    void letGo() override { calls << QStringLiteral("let go"); }
    void lookupEnded() override { calls << QStringLiteral("ended"); }
    bool loadShown() const override { return shown; }
    void probeRenderer(std::function<void()> answered) override
    {
        calls << QStringLiteral("probe");
        if (answersProbe)
            answered();
        else
            pending = std::move(answered);
    }
    void reloadInFreshPage() override { calls << QStringLiteral("reload"); }
};

// Waits out a timer of this length started now: every clock that was due
// before it has fired by then, as Qt fires timers in the order they are due.
void passTimer(std::chrono::milliseconds length)
{
    bool passed = false;
    QTimer::singleShot(length, [&passed] { passed = true; });
    QTRY_VERIFY(passed);
}

} // namespace

Q_DECLARE_METATYPE(Steps)
Q_DECLARE_METATYPE(std::optional<lookup::LoadFailure>)

class tst_LookupDriver : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void timeLimit_data();
    void timeLimit();
    void staleEnds_data();
    void staleEnds();
    void rendererCheck_data();
    void rendererCheck();
    void letGoBetweenLookups();

private:
    void makeDriver(const lookup::BrowserTimes &times);

    QObject m_context;
    ScriptedEngine m_engine;
    std::unique_ptr<LookupDriver> m_driver;
    QStringList m_reports; // the text each report made readable
};

void tst_LookupDriver::init()
{
    m_engine = ScriptedEngine();
    m_reports.clear();
}

void tst_LookupDriver::cleanup()
{
    m_driver.reset();
}

void tst_LookupDriver::makeDriver(const lookup::BrowserTimes &times)
{
    m_driver = std::make_unique<LookupDriver>(&m_context, m_engine, times);
    m_driver->setStatusTextHandler([this](std::u16string_view status) {
        QVERIFY(status == lookup::kCompletedStatus);
        try {
            m_reports << QString::fromStdU16String(m_driver->report().pageText());
        } catch (const lookup::PageTextError &) {
            m_reports << QStringLiteral("(no text)");
        }
    });
}

void tst_LookupDriver::timeLimit_data()
{
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<std::optional<lookup::LoadFailure>>("failure");
    QTest::addColumn<QStringList>("calls");

    const std::optional<lookup::LoadFailure> timedOut = lookup::LoadFailure{Kind::TimedOut, 0};
    QTest::newRow("nothing loaded: timed out")
        << Steps([](LookupDriver &, std::uint64_t) {}) << timedOut << QStringList{"load a", "abandon", "ended"};
    QTest::newRow("loaded, its text never given: not responding")
        << Steps([](LookupDriver &d, std::uint64_t request) { d.readText(request); })
        << std::optional(lookup::LoadFailure{Kind::Unresponsive, 0}) << QStringList{"load a", "read", "abandon", "ended"};
    QTest::newRow("loaded, then a document of the page's own came: timed out")
        << Steps([](LookupDriver &d, std::uint64_t request) {
               d.readText(request);
               d.documentReplaced(request);
           })
        << timedOut << QStringList{"load a", "read", "abandon", "ended"};
}

// The time limit ends the lookup with its page; the text the engine gives
// after it is of no lookup.
void tst_LookupDriver::timeLimit()
{
    QFETCH(Steps, steps);
    QFETCH(std::optional<lookup::LoadFailure>, failure);
    QFETCH(QStringList, calls);

    makeDriver({.loadTimeLimit = 1ms, .idleRelease = 1h, .rendererCheck = 1h});
    m_driver->navigate("a");
    const std::uint64_t request = m_driver->current();
    steps(*m_driver, request);
    QTRY_COMPARE(m_reports.size(), 1);
    QCOMPARE(m_engine.calls, calls);
    QCOMPARE(m_driver->report().failure(), failure);
    QCOMPARE(m_driver->report().address(), kShownAddress);
    QVERIFY(!m_driver->underWay());

    m_driver->end(request, std::u16string(u"late"), std::nullopt, "a");
    // Reports are delivered in order: one of a later lookup follows any of the late text.
    m_driver->navigate("b");
    m_driver->end(m_driver->current(), std::u16string(u"b"), std::nullopt, "b");
    QTRY_COMPARE(m_reports.size(), 2);
    QCOMPARE(m_reports.last(), QStringLiteral("b"));
}

void tst_LookupDriver::staleEnds_data()
{
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<QStringList>("reported");

    QTest::newRow("ended after a Stop") << Steps([](LookupDriver &d, std::uint64_t first) {
        d.stop();
        d.end(first, std::u16string(u"first"), std::nullopt, "a");
    }) << QStringList{"b"};
    QTest::newRow("overtaken by the next query") << Steps([](LookupDriver &d, std::uint64_t first) {
        d.navigate("c");
        d.end(first, std::u16string(u"first"), std::nullopt, "a");
    }) << QStringList{"b"};
    QTest::newRow("ended twice") << Steps([](LookupDriver &d, std::uint64_t first) {
        d.end(first, std::u16string(u"once"), std::nullopt, "a");
        d.end(first, std::u16string(u"twice"), std::nullopt, "a");
    }) << QStringList{"once", "b"};
    QTest::newRow("its text asked for after its end") << Steps([](LookupDriver &d, std::uint64_t first) {
        d.end(first, std::u16string(u"once"), std::nullopt, "a");
        d.readText(first);
    }) << QStringList{"once", "b"};
}

// Only the request under way ends, and only once; a text asked for by an
// engine's late word of an ended one is never read.
void tst_LookupDriver::staleEnds()
{
    QFETCH(Steps, steps);
    QFETCH(QStringList, reported);

    makeDriver({.loadTimeLimit = 1h, .idleRelease = 1h, .rendererCheck = 1h});
    m_driver->navigate("a");
    steps(*m_driver, m_driver->current());
    QVERIFY(!m_engine.calls.contains(QStringLiteral("read")));
    // Whatever was reported is delivered now, before the next query makes it stale.
    QCoreApplication::sendPostedEvents();
    m_driver->navigate("b");
    m_driver->end(m_driver->current(), std::u16string(u"b"), std::nullopt, "b");
    QTRY_COMPARE(m_reports.size(), reported.size());
    QCOMPARE(m_reports, reported);
}

void tst_LookupDriver::rendererCheck_data()
{
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("answers");
    QTest::addColumn<QStringList>("calls");

    QTest::newRow("the load has shown: its renderer is not asked") << true << false << QStringList{"load a"};
    QTest::newRow("the renderer answers: the load is waited for") << false << true
                                                                   << QStringList{"load a", "probe"};
    QTest::newRow("the renderer never answers: once more in a fresh page")
        << false << false << QStringList{"load a", "probe", "reload"};
}

// The check runs from the load's start; a load moved to a fresh page is not
// checked again, whatever its renderer does.
void tst_LookupDriver::rendererCheck()
{
    QFETCH(bool, shown);
    QFETCH(bool, answers);
    QFETCH(QStringList, calls);

    constexpr auto check = 1ms;
    makeDriver({.loadTimeLimit = 1h, .idleRelease = 1h, .rendererCheck = check});
    m_engine.shown = shown;
    m_engine.answersProbe = answers;
    m_driver->navigate("a");
    m_driver->loadIssued(m_driver->current());
    // Two rounds of the check: the probe, and the verdict on its answer.
    passTimer(check * 20);
    passTimer(check * 20);
    QCOMPARE(m_engine.calls, calls);
    if (calls.contains(QStringLiteral("reload"))) {
        m_driver->loadIssued(m_driver->current()); // the fresh page's load
        passTimer(check * 20);
        passTimer(check * 20);
        QCOMPARE(m_engine.calls, calls);
        m_engine.pending(); // the old renderer's answer, at last
    }
    QVERIFY(m_driver->underWay());
    QVERIFY(m_reports.isEmpty());
}

// The browser goes after standing idle, never while a lookup is under way;
// the clock starts again from the lookup's report.
void tst_LookupDriver::letGoBetweenLookups()
{
    constexpr auto idle = 1ms;
    makeDriver({.loadTimeLimit = 1h, .idleRelease = idle, .rendererCheck = 1h});
    m_driver->navigate("a");
    passTimer(idle * 20);
    QCOMPARE(m_engine.calls, QStringList{"load a"});
    m_driver->end(m_driver->current(), std::u16string(u"a"), std::nullopt, "a");
    QTRY_COMPARE(m_engine.calls, (QStringList{"load a", "ended", "let go"}));
    QCOMPARE(m_reports, QStringList{"a"});
}

QTEST_GUILESS_MAIN(tst_LookupDriver)
#include "tst_lookupdriver.moc"
