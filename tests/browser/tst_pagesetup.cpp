// The page's set-up on a real connection, the test at the browser's end:
// the order of its steps, what a refused one does, and how the set-up keeps
// the page: the guard over other targets, the request filter's answers and
// a page replaced by a fresh one.
//
// A page event sent after the messages under test says when they were all
// taken: the connection takes them in the order they came, and what they
// made the set-up send is in the peer's hands before that event's answer.

#include "ChromiumProcess.h"
#include "DevToolsConnection.h"
#include "DevToolsPeer.h"
#include "PageSetup.h"

#include <QJsonArray>
#include <QPointer>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>

#include <csignal>
#include <cstring>
#include <memory>
#include <utility>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int kWait = DevToolsPeer::kWait;

const QString kContext = QStringLiteral("CONTEXT-1");
const QString kPage = QStringLiteral("PAGE-1");
const QString kSession = QStringLiteral("SESSION-1");
const QString kFreshPage = QStringLiteral("PAGE-2");
const QString kFreshSession = QStringLiteral("SESSION-2");
const QString kUserAgent = DevToolsPeer::headlessUserAgent();

// The set-up's commands that want an answer, in the order it sends them:
// the browser context's, once for the browser, then the page's, once for
// each page made.
const QStringList kContextSteps = {
    QStringLiteral("Target.createBrowserContext"),
    QStringLiteral("Fetch.enable"),
};
const QStringList kPageSteps = {
    QStringLiteral("Target.createTarget"),
    QStringLiteral("Target.attachToTarget"),
    QStringLiteral("Page.enable"),
    QStringLiteral("Page.setLifecycleEventsEnabled"),
    QStringLiteral("Network.enable"),
    QStringLiteral("Network.emulateNetworkConditionsByRule"),
    QStringLiteral("Page.addScriptToEvaluateOnNewDocument"),
    QStringLiteral("Browser.getVersion"),
    QStringLiteral("Target.setAutoAttach"),
    QStringLiteral("Emulation.setUserAgentOverride"),
};
const QStringList kSteps = kContextSteps + kPageSteps;

// A socket to the peer: the connection takes it as both of its ends.
int connectTo(const QString &path)
{
    const QByteArray name = path.toLocal8Bit();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(name.size()) >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()) + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

QJsonObject paramsOf(const QJsonObject &command)
{
    return command.value("params").toObject();
}

} // namespace

class tst_PageSetup : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void setUpInOrder();
    void readyWaitsForEachStep_data();
    void readyWaitsForEachStep();
    void refusedStep_data();
    void refusedStep();
    void guard_data();
    void guard();
    void requestFilter_data();
    void requestFilter();
    void replacePage();
    void pageSessionDetached_data();
    void pageSessionDetached();

private:
    QJsonObject take(const QString &method);
    // Takes each of the steps and answers it as the browser would, but for
    // the one held, which is returned unanswered.
    QJsonObject answerSteps(const QStringList &steps, const QString &held = {}, const QString &page = kPage,
                            const QString &session = kSession);
    void setUpPage();
    void attachedToTarget(const QString &targetId, const QString &type, const QString &sessionId,
                          bool waitingForDebugger);
    // Everything sent before it has been taken by the set-up, and all it
    // sent in answer has reached the peer.
    void settled();

    DevToolsPeer m_peer;
    QPointer<DevToolsConnection> m_connection;
    PageSetup *m_setup = nullptr;
    std::unique_ptr<QSignalSpy> m_ready;
    std::unique_ptr<QSignalSpy> m_failed;
    std::unique_ptr<QSignalSpy> m_pageEvents;
    int m_sentinels = 0;
};

void tst_PageSetup::initTestCase()
{
    // A write to a closed end fails instead of ending the test.
    ::signal(SIGPIPE, SIG_IGN);
    QVERIFY(m_peer.listen());
}

void tst_PageSetup::init()
{
    const int before = m_peer.connections();
    const int fd = connectTo(m_peer.socketPath());
    if (fd < 0)
        QFAIL("could not connect to the scripted peer");
    m_connection = new DevToolsConnection(fd, ::dup(fd));
    QTRY_VERIFY_WITH_TIMEOUT(m_peer.connections() > before, kWait);
    m_setup = new PageSetup(m_connection);
    m_ready = std::make_unique<QSignalSpy>(m_setup, &PageSetup::ready);
    m_failed = std::make_unique<QSignalSpy>(m_setup, &PageSetup::failed);
    m_pageEvents = std::make_unique<QSignalSpy>(m_setup, &PageSetup::pageEvent);
    m_sentinels = 0;
    m_setup->start();
}

