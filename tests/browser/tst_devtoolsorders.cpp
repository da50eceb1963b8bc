// The Chromium binding against a browser played by the test: a relay put on
// PATH as chromium hands the binding's pipe to a peer here, which answers
// its commands and sends its events in exactly the orders the rows give.
// The orders are those Chromium may take under load, where a lucky run shows
// only one of them.

#include "BrowserRig.h"
#include "ChromiumProcess.h"
#include "DevToolsPeer.h"
#include "EngineTestTimes.h"
#include "FixturePages.h"
#include "ProcessMemory.h"
#include "QueryRules.h"
#include "ResultCapture.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <functional>
#include <memory>

namespace {

using fixture::blockLine;

constexpr int kWait = DevToolsPeer::kWait;
// The rows answer at once; only those of the renderer's check wait for it.
constexpr lookup::BrowserTimes kRowTimes{.rendererCheck = std::chrono::hours(1)};
using enginetimes::kSettle;

const QString kContext = QStringLiteral("CONTEXT-1");
const QString kPage = QStringLiteral("PAGE-1"); // the target, and its main frame
const QString kSession = QStringLiteral("SESSION-1");
const QString kNumber = QStringLiteral("13800138000");
const QString kOtherNumber = QStringLiteral("13900139000");
const QString kNoBlockText = QStringLiteral("百度一下\n没有找到相关结果");
const QString kUserAgent = DevToolsPeer::headlessUserAgent();

// The body's text of a results page holding the number's location block.
QString blockText(const QString &number)
{
    return QStringLiteral("百度一下\n手机归属地 手机号码 %1 甲地 移动 查询").arg(number);
}

QString searchAddress(const QString &number)
{
    return QString::fromStdString(lookup::SearchAddress(number.toStdU16String()));
}

} // namespace

// One navigation of the main frame: the Page.navigate it answers (none for
// one the page starts itself), its loader and its address.
struct Navigation {
    QJsonObject command;
    QString loaderId;
    QString url;
};

class tst_DevToolsOrders;
using Order = std::function<void(tst_DevToolsOrders &)>;
Q_DECLARE_METATYPE(Order)

class tst_DevToolsOrders : public QObject {
    Q_OBJECT

public:
    // The steps the rows are written in; each is one message of the
    // browser's, or one call of the binding's user.
    Navigation query(const QString &number = kNumber);
    void stop() { m_rig->browser().Stop(); }
    void answer(const Navigation &navigation);
    void answerFailed(const Navigation &navigation, const QString &errorText);
    void commit(const Navigation &navigation);
    void loaded(const Navigation &navigation);
    void loadingFailed(const Navigation &navigation, const QString &type);
    void responded(const Navigation &navigation, int status);
    // A navigation the page starts itself, committed at once.
    Navigation pageNavigates(const QString &url);
    void navigatedWithinDocument(const QString &url);
    // The text read: its world, then its evaluation, each waited for.
    QJsonObject readStarts();
    QJsonObject worldMade(const QJsonObject &world);
    void textGiven(const QJsonObject &evaluation, const QString &text);
    void read(const QString &text);
    // The blank page the capture sends the browser to after a line, shown.
    void blankPage();
    DevToolsPeer &peer() { return m_peer; }

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void orders_data();
    void orders();
    void setUpAnsweredLate();
    void browserGone_data();
    void browserGone();
    void textReadAfterTimeLimit();
    void framing_data();
    void framing();
    void letGoWithoutWaiting();
    void rendererCheck_data();
    void rendererCheck();
    void noCollectionBeforeQuery();
    void collectionWhenIdle();

private:
    void startBrowser(const lookup::BrowserTimes &times = kRowTimes);
    void attachPage();
    void attachTarget();
    void finishSetUp(QSignalSpy &ready);
    void answerSetUp();
    QJsonObject take(const QString &method);
    void expectOneReport(const QString &outcome, const QString &error, const QString &failure,
                         const QStringList &lines, const QString &address);
    // A whole lookup whose page holds the number's block.
    void lookUp(const QString &number);

    QTemporaryDir m_bin; // put first on PATH, with the relay as chromium
    DevToolsPeer m_peer;
    std::unique_ptr<BrowserRig> m_rig;
    int m_loaders = 0;
    int m_worlds = 0;
    bool m_lost = false; // a command did not come: the rest of the row would only wait
};

void tst_DevToolsOrders::initTestCase()
{
    QVERIFY(m_bin.isValid());
    QVERIFY(QFile::link(QStringLiteral(QUORVANE_DEVTOOLS_RELAY), m_bin.filePath(QStringLiteral("chromium"))));
    qputenv("PATH", QFile::encodeName(m_bin.path()) + ':' + qgetenv("PATH"));
    QVERIFY(m_peer.listen());
    qputenv("QUORVANE_PEER_SOCKET", QFile::encodeName(m_peer.socketPath()));
}

void tst_DevToolsOrders::init()
{
    m_lost = false;
    startBrowser();
    answerSetUp();
}

void tst_DevToolsOrders::cleanup()
{
    // The relay ends with the peer's end, and the binding need not wait for it.
    m_peer.close();
    m_rig.reset();
    qunsetenv("QUORVANE_PEER_TRICKLE");
    qunsetenv("QUORVANE_PEER_DEAF");
}

void tst_DevToolsOrders::startBrowser(const lookup::BrowserTimes &times)
{
    const int before = m_peer.connections();
    m_rig = std::make_unique<BrowserRig>(times);
    QTRY_VERIFY_WITH_TIMEOUT(m_peer.connections() > before, kWait);
}

QJsonObject tst_DevToolsOrders::take(const QString &method)
{
    if (m_lost)
        return {};
    QJsonObject command = m_peer.take(method);
    m_lost = command.isEmpty();
    const QStringList came = m_peer.received();
    [&] {
        QVERIFY2(!m_lost, qPrintable(method + " did not come; the last that came: "
                                     + came.mid(came.size() - 12).join(u' ')));
    }();
    return command;
}

// The browser context and the page, up to the page's session.
void tst_DevToolsOrders::attachPage()
{
    m_peer.answer(take("Target.createBrowserContext"), {{"browserContextId", kContext}});
    m_peer.answer(take("Fetch.enable"));
    attachTarget();
}

// The page itself, made and attached; a page made again after one was
// discarded gets the same names, which the binding knows no better than Chromium's.
void tst_DevToolsOrders::attachTarget()
{
    m_peer.answer(take("Target.createTarget"), {{"targetId", kPage}});
    const QJsonObject attach = take("Target.attachToTarget");
    // Chromium reports the attachment before it answers.
    m_peer.event("Target.attachedToTarget",
                 {{"sessionId", kSession},
                  {"targetInfo", QJsonObject{{"targetId", kPage},
                                             {"type", "page"},
                                             {"title", "about:blank"},
                                             {"url", "about:blank"},
                                             {"attached", true},
                                             {"canAccessOpener", false},
                                             {"browserContextId", kContext}}},
                  {"waitingForDebugger", false}});
    m_peer.answer(attach, {{"sessionId", kSession}});
}

// The page's own set-up, its identity and the guard over other targets.
void tst_DevToolsOrders::finishSetUp(QSignalSpy &ready)
{
    for (const char *method :
         {"Page.enable", "Page.setLifecycleEventsEnabled", "Network.enable", "Network.emulateNetworkConditionsByRule"})
        m_peer.answer(take(method));
    m_peer.answer(take("Page.addScriptToEvaluateOnNewDocument"), {{"identifier", "1"}});
    m_peer.answer(take("Browser.getVersion"), {{"protocolVersion", "1.3"},
                                               {"product", "HeadlessChrome/120.0.6099.224"},
                                               {"revision", "@0"},
                                               {"userAgent", kUserAgent},
                                               {"jsVersion", "12.0.267.17"}});
    const QJsonObject identity = take("Emulation.setUserAgentOverride");
    QVERIFY(!identity.value("params").toObject().value("userAgent").toString().contains("Headless"));
    m_peer.answer(identity);
    m_peer.answer(take("Target.setAutoAttach"));
    QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 1, kWait);
}

// The whole set-up, from which every row starts with a ready page.
void tst_DevToolsOrders::answerSetUp()
{
    QSignalSpy ready(m_rig->engineObject(), SIGNAL(ready()));
    attachPage();
    finishSetUp(ready);
}

Navigation tst_DevToolsOrders::query(const QString &number)
{
    m_rig->query(number);
    Navigation navigation{take("Page.navigate"), QStringLiteral("LOADER-%1").arg(++m_loaders), {}};
    navigation.url = navigation.command.value("params").toObject().value("url").toString();
    return navigation;
}

void tst_DevToolsOrders::answer(const Navigation &navigation)
{
    m_peer.answer(navigation.command, {{"frameId", kPage}, {"loaderId", navigation.loaderId}});
}

void tst_DevToolsOrders::answerFailed(const Navigation &navigation, const QString &errorText)
{
    m_peer.answer(navigation.command,
                  {{"frameId", kPage}, {"loaderId", navigation.loaderId}, {"errorText", errorText}});
}