void tst_PageSetup::cleanup()
{
    m_ready.reset();
    m_failed.reset();
    m_pageEvents.reset();
    delete m_connection; // and the set-up with it
    m_setup = nullptr;
    m_peer.close();
}

QJsonObject tst_PageSetup::take(const QString &method)
{
    QJsonObject command = m_peer.take(method);
    [&] { QVERIFY2(!command.isEmpty(), qPrintable(method + " did not come")); }();
    return command;
}

QJsonObject tst_PageSetup::answerSteps(const QStringList &steps, const QString &held, const QString &page,
                                       const QString &session)
{
    QJsonObject kept;
    for (const QString &method : steps) {
        const QJsonObject command = take(method);
        if (command.isEmpty())
            return {};
        if (method == held) {
            kept = command;
            continue;
        }
        QJsonObject result;
        if (method == QLatin1String("Target.createBrowserContext")) {
            result = {{"browserContextId", kContext}};
        } else if (method == QLatin1String("Target.createTarget")) {
            result = {{"targetId", page}};
        } else if (method == QLatin1String("Target.attachToTarget")) {
            // Chromium reports the attachment before it answers.
            attachedToTarget(page, QStringLiteral("page"), session, false);
            result = {{"sessionId", session}};
        } else if (method == QLatin1String("Browser.getVersion")) {
            result = {{"product", "HeadlessChrome/120.0.6099.224"}, {"userAgent", kUserAgent}};
        }
        m_peer.answer(command, result);
    }
    return kept;
}

// The whole set-up, to a ready page.
void tst_PageSetup::setUpPage()
{
    answerSteps(kSteps);
    QTRY_COMPARE_WITH_TIMEOUT(m_ready->size(), 1, kWait);
}

void tst_PageSetup::attachedToTarget(const QString &targetId, const QString &type, const QString &sessionId,
                                     bool waitingForDebugger)
{
    m_peer.event("Target.attachedToTarget",
                 {{"sessionId", sessionId},
                  {"targetInfo", QJsonObject{{"targetId", targetId}, {"type", type}, {"attached", true}}},
                  {"waitingForDebugger", waitingForDebugger}});
}

void tst_PageSetup::settled()
{
    const QString name = QStringLiteral("Sentinel.%1").arg(++m_sentinels);
    m_peer.event(name, {}, m_setup->page() ? m_setup->page()->id() : kSession);
    QTRY_VERIFY_WITH_TIMEOUT(!m_pageEvents->isEmpty() && m_pageEvents->last().at(0).toString() == name, kWait);
    // What the set-up sent in answer went out on the pipe before this
    // command: once the peer has it, it has all of that too, not just the
    // set-up's word that it was written.
    m_connection->send(name);
    m_peer.answer(take(name));
}

// What the peer received, without the commands settled() sent itself.
static QStringList withoutSentinels(QStringList methods)
{
    methods.removeIf([](const QString &method) { return method.startsWith(QLatin1String("Sentinel.")); });
    return methods;
}

// Each step waits for the one before; the context refuses downloads and
// every permission, and the page is made blank in it.
void tst_PageSetup::setUpInOrder()
{
    const QJsonObject context = take("Target.createBrowserContext");
    QCOMPARE(paramsOf(context).value("disposeOnDetach").toBool(), true);
    m_peer.answer(context, {{"browserContextId", kContext}});
    const QJsonObject downloads = take("Browser.setDownloadBehavior");
    QCOMPARE(paramsOf(downloads).value("behavior").toString(), "deny");
    QCOMPARE(paramsOf(downloads).value("browserContextId").toString(), kContext);
    const QJsonObject filter = take("Fetch.enable");
    QVERIFY(!paramsOf(filter).value("patterns").toArray().isEmpty());
    // Sent before the filter, in the same step.
    QVERIFY(m_peer.pending("Browser.setPermission") > 0);
    while (m_peer.pending("Browser.setPermission") > 0) {
        const QJsonObject permission = take("Browser.setPermission");
        QCOMPARE(paramsOf(permission).value("setting").toString(), "denied");
        QCOMPARE(paramsOf(permission).value("browserContextId").toString(), kContext);
    }
    m_peer.answer(filter);
    const QJsonObject target = take("Target.createTarget");
    QCOMPARE(paramsOf(target).value("url").toString(), "about:blank");
    QCOMPARE(paramsOf(target).value("browserContextId").toString(), kContext);

    // The rest, to the page's own steps, which go to its session.
    m_peer.answer(target, {{"targetId", kPage}});
    const QJsonObject attach = take("Target.attachToTarget");
    QCOMPARE(paramsOf(attach).value("targetId").toString(), kPage);
    attachedToTarget(kPage, QStringLiteral("page"), kSession, false);
    m_peer.answer(attach, {{"sessionId", kSession}});
    QCOMPARE(take("Page.enable").value("sessionId").toString(), kSession);
    QCOMPARE(m_setup->page()->id(), kSession);
    QCOMPARE(m_setup->targetId(), kPage);
    const QJsonObject guard = take("Target.setAutoAttach");
    QCOMPARE(paramsOf(guard).value("autoAttach").toBool(), true);
    QCOMPARE(paramsOf(guard).value("waitForDebuggerOnStart").toBool(), true);
    QVERIFY(!guard.contains("sessionId")); // the whole browser's
    // The page's own report of its attachment closed nothing.
    settled();
    QCOMPARE(m_peer.pending("Target.closeTarget"), 0);
}