void tst_DevToolsOrders::commit(const Navigation &navigation)
{
    const QJsonObject frame{{"id", kPage},
                            {"loaderId", navigation.loaderId},
                            {"url", navigation.url},
                            {"domainAndRegistry", "baidu.com"},
                            {"securityOrigin", "https://www.baidu.com"},
                            {"mimeType", "text/html"},
                            {"secureContextType", "Secure"},
                            {"crossOriginIsolatedContextType", "NotIsolated"},
                            {"gatedAPIFeatures", QJsonArray()}};
    m_peer.event("Page.frameNavigated", {{"frame", frame}, {"type", "Navigation"}}, kSession);
}

void tst_DevToolsOrders::loaded(const Navigation &navigation)
{
    m_peer.event("Page.lifecycleEvent",
                 {{"frameId", kPage}, {"loaderId", navigation.loaderId}, {"name", "load"}, {"timestamp", 1000.5}},
                 kSession);
}

void tst_DevToolsOrders::loadingFailed(const Navigation &navigation, const QString &type)
{
    m_peer.event("Network.loadingFailed",
                 {{"requestId", navigation.loaderId},
                  {"timestamp", 1000.25},
                  {"type", type},
                  {"errorText", "net::ERR_CONNECTION_RESET"},
                  {"canceled", false}},
                 kSession);
}

void tst_DevToolsOrders::responded(const Navigation &navigation, int status)
{
    m_peer.event("Network.responseReceived",
                 {{"requestId", navigation.loaderId},
                  {"loaderId", navigation.loaderId},
                  {"frameId", kPage},
                  {"timestamp", 1000.1},
                  {"type", "Document"},
                  {"response", QJsonObject{{"url", navigation.url},
                                           {"status", status},
                                           {"statusText", ""},
                                           {"mimeType", "text/html"}}}},
                 kSession);
}

Navigation tst_DevToolsOrders::pageNavigates(const QString &url)
{
    Navigation navigation{{}, QStringLiteral("LOADER-%1").arg(++m_loaders), url};
    commit(navigation);
    return navigation;
}

void tst_DevToolsOrders::navigatedWithinDocument(const QString &url)
{
    m_peer.event("Page.navigatedWithinDocument", {{"frameId", kPage}, {"url", url}, {"navigationType", "historyApi"}},
                 kSession);
}

QJsonObject tst_DevToolsOrders::readStarts()
{
    return take("Page.createIsolatedWorld");
}

QJsonObject tst_DevToolsOrders::worldMade(const QJsonObject &world)
{
    const int context = ++m_worlds;
    m_peer.answer(world, {{"executionContextId", context}});
    QJsonObject evaluation = take("Runtime.evaluate");
    [&] { QCOMPARE(evaluation.value("params").toObject().value("contextId").toInt(), context); }();
    return evaluation;
}

void tst_DevToolsOrders::textGiven(const QJsonObject &evaluation, const QString &text)
{
    m_peer.answer(evaluation, {{"result", QJsonObject{{"type", "object"}, {"value", QJsonArray{"text", text}}}}});
}

void tst_DevToolsOrders::read(const QString &text)
{
    textGiven(worldMade(readStarts()), text);
}

void tst_DevToolsOrders::blankPage()
{
    Navigation n{take("Page.navigate"), QStringLiteral("LOADER-%1").arg(++m_loaders), {}};
    n.url = n.command.value("params").toObject().value("url").toString();
    [&] { QCOMPARE(n.url, QString::fromLatin1(lookup::kBlankAddress.data(), qsizetype(lookup::kBlankAddress.size()))); }();
    answer(n);
    commit(n);
    loaded(n);
    read(QString());
}

void tst_DevToolsOrders::lookUp(const QString &number)
{
    const Navigation navigation = query(number);
    answer(navigation);
    commit(navigation);
    loaded(navigation);
    read(blockText(number));
}