void tst_PageSetup::readyWaitsForEachStep_data()
{
    QTest::addColumn<QString>("last");
    // Those of the attached page, but the guard's, which holds other targets
    // whatever its answer, and the version's, without which the identity,
    // the last of them, is never sent.
    for (const QString &step : kPageSteps.mid(2)) {
        if (step != QLatin1String("Target.setAutoAttach") && step != QLatin1String("Browser.getVersion"))
            QTest::newRow(qPrintable(step)) << step;
    }
}

// Ready only once every step of the page and its identity is answered,
// whichever is answered last: a navigation sent before could commit
// before the page reports anything.
void tst_PageSetup::readyWaitsForEachStep()
{
    QFETCH(QString, last);
    const QJsonObject held = answerSteps(kSteps, last);
    QVERIFY(!held.isEmpty());
    settled();
    QCOMPARE(m_ready->size(), 0);
    QVERIFY(!m_setup->isReady());
    m_peer.answer(held);
    QTRY_COMPARE_WITH_TIMEOUT(m_ready->size(), 1, kWait);
    QVERIFY(m_setup->isReady());
    QCOMPARE(m_failed->size(), 0);
}

void tst_PageSetup::refusedStep_data()
{
    QTest::addColumn<QString>("step");
    for (const QString &step : kSteps)
        QTest::newRow(qPrintable(step)) << step;
}

// A browser that refuses any step is of no use, and is said to have
// answered what it should not; the page is never ready.
void tst_PageSetup::refusedStep()
{
    QFETCH(QString, step);
    const QJsonObject refused = answerSteps(kSteps.mid(0, kSteps.indexOf(step) + 1), step);
    QVERIFY(!refused.isEmpty());
    m_peer.refuse(refused, -32000, QStringLiteral("Not allowed"));
    QTRY_COMPARE_WITH_TIMEOUT(m_failed->size(), 1, kWait);
    QCOMPARE(m_failed->first().at(0).toString(), ChromiumProcess::oddAnswerMessage());
    QVERIFY(!m_setup->isReady());
    QCOMPARE(m_ready->size(), 0);
}

void tst_PageSetup::guard_data()
{
    QTest::addColumn<QString>("targetId");
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("waiting");
    QTest::addColumn<QStringList>("sent"); // what the set-up says of it, in order

    QTest::newRow("a window the page opened is closed")
        << "POPUP-1" << "page" << true << QStringList{"Target.closeTarget"};
    QTest::newRow("a worker held at its start is let run, unwatched")
        << "WORKER-1" << "worker" << true << QStringList{"Runtime.runIfWaitingForDebugger", "Target.detachFromTarget"};
    QTest::newRow("a service worker already running is left alone")
        << "WORKER-2" << "service_worker" << false << QStringList{"Target.detachFromTarget"};
    QTest::newRow("the page itself, again by the auto-attach") << kPage << "page" << false << QStringList{};
}

// Every other target is held before it runs: a window is closed before its
// first request, anything else goes on unwatched.
void tst_PageSetup::guard()
{
    QFETCH(QString, targetId);
    QFETCH(QString, type);
    QFETCH(bool, waiting);
    QFETCH(QStringList, sent);

    setUpPage();
    const qsizetype before = m_peer.received().size();
    const QString session = QStringLiteral("SESSION-OF-%1").arg(targetId);
    attachedToTarget(targetId, type, session, waiting);
    settled();
    QCOMPARE(withoutSentinels(m_peer.received().mid(before)), sent);
    for (const QString &method : sent) {
        const QJsonObject command = take(method);
        if (method == QLatin1String("Target.closeTarget"))
            QCOMPARE(paramsOf(command).value("targetId").toString(), targetId);
        else if (method == QLatin1String("Target.detachFromTarget"))
            QCOMPARE(paramsOf(command).value("sessionId").toString(), session);
        else
            QCOMPARE(command.value("sessionId").toString(), session);
    }
    QVERIFY(m_setup->isReady());
    QCOMPARE(m_failed->size(), 0);
}

void tst_PageSetup::requestFilter_data()
{
    QTest::addColumn<QString>("resourceType");
    QTest::addColumn<QString>("answer");
    QTest::newRow("a picture is refused") << "Image" << "Fetch.failRequest";
    QTest::newRow("the document goes on") << "Document" << "Fetch.continueRequest";
}

// Every request the browser holds gets the filter's answer, by its id.
void tst_PageSetup::requestFilter()
{
    QFETCH(QString, resourceType);
    QFETCH(QString, answer);

    setUpPage();
    m_peer.event("Fetch.requestPaused",
                 {{"requestId", "interception-job-7"},
                  {"request", QJsonObject{{"url", "https://www.baidu.com/s?wd=13800138000"},
                                          {"method", "GET"},
                                          {"headers", QJsonObject{}}}},
                  {"frameId", kPage},
                  {"resourceType", resourceType}});
    settled();
    const QJsonObject command = take(answer);
    QCOMPARE(paramsOf(command).value("requestId").toString(), "interception-job-7");
    if (answer == QLatin1String("Fetch.failRequest"))
        QCOMPARE(paramsOf(command).value("errorReason").toString(), "BlockedByClient");
    QCOMPARE(m_peer.pending("Fetch.failRequest") + m_peer.pending("Fetch.continueRequest"), 0);
}

// The old page goes with its session, and a fresh one is made in the same
// context, the guard off meanwhile: the new page's own report of its
// attachment closes nothing, and setting it up turns the guard on again.
void tst_PageSetup::replacePage()
{
    setUpPage();
    const qsizetype before = m_peer.received().size();

    m_setup->replacePage();
    QVERIFY(!m_setup->isReady());
    QCOMPARE(m_setup->page(), nullptr);
    const QJsonObject guardOff = take("Target.setAutoAttach");
    QCOMPARE(paramsOf(guardOff).value("autoAttach").toBool(), false);
    const QJsonObject closing = take("Target.closeTarget");
    QCOMPARE(paramsOf(closing).value("targetId").toString(), kPage);
    const QJsonObject target = take("Target.createTarget");
    QCOMPARE(paramsOf(target).value("browserContextId").toString(), kContext);
    QCOMPARE(m_peer.received().mid(before),
             (QStringList{"Target.setAutoAttach", "Target.closeTarget", "Target.createTarget"}));
    // What the old page's session still says reaches nobody.
    m_peer.event("Page.frameStoppedLoading", {{"frameId", kPage}}, kSession);

    m_peer.answer(target, {{"targetId", kFreshPage}});
    const QJsonObject guardOn =
        answerSteps(kPageSteps.mid(1), QStringLiteral("Target.setAutoAttach"), kFreshPage, kFreshSession);
    QCOMPARE(paramsOf(guardOn).value("autoAttach").toBool(), true);
    m_peer.answer(guardOn);
    QTRY_COMPARE_WITH_TIMEOUT(m_ready->size(), 2, kWait);
    QCOMPARE(m_setup->targetId(), kFreshPage);
    QCOMPARE(m_setup->page()->id(), kFreshSession);
    settled();
    QCOMPARE(m_peer.pending("Target.closeTarget"), 0);
    for (const QList<QVariant> &event : std::as_const(*m_pageEvents))
        QVERIFY(event.at(0).toString() != QLatin1String("Page.frameStoppedLoading"));
    QCOMPARE(m_failed->size(), 0);
}

void tst_PageSetup::pageSessionDetached_data()
{
    QTest::addColumn<QString>("session");
    QTest::addColumn<bool>("fails");
    QTest::newRow("the page's own: the browser is of no use") << kSession << true;
    QTest::newRow("another target's: nothing to do") << "SESSION-OF-WORKER" << false;
}

void tst_PageSetup::pageSessionDetached()
{
    QFETCH(QString, session);
    QFETCH(bool, fails);

    setUpPage();
    m_peer.event("Target.detachedFromTarget", {{"sessionId", session}});
    if (fails) {
        QTRY_COMPARE_WITH_TIMEOUT(m_failed->size(), 1, kWait);
        QCOMPARE(m_failed->first().at(0).toString(), ChromiumProcess::quitMessage());
    } else {
        settled();
        QCOMPARE(m_failed->size(), 0);
    }
}

QTEST_GUILESS_MAIN(tst_PageSetup)
#include "tst_pagesetup.moc"