// One "完成" and no other: the row's outcome, or its reason.
void tst_DevToolsOrders::expectOneReport(const QString &outcome, const QString &error, const QString &failure,
                                         const QStringList &lines, const QString &address)
{
    if (outcome.isEmpty() && error.isEmpty()) {
        // Nothing is to come; the settle is the time it had.
        QTest::qWait(kSettle);
        QCOMPARE(m_rig->finished, 0);
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(m_rig->finished > 0, kWait);
    QTest::qWait(kSettle);
    QCOMPARE(m_rig->finished, 1);
    QCOMPARE(m_rig->outcomes, outcome.isEmpty() ? QStringList() : QStringList{outcome});
    QCOMPARE(m_rig->errors, error.isEmpty() ? QStringList() : QStringList{error});
    QCOMPARE(m_rig->results.toStringList(), lines);
    QCOMPARE(failureName(m_rig->browser().PageLoadFailure()), failure);
    QCOMPARE(QString::fromStdString(m_rig->browser().PageAddress()), address);
}

void tst_DevToolsOrders::orders_data()
{
    QTest::addColumn<Order>("order");
    QTest::addColumn<QString>("outcome"); // of the one report; none with error, nor when none is to come
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("address");

    const QString search = searchAddress(kNumber);
    const QStringList line{blockLine(kNumber)};
    const QStringList otherLine{blockLine(kOtherNumber)};
    const QString unreadable = QString::fromUtf8(lookup::kUnreadableReason);
    // Where the page sends itself: still the search service, and another number's page.
    const QString elsewhere = searchAddress(kOtherNumber) + QStringLiteral("&from=page");

    QTest::newRow("load event before the navigation's answer")
        << Order([](tst_DevToolsOrders &t) {
               const Navigation n = t.query();
               t.commit(n);
               t.loaded(n);
               t.answer(n);
               t.read(blockText(kNumber));
           })
        << "Appended" << QString() << "loaded" << line << search;
    QTest::newRow("load event after the navigation's answer")
        << Order([](tst_DevToolsOrders &t) {
               const Navigation n = t.query();
               t.answer(n);
               t.commit(n);
               t.loaded(n);
               t.read(blockText(kNumber));
           })
        << "Appended" << QString() << "loaded" << line << search;

    for (const QString &type : {QStringLiteral("Document"), QStringLiteral("Other")}) {
        QTest::addRow("main document fails before the navigation's answer, as %s", qPrintable(type))
            << Order([type](tst_DevToolsOrders &t) {
                   const Navigation n = t.query();
                   t.commit(n);
                   t.loadingFailed(n, type);
                   t.answer(n);
               })
            << "NoCandidate" << QString() << "network" << QStringList() << search;
        QTest::addRow("main document fails after the navigation's answer, as %s", qPrintable(type))
            << Order([type](tst_DevToolsOrders &t) {
                   const Navigation n = t.query();
                   t.answer(n);
                   t.commit(n);
                   t.loadingFailed(n, type);
               })
            << "NoCandidate" << QString() << "network" << QStringList() << search;
    }
    QTest::newRow("navigation refused in its answer")
        << Order([](tst_DevToolsOrders &t) { t.answerFailed(t.query(), "net::ERR_CONNECTION_REFUSED"); })
        << "NoCandidate" << QString() << "refused" << QStringList() << QString();
    QTest::newRow("navigation refused as a command")
        << Order([](tst_DevToolsOrders &t) {
               t.peer().refuse(t.query().command, -32000, "Cannot navigate to invalid URL");
           })
        << "NoCandidate" << QString() << "network" << QStringList() << QString();
    QTest::newRow("error status before the navigation's answer")
        << Order([](tst_DevToolsOrders &t) {
               const Navigation n = t.query();
               t.responded(n, 404);
               t.answer(n);
               t.commit(n);
               t.loaded(n);
               t.read(kNoBlockText);
           })
        << "NoCandidate" << QString() << "HTTP 404" << QStringList() << search;
    QTest::newRow("text read refused")
        << Order([](tst_DevToolsOrders &t) {
               const Navigation n = t.query();
               t.answer(n);
               t.commit(n);
               t.loaded(n);
               t.peer().refuse(t.readStarts(), -32000, "No frame for given id found");
           })
        << QString() << unreadable << "loaded" << QStringList() << search;

    QTest::newRow("page navigates itself before its load event")
        << Order([elsewhere](tst_DevToolsOrders &t) {
               const Navigation n = t.query();
               t.answer(n);
               t.commit(n);
               const Navigation own = t.pageNavigates(elsewhere);
               t.loaded(n); // of the document it left
               t.loaded(own);
               t.read(blockText(kOtherNumber));
           })
        << "Appended" << QString() << "loaded" << otherLine << elsewhere;
    QTest::newRow("page navigates itself while its world is made")
        << Order([elsewhere](tst_DevToolsOrders &t) {
               const Navigation n = t.query();
               t.answer(n);
               t.commit(n);
               t.loaded(n);
               const QJsonObject staleWorld = t.readStarts();
               const Navigation own = t.pageNavigates(elsewhere);
               t.peer().answer(staleWorld, {{"executionContextId", 99}});
               t.loaded(own);
               t.read(blockText(kOtherNumber));
           })
        << "Appended" << QString() << "loaded" << otherLine << elsewhere;
    QTest::newRow("page navigates itself while its text is read")
        << Order([elsewhere](tst_DevToolsOrders &t) {
               const Navigation n = t.query();
               t.answer(n);
               t.commit(n);
               t.loaded(n);
               const QJsonObject staleText = t.worldMade(t.readStarts());
               const Navigation own = t.pageNavigates(elsewhere);
               t.textGiven(staleText, blockText(kNumber));
               t.loaded(own);
               t.read(blockText(kOtherNumber));
           })
        << "Appended" << QString() << "loaded" << otherLine << elsewhere;
    QTest::newRow("page navigates itself after its text was read")
        << Order([elsewhere](tst_DevToolsOrders &t) {
               const Navigation n = t.query();
               t.answer(n);
               t.commit(n);
               t.loaded(n);
               t.read(kNoBlockText);
               QTRY_COMPARE_WITH_TIMEOUT(t.m_rig->finished, 1, kWait);
               const Navigation own = t.pageNavigates(elsewhere);
               t.loaded(own);
           })
        << "NoCandidate" << QString() << "loaded" << QStringList() << search;
    const QString withinDocument = search + QStringLiteral("#results");
    QTest::newRow("same-document navigation before the load event")
        << Order([withinDocument](tst_DevToolsOrders &t) {
               const Navigation n = t.query();
               t.answer(n);
               t.commit(n);
               t.navigatedWithinDocument(withinDocument);
               t.loaded(n);
               t.read(blockText(kNumber));
           })
        << "Appended" << QString() << "loaded" << line << withinDocument;

    QTest::newRow("overtaken load's answer and events after a newer Navigate")
        << Order([](tst_DevToolsOrders &t) {
               const Navigation old = t.query();
               const Navigation n = t.query(kOtherNumber);
               t.answer(old);
               t.commit(old);
               t.loaded(old);
               t.loadingFailed(old, "Document");
               t.answer(n);
               t.commit(n);
               t.loaded(n);
               t.read(blockText(kOtherNumber));
           })
        << "Appended" << QString() << "loaded" << otherLine << searchAddress(kOtherNumber);
    QTest::newRow("overtaken load's text read after a newer Navigate")
        << Order([](tst_DevToolsOrders &t) {
               const Navigation old = t.query();
               t.answer(old);
               t.commit(old);
               t.loaded(old);
               const QJsonObject staleText = t.worldMade(t.readStarts());
               const Navigation n = t.query(kOtherNumber);
               t.textGiven(staleText, blockText(kNumber));
               t.answer(n);
               t.commit(n);
               t.loaded(n);
               t.read(blockText(kOtherNumber));
           })
        << "Appended" << QString() << "loaded" << otherLine << searchAddress(kOtherNumber);
    QTest::newRow("overtaken load's events after Stop")
        << Order([](tst_DevToolsOrders &t) {
               const Navigation n = t.query();
               t.stop();
               t.answer(n);
               t.commit(n);
               t.loaded(n);
           })
        << QString() << QString() << QString() << QStringList() << QString();
    QTest::newRow("overtaken load's text read after Stop")
        << Order([](tst_DevToolsOrders &t) {
               const Navigation n = t.query();
               t.answer(n);
               t.commit(n);
               t.loaded(n);
               const QJsonObject staleWorld = t.readStarts();
               t.stop();
               t.peer().answer(staleWorld, {{"executionContextId", 99}});
           })
        << QString() << QString() << QString() << QStringList() << QString();

    QTest::newRow("reply to an unknown id")
        << Order([](tst_DevToolsOrders &t) {
               const Navigation n = t.query();
               t.peer().sendRaw(DevToolsPeer::frame({{"id", 424242}, {"result", QJsonObject{{"loaderId", "X"}}}}));
               t.answer(n);
               t.commit(n);
               t.loaded(n);
               t.read(blockText(kNumber));
           })
        << "Appended" << QString() << "loaded" << line << search;
    QTest::newRow("events of an unknown session")
        << Order([](tst_DevToolsOrders &t) {
               const Navigation n = t.query();
               t.answer(n);
               t.commit(n);
               // Another target's frame of the same id would take the load over.
               t.peer().event("Page.frameNavigated",
                              {{"frame", QJsonObject{{"id", kPage}, {"loaderId", "LOADER-ELSEWHERE"},
                                                     {"url", "https://elsewhere.test/"}}}},
                              "SESSION-ELSEWHERE");
               t.peer().event("Inspector.targetCrashed", {}, "SESSION-ELSEWHERE");
               t.loaded(n);
               t.read(blockText(kNumber));
           })
        << "Appended" << QString() << "loaded" << line << search;
}

void tst_DevToolsOrders::orders()
{
    QFETCH(Order, order);
    QFETCH(QString, outcome);
    QFETCH(QString, error);
    QFETCH(QString, failure);
    QFETCH(QStringList, lines);
    QFETCH(QString, address);

    order(*this);
    if (QTest::currentTestFailed())
        return;
    expectOneReport(outcome, error, failure, lines, address);
}

// The set-up is carried out by the page's renderer, which may still be
// starting when the first query comes: the navigation waits for all of it.
void tst_DevToolsOrders::setUpAnsweredLate()
{
    cleanup();
    startBrowser();
    QSignalSpy ready(m_rig->engineObject(), SIGNAL(ready()));
    attachPage();
    m_rig->query(kNumber);
    // The set-up's last command came, and no navigation before it.
    QTRY_COMPARE_WITH_TIMEOUT(m_peer.pending("Target.setAutoAttach"), 1, kWait);
    QCOMPARE(m_peer.pending("Page.navigate"), 0);
    finishSetUp(ready);
    const Navigation n{take("Page.navigate"), QStringLiteral("LOADER-LATE"), searchAddress(kNumber)};
    QCOMPARE(n.command.value("params").toObject().value("url").toString(), n.url);
    answer(n);
    commit(n);
    loaded(n);
    read(blockText(kNumber));
    expectOneReport("Appended", {}, "loaded", {blockLine(kNumber)}, n.url);
}

void tst_DevToolsOrders::browserGone_data()
{
    QTest::addColumn<Order>("order");
    QTest::addColumn<QString>("error"); // what the lookup ends with

    // Only the renderer went, and the user is told so.
    QTest::newRow("page's renderer crashed") << Order([](tst_DevToolsOrders &t) {
        const Navigation n = t.query();
        t.answer(n);
        t.peer().event("Inspector.targetCrashed", {}, kSession);
    }) << QString::fromUtf8(lookup::kRendererCrashedReason);
    QTest::newRow("page's session detached") << Order([](tst_DevToolsOrders &t) {
        const Navigation n = t.query();
        t.answer(n);
        t.commit(n);
        t.peer().event("Target.detachedFromTarget", {{"sessionId", kSession}, {"targetId", kPage}});
    }) << ChromiumProcess::quitMessage();
    QTest::newRow("pipe closed while the navigation is pending") << Order([](tst_DevToolsOrders &t) {
        t.query();
        t.peer().close();
    }) << ChromiumProcess::quitMessage();
    QTest::newRow("pipe closed while the text read is pending") << Order([](tst_DevToolsOrders &t) {
        const Navigation n = t.query();
        t.answer(n);
        t.commit(n);
        t.loaded(n);
        t.worldMade(t.readStarts());
        t.peer().close();
    }) << ChromiumProcess::quitMessage();
    // What is no message of the protocol, the pipe kept open: the browser
    // went as if it had died, whatever else it still says.
    const std::pair<const char *, QByteArray> garbled[] = {
        {"a frame that is no JSON", QByteArray("this is no JSON", 16)},
        {"a frame that is a JSON array", QByteArray("[1,2,3]", 8)},
        {"a frame cut short by its end", QByteArray("{\"id\":", 7)},
        {"an object neither answer nor event", QByteArray("{\"ready\":true}", 15)},
    };
    for (const auto &[name, frame] : garbled) {
        QTest::newRow(name) << Order([frame = frame](tst_DevToolsOrders &t) {
            const Navigation n = t.query();
            t.answer(n);
            t.peer().sendRaw(frame);
            t.commit(n);
            t.loaded(n);
        }) << ChromiumProcess::oddAnswerMessage();
    }
}

// The lookup under way ends with one error, and the next query
// starts a new browser, which looks up as the first did.
void tst_DevToolsOrders::browserGone()
{
    QFETCH(Order, order);
    QFETCH(QString, error);

    const int browsers = m_peer.connections();
    order(*this);
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(m_rig->finished > 0, kWait);
    QTest::qWait(kSettle);
    QCOMPARE(m_rig->finished, 1);
    QCOMPARE(m_rig->outcomes, QStringList());
    QCOMPARE(m_rig->errors, QStringList{error});
    QCOMPARE(m_rig->engineObject()->property("browserProcessId").toLongLong(), 0);

    QSignalSpy ready(m_rig->engineObject(), SIGNAL(ready()));
    m_rig->query(kNumber);
    QTRY_COMPARE_WITH_TIMEOUT(m_peer.connections(), browsers + 1, kWait);
    attachPage();
    finishSetUp(ready);
    const Navigation n{take("Page.navigate"), QStringLiteral("LOADER-AGAIN"), searchAddress(kNumber)};
    answer(n);
    commit(n);
    loaded(n);
    read(blockText(kNumber));
    QTRY_COMPARE_WITH_TIMEOUT(m_rig->finished, 2, kWait);
    QTest::qWait(kSettle);
    QCOMPARE(m_rig->finished, 2);
    QCOMPARE(m_rig->outcomes, QStringList{"Appended"});
    QCOMPARE(m_rig->results.toStringList(), QStringList{blockLine(kNumber)});
}

// A page whose text read is not answered in time is discarded with its
// renderer; the read's answer, when it still comes, is of no lookup.
void tst_DevToolsOrders::textReadAfterTimeLimit()
{
    cleanup();
    // Far longer than the steps up to the read take, even on a loaded machine.
    startBrowser({.loadTimeLimit = std::chrono::seconds(5)});
    answerSetUp();
    const Navigation n = query();
    answer(n);
    commit(n);
    loaded(n);
    const QJsonObject staleText = worldMade(readStarts());
    // The time limit's own sign: the page goes, and another is made for the next lookup.
    const QJsonObject closing = take("Target.closeTarget");
    QCOMPARE(closing.value("params").toObject().value("targetId").toString(), kPage);
    take("Target.createTarget");
    textGiven(staleText, blockText(kNumber));
    expectOneReport("NoCandidate", {}, "not responding", {}, searchAddress(kNumber));
}

void tst_DevToolsOrders::rendererCheck_data()
{
    QTest::addColumn<bool>("answers");
    QTest::newRow("the renderer answers: the navigation waits for the server") << true;
    QTest::newRow("the renderer never answers: a fresh page takes the navigation") << false;
}

// A navigation that shows nothing has the renderer of its page asked for an
// answer. One that never comes means a script holds that renderer for good
// (one that loops as its page is left), and the same navigation goes to a
// fresh page, where the lookup gives its line; a renderer that answers is
// waited on.
void tst_DevToolsOrders::rendererCheck()
{
    QFETCH(bool, answers);
    cleanup();
    startBrowser({.rendererCheck = std::chrono::milliseconds(200)});
    answerSetUp();
    Navigation n = query();
    const QJsonObject probe = take("Runtime.evaluate");
    QVERIFY(!probe.value("params").toObject().contains("contextId")); // not the text read
    if (answers) {
        m_peer.answer(probe, {{"result", QJsonObject{{"type", "number"}, {"value", 0}}}});
        QTest::qWait(kSettle);
        QCOMPARE(m_peer.pending("Target.closeTarget"), 0);
        QCOMPARE(m_peer.pending("Runtime.evaluate"), 0);
    } else {
        QSignalSpy ready(m_rig->engineObject(), SIGNAL(ready()));
        const QJsonObject closing = take("Target.closeTarget");
        QCOMPARE(closing.value("params").toObject().value("targetId").toString(), kPage);
        attachTarget();
        finishSetUp(ready);
        n = Navigation{take("Page.navigate"), QStringLiteral("LOADER-FRESH"), searchAddress(kNumber)};
        QCOMPARE(n.command.value("params").toObject().value("url").toString(), n.url);
        // Once is enough: the fresh page is waited on as long as the time limit allows.
        QTest::qWait(kSettle);
        QCOMPARE(m_peer.pending("Runtime.evaluate"), 0);
        QCOMPARE(m_peer.pending("Target.closeTarget"), 0);
    }
    answer(n);
    commit(n);
    loaded(n);
    read(blockText(kNumber));
    expectOneReport("Appended", {}, "loaded", {blockLine(kNumber)}, n.url);
}

void tst_DevToolsOrders::framing_data()
{
    QTest::addColumn<bool>("trickle");
    QTest::addColumn<bool>("merged");

    QTest::newRow("one byte at a time") << true << false;
    QTest::newRow("several frames in one write") << false << true;
}

// The same lookup, set-up and all, in pieces of frames or in lumps of them.
void tst_DevToolsOrders::framing()
{
    QFETCH(bool, trickle);
    QFETCH(bool, merged);

    cleanup();
    if (trickle)
        qputenv("QUORVANE_PEER_TRICKLE", "1");
    startBrowser();
    answerSetUp();

    const Navigation n = query();
    if (merged)
        m_peer.hold();
    commit(n);
    loaded(n);
    answer(n);
    if (merged)
        m_peer.release();
    const QJsonObject evaluation = worldMade(readStarts());
    if (merged)
        m_peer.hold();
    textGiven(evaluation, blockText(kNumber));
    // Whatever follows the answer in the same write is read too, and changes nothing.
    m_peer.event("Page.frameStoppedLoading", {{"frameId", kPage}}, kSession);
    if (merged)
        m_peer.release();
    expectOneReport("Appended", {}, "loaded", {blockLine(kNumber)}, searchAddress(kNumber));
}

// Lookups back to back, each with its blank page after it: every query goes
// straight to its navigation, also the one that comes when a collection of
// the renderer's heaps is due, which would have the navigation wait behind
// it. The row still gets its collections, each as a line is given, before
// the blank page whose end the next query waits for. The idle that would
// bring one never comes here.
void tst_DevToolsOrders::noCollectionBeforeQuery()
{
    cleanup();
    startBrowser({.rendererCheck = std::chrono::hours(1), .idleCollection = std::chrono::hours(1)});
    answerSetUp();
    const QString collection = QStringLiteral("HeapProfiler.collectGarbage");
    const qsizetype before = m_peer.received().size(); // the peer's earlier browsers sent the rest
    qsizetype mark = before;
    constexpr int kLookups = 40;
    int collections = 0;
    for (int i = 0; i < kLookups && !m_lost; ++i) {
        const QString number = QStringLiteral("1380013%1").arg(i, 4, 10, QLatin1Char('0'));
        const Navigation n = query(number);
        // Everything sent since the blank page before it was read.
        QVERIFY2(!m_peer.received().mid(mark).contains(collection), qPrintable(QString::number(i)));
        answer(n);
        commit(n);
        loaded(n);
        read(blockText(number));
        mark = m_peer.received().size();
        blankPage();
        collections += int(m_peer.received().mid(mark).count(collection));
        // From the blank page's text given on.
        mark = m_peer.received().size();
        // Its report in, as before a user's next query.
        QTRY_COMPARE_WITH_TIMEOUT(m_rig->finished, 2 * (i + 1), kWait);
    }
    QCOMPARE(m_rig->results.lines.size(), std::size_t(kLookups));
    QVERIFY(collections > 0);
    const Navigation n = query();
    QCOMPARE(n.url, searchAddress(kNumber));
    QVERIFY(!m_peer.received().mid(mark).contains(collection));
    const QStringList sent = m_peer.received().mid(before);
    // Once per navigation: the query's Stop stopped the page already.
    QCOMPARE(sent.count(QStringLiteral("Page.navigate")), 2 * kLookups + 1);
    QCOMPARE(sent.count(QStringLiteral("Page.stopLoading")), 2 * kLookups + 1);
}

// The blank page after a line, left standing: its renderer's heaps are
// collected then, once, and the next query's navigation follows.
void tst_DevToolsOrders::collectionWhenIdle()
{
    cleanup();
    startBrowser({.rendererCheck = std::chrono::hours(1), .idleCollection = std::chrono::milliseconds(0)});
    answerSetUp();
    lookUp(kNumber);
    blankPage();
    m_peer.answer(take("HeapProfiler.collectGarbage"));
    QTRY_COMPARE_WITH_TIMEOUT(m_rig->finished, 2, kWait);
    QTest::qWait(kSettle);
    QCOMPARE(m_peer.pending("HeapProfiler.collectGarbage"), 0);
    m_rig->reset();
    const Navigation n = query(kOtherNumber);
    answer(n);
    commit(n);
    loaded(n);
    read(blockText(kOtherNumber));
    expectOneReport("Appended", {}, "loaded", {blockLine(kOtherNumber)}, searchAddress(kOtherNumber));
}

QTEST_GUILESS_MAIN(tst_DevToolsOrders)
// A browser let go after standing idle is asked to close, and the window
// does not wait for it to go. This one never does: the request reaches the
// peer, which runs on the binding's thread, while the browser still runs,
// and the browser is killed later. A binding that waited would hand the
// request over only once it had killed and reaped it.
void tst_DevToolsOrders::letGoWithoutWaiting()
{
    cleanup();
    qputenv("QUORVANE_PEER_DEAF", "1");
    startBrowser({.idleRelease = std::chrono::milliseconds(200)});
    const auto running = [] {
        const std::vector<qint64> processes = processmemory::engineProcesses();
        // A process killed and not yet reaped has no words left.
        return processes.size() == 1 && !processmemory::commandLine(processes.front()).isEmpty();
    };
    QVERIFY(running());
    take("Browser.close");
    QVERIFY(running());
    QTRY_VERIFY_WITH_TIMEOUT(processmemory::engineProcesses().empty(), kWait);
}

#include "tst_devtoolsorders.moc"
