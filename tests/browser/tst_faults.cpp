// Hostile and broken answers from the search server, through the real
// engine: each either truly holds a result and lists it once, or lists
// nothing; either way the next query works.

#include "BrowserRig.h"
#include "EngineSetup.h"
#include "EngineTestTimes.h"
#include "FixturePages.h"
#include "ProcessTree.h"
#include "TestServer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#ifdef QUORVANE_TEST_WEBENGINE
#include <QPointer>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#endif

#include <algorithm>
#include <csignal>
#include <chrono>
#include <cstring>
#include <memory>

Q_DECLARE_METATYPE(TestServer::Reply)

namespace {

using namespace fixture;
using enginetimes::kLateSettle;

// Twice the usual: a 20 MB page, or the lookup after a renderer that never
// let go, keeps the engine busy longer than a plain page does.
constexpr int kLoadTimeout = 2 * enginetimes::kLoadTimeout;
using enginetimes::kShortTimeLimit;

// Stand-ins for every program a browser or Qt hands an address to open, first
// on PATH: each call is written to the record instead of opening anything.
class DesktopOpeners {
public:
    DesktopOpeners()
    {
        for (const char *name : {"xdg-open", "xdg-email", "gio", "gvfs-open", "gnome-open", "kde-open", "kde-open5",
                                 "kioclient5", "exo-open", "sensible-browser", "x-www-browser", "www-browser"}) {
            QFile opener(m_folder.filePath(QString::fromLatin1(name)));
            if (!opener.open(QIODevice::WriteOnly))
                qFatal("cannot write %s", qPrintable(opener.fileName()));
            opener.write("#!/bin/sh\necho \"$(basename \"$0\") $*\" >> '" + record().toUtf8() + "'\n");
            opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        qputenv("PATH", QDir::toNativeSeparators(m_folder.path()).toUtf8() + ':' + qgetenv("PATH"));
    }

    QString record() const { return m_folder.filePath(QStringLiteral("calls")); }
    // What was asked to be opened since the last look.
    QString takeCalls() const
    {
        QFile calls(record());
        if (!calls.open(QIODevice::ReadOnly))
            return {};
        QString text = QString::fromUtf8(calls.readAll());
        calls.remove();
        return text;
    }

private:
    QTemporaryDir m_folder;
};

DesktopOpeners *openers = nullptr;

#ifdef QUORVANE_TEST_WEBENGINE
// Gone, or dead and waiting for its parent to hear of it.
bool processEnded(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
}
#endif

TestServer::Reply withStatus(int status, const QByteArray &body)
{
    TestServer::Reply reply = TestServer::Reply::html(body);
    reply.status = status;
    return reply;
}

} // namespace

class tst_Faults : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // Each test function is named in one of the file's ctest entries
    // (tests/browser/CMakeLists.txt); tst_faults_*_parts fails on one that is not.
    void fault_data();
    void fault();
    void neverStops_data();
    void neverStops();
    void noNewDocument_data();
    void noNewDocument();
    void oldDocumentTakesLoadOver();
    void rendererKilled();
    void helpersKilled();

private:
    void query(const QString &number) { m_rig->query(number); }
    bool requested(const QByteArray &path) const { return !m_server.requestsFor(path).isEmpty(); }
    // The blank page after a line has reported: the browser has left the page.
    bool resetAfterLine() const
    {
        return m_rig->outcomes.mid(m_rig->outcomes.size() - 2) == QStringList{"Appended", "NoCandidate"};
    }

    TestServer m_server{TestServer::Transport::Tls};
    // One for the rows of each function: those of fault() must not meet the
    // time limit, those of neverStops() end at a short one.
    std::unique_ptr<BrowserRig> m_rig;
    std::unique_ptr<BrowserRig> m_limitedRig;
};

void tst_Faults::initTestCase()
{
    QVERIFY(m_server.listen());
    // The program's own search address, answered by the local server.
    m_server.answerSearchHost();
    m_server.route("/elsewhere", TestServer::Reply::html(page({}, "<p>别处 没有结果</p>")));
    m_server.route("/frame", TestServer::Reply::html(page({}, "<p>框架</p>")));
    // No content: a navigation there never leaves the page it started from.
    m_server.route("/nowhere", withStatus(204, {}));
}

void tst_Faults::init()
{
    if (!m_rig) {
        m_rig = std::make_unique<BrowserRig>();
        QVERIFY(m_rig->warmUp(m_server));
    }
    m_server.clearRequests();
}

void tst_Faults::cleanup()
{
    if (m_rig)
        m_rig->reset();
    // Nothing any page did started a program outside the browser.
    const QString calls = openers->takeCalls();
    QVERIFY2(calls.isEmpty(), qPrintable(calls));
}

void tst_Faults::fault_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<TestServer::Reply>("reply");
    QTest::addColumn<bool>("holdsResult"); // the page's own block is listed
    QTest::addColumn<QString>("error");    // part of the unreadable-page message
    QTest::addColumn<QByteArrayList>("neverRequested");

    int row = 0;
    const auto add = [&row](const char *name) -> QTestData & {
        const QString number = QStringLiteral("1860186%1").arg(++row, 4, 10, QLatin1Char('0'));
        return QTest::newRow(name) << number;
    };
    // The current row's number: called after add() on the same line.
    const auto numberOf = [&row] { return QStringLiteral("1860186%1").arg(row, 4, 10, QLatin1Char('0')); };

    add("HTTP 500 with an error page") << withStatus(500, page({}, "<h1>服务器错误</h1><p>请稍后再试</p>"))
                                       << false << QString() << QByteArrayList();
    add("HTTP 500 without a body (the engine's own error page)") << withStatus(500, {}) << false << QString()
                                                                 << QByteArrayList();
    add("HTTP 404") << withStatus(404, page({}, "<h1>404 Not Found</h1>")) << false << QString()
                    << QByteArrayList();
    add("redirect loop") << TestServer::Reply::redirect(target(numberOf())) << false << QString()
                         << QByteArrayList();
    {
        // 20 MB of text, the block at its very end.
        const QByteArray line = QByteArray(1023, 'x') + '\n';
        const QByteArray filler = "<pre>" + line.repeated(qsizetype(20) * 1024) + "</pre>";
        add("20 MB page, block at its end") << TestServer::Reply::html(page({}, filler + blockParagraph(numberOf())))
                                            << true << QString() << QByteArrayList();
    }
    add("XML document without a body")
        << TestServer::Reply::content("application/xml; charset=utf-8",
                                      "<?xml version='1.0'?><result><p>手机归属地 手机号码 " + numberOf().toUtf8()
                                          + " 甲地 查</p></result>")
        << false << QString::fromUtf8(lookup::kNoBodyReason) << QByteArrayList();
    add("XML with an XHTML body")
        << TestServer::Reply::content("application/xhtml+xml",
                                      "<?xml version='1.0'?><html xmlns='http://www.w3.org/1999/xhtml'><head>"
                                      "<title>x</title></head><body>"
                                          + blockParagraph(numberOf()) + "</body></html>")
        << true << QString() << QByteArrayList();
    add("script navigates away before the load ends")
        << TestServer::Reply::html(page("<script>location.replace('/elsewhere')</script>", "<p>跳转</p>"))
        << false << QString() << QByteArrayList();
    add("script navigates away after the load ends")
        << TestServer::Reply::html(
               page({}, "<p>跳转</p><script>addEventListener('load', () => setTimeout(() =>"
                        " { location.href = '/elsewhere' }, 50))</script>"))
        << false << QString() << QByteArrayList();
    add("script keeps navigating to a page with no content after the load ends")
        << TestServer::Reply::html(
               page({}, "<p>跳转</p><script>addEventListener('load', () => setInterval(() =>"
                        " { location.href = '/nowhere' }, 5))</script>"))
        << false << QString() << QByteArrayList();
    add("block page that opens popups and asks for camera, microphone and place")
        << TestServer::Reply::html(
               page({}, blockParagraph(numberOf())
                            + "<script>window.open('/popup'); window.open('/popup2', '_blank');"
                              "navigator.mediaDevices && navigator.mediaDevices.getUserMedia({video: true, audio: true})"
                              ".catch(() => {}); navigator.geolocation.getCurrentPosition(() => {}, () => {});"
                              "</script>"))
        << true << QString() << QByteArrayList{"/popup", "/popup2"};
    add("GBK page, declared by header and meta")
        << TestServer::Reply::content("text/html; charset=gbk",
                                      "<html><head><meta charset=gbk></head><body><p>"
                                          + QByteArray::fromHex("cad6bbfab9e9caf4b5d820cad6bbfabac5c2eb20")
                                          + numberOf().toUtf8() + " "
                                          + QByteArray::fromHex("bcd7b5d820d2c6b6af20b2e9d1af")
                                          + "</p></body></html>")
        << true << QString() << QByteArrayList();
    add("bytes that are not UTF-8 around the block")
        << TestServer::Reply::html(page({}, "<p>\xff\xfe\xc3\x28\xa0\xa1</p>" + blockParagraph(numberOf()) + "<p>\x80\xbf</p>"))
        << true << QString() << QByteArrayList();
    add("malformed HTML: no html or body tags, unclosed and stray tags")
        << TestServer::Reply::html("<title>t</title><div><table><tr><td><b><i>" + blockParagraph(numberOf())
                                   + "</div></span></td></p></table><div <p =x>")
        << true << QString() << QByteArrayList();
    add("malformed HTML: an unclosed comment hides the block")
        << TestServer::Reply::html(page({}, "<p>前文</p><!-- " + blockParagraph(numberOf()))) << false << QString()
        << QByteArrayList();
    add("finishes again: iframes added after the load")
        << TestServer::Reply::html(page(
               {}, blockParagraph(numberOf())
                       + "<iframe src=/frame></iframe><iframe srcdoc='<p>手机归属地 内嵌 查</p>'></iframe>"
                         "<script>addEventListener('load', () => { for (let i = 0; i < 3; ++i) {"
                         " const f = document.createElement('iframe'); f.src = '/frame?' + i;"
                         " document.body.append(f) } })</script>"))
        << true << QString() << QByteArrayList();
    add("finishes again: document.open rewrites the page")
        << TestServer::Reply::html(page(
               {}, "<p>旧</p><script>addEventListener('load', () => setTimeout(() => { document.open();"
                   " document.write(\"" + blockParagraph(numberOf()) + "\"); document.close() }, 0))</script>"
                   + blockParagraph(numberOf())))
        << true << QString() << QByteArrayList();
    add("finishes again: history.pushState and hash changes")
        << TestServer::Reply::html(
               page({}, blockParagraph(numberOf())
                            + "<script>for (let i = 0; i < 5; ++i) history.pushState({}, '', '?wd=x' + i);"
                              " location.hash = 'a'; addEventListener('load', () => { history.back();"
                              " location.hash = 'b' })</script>"))
        << true << QString() << QByteArrayList();
    // Schemes no browser loads go to the desktop's handler, which opens
    // programs: none of them may leave the browser, however the page asks.
    add("script navigates to mailto:")
        << TestServer::Reply::html(
               page({}, blockParagraph(numberOf()) + "<script>location.href = 'mailto:nav@example.com'</script>"))
        << true << QString() << QByteArrayList();
    add("script clicks mailto:, tel: and custom-scheme links")
        << TestServer::Reply::html(page(
               {}, blockParagraph(numberOf())
                       + "<a id=m href='mailto:click@example.com'>m</a><a id=t href='tel:+8613800138000'>t</a>"
                         "<a id=c href='quorvane-test:click'>c</a><a id=n href='mailto:new@example.com'"
                         " target=_blank>n</a><script>for (const id of ['m', 't', 'c', 'n'])"
                         " document.getElementById(id).click()</script>"))
        << true << QString() << QByteArrayList();
    // In a frame: Chromium answers a form sent to mailto: with a warning page
    // of its own, which would take the place of the results.
    add("form is sent to mailto:")
        << TestServer::Reply::html(
               page({}, blockParagraph(numberOf())
                            + "<iframe srcdoc=\"<form id=f action='mailto:form@example.com' method=post>"
                              "<input name=x value=1></form><script>document.getElementById('f').submit()"
                              "</script>\"></iframe>"))
        << true << QString() << QByteArrayList();
    add("popups and frames with other schemes")
        << TestServer::Reply::html(
               page({}, blockParagraph(numberOf())
                            + "<iframe src='mailto:frame@example.com'></iframe><iframe src='tel:123'></iframe>"
                              "<script>window.open('mailto:popup@example.com'); window.open('quorvane-test:popup')"
                              "</script>"))
        << true << QString() << QByteArrayList();
    add("refresh to a custom scheme, then a local file")
        << TestServer::Reply::html(
               page("<meta http-equiv=refresh content='0;url=quorvane-test:refresh'>",
                    blockParagraph(numberOf())
                        + "<script>addEventListener('load', () => setTimeout(() =>"
                          " { location.href = 'file:///etc/hostname' }, 0))</script>"))
        << true << QString() << QByteArrayList();
}

// Pages whose scripts never let the renderer go: the lookup ends at the time
// limit, and the next one gets a fresh page and gives its line.
void tst_Faults::neverStops_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("failures"); // how the lookup may end

    const QStringList endless{QStringLiteral("not responding")};
    // A hundred thousand dialogs may all be answered in time, or not.
    const QStringList dialogs{QStringLiteral("loaded"), QStringLiteral("not responding"),
                              QStringLiteral("timed out")};
    // The text may be read in the moment between the load and the loop's
    // start, which Qt WebEngine under the sanitizers did on loaded cores: the
    // lookup then ends with its line, and the next one still needs a page
    // other than the one that loops.
    QTest::newRow("loops once loaded") << QStringLiteral("18601869001")
                                       << QByteArray("<script>onload = () => setTimeout(() => { for (;;) {} }, 0)</script>")
                                       << (endless + QStringList{QStringLiteral("loaded")});
    QTest::newRow("loops as it is parsed") << QStringLiteral("18601869002") << QByteArray("<script>for (;;) {}</script>")
                                           << QStringList{QStringLiteral("timed out")};
    for (const char *dialog : {"alert", "confirm", "prompt"}) {
        QTest::newRow(qPrintable(QStringLiteral("100000 %1 dialogs").arg(QLatin1String(dialog))))
            << QStringLiteral("1860186910%1").arg(int(strlen(dialog)))
            << "<script>for (let i = 0; i < 100000; ++i) " + QByteArray(dialog) + "(i)</script>" << dialogs;
    }
}

void tst_Faults::neverStops()
{
    QFETCH(QString, number);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, failures);
    if (!m_limitedRig) {
        m_limitedRig = std::make_unique<BrowserRig>(
            lookup::BrowserTimes{.loadTimeLimit = kShortTimeLimit, .answerLimit = enginetimes::kRoomyTimeLimit});
        // Only the page's own lookup may end at the limit, not the browser's start.
        QVERIFY(m_limitedRig->warmUp(m_server));
    }
    BrowserRig *const rig = m_limitedRig.get();
    const auto done = qScopeGuard([rig] { rig->reset(); });
    const auto resetAfterLine = [rig] {
        return rig->outcomes.mid(rig->outcomes.size() - 2) == QStringList{"Appended", "NoCandidate"};
    };

    // The location block comes before the script: a page that loaded has it.
    m_server.route(target(number), TestServer::Reply::html(page({}, blockParagraph(number) + body)));
    rig->query(number);
    QTRY_VERIFY_WITH_TIMEOUT(rig->finished > 0, int(kShortTimeLimit.count()) + 10000);
    const QString failure = failureName(rig->browser().PageLoadFailure());
    QVERIFY2(failures.contains(failure), qPrintable(failure));
    QTest::qWait(kLateSettle);
    QCOMPARE(rig->errors, QStringList());
    const QStringList lines = failure == QLatin1String("loaded") ? QStringList{blockLine(number)} : QStringList();
    QCOMPARE(rig->results.toStringList(), lines);

    const QString next = QStringLiteral("1870187") + number.right(4);
    m_server.route(target(next), TestServer::Reply::html(page({}, blockParagraph(next))));
    rig->query(next);
    QTRY_COMPARE_WITH_TIMEOUT(rig->results.toStringList(), lines + QStringList{blockLine(next)}, kLoadTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(resetAfterLine(), kLoadTimeout);
    QCOMPARE(rig->errors, QStringList());
}

void tst_Faults::fault()
{
    QFETCH(QString, number);
    QFETCH(TestServer::Reply, reply);
    QFETCH(bool, holdsResult);
    QFETCH(QString, error);
    QFETCH(QByteArrayList, neverRequested);
    const QStringList lines = holdsResult ? QStringList{blockLine(number)} : QStringList();

    m_server.route(target(number), reply);
    query(number);
    QTRY_VERIFY_WITH_TIMEOUT(m_rig->finished > 0, kLoadTimeout);
    if (holdsResult) {
        QTRY_COMPARE_WITH_TIMEOUT(m_rig->results.toStringList(), lines, kLoadTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(resetAfterLine(), kLoadTimeout);
    }
    QTest::qWait(kLateSettle);
    QCOMPARE(m_rig->results.toStringList(), lines);
    if (error.isEmpty()) {
        QCOMPARE(m_rig->errors, QStringList());
    } else {
        QCOMPARE(m_rig->errors.size(), 1);
        QVERIFY2(m_rig->errors.first().contains(error), qPrintable(m_rig->errors.first()));
    }
    QVERIFY(requested("/s"));
    for (const QByteArray &path : neverRequested)
        QVERIFY2(!requested(path), path.constData());

    // The program answers the next query.
    const QString next = QStringLiteral("1870187") + number.right(4);
    m_server.route(target(next), TestServer::Reply::html(page({}, blockParagraph(next))));
    query(next);
    QTRY_COMPARE_WITH_TIMEOUT(m_rig->results.toStringList(), lines + QStringList{blockLine(next)}, kLoadTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(resetAfterLine(), kLoadTimeout);
    QCOMPARE(m_rig->errors.size(), error.isEmpty() ? 0 : 1);
}

// Answers that bring no document of their own: the browser stays on the page
// it showed, which must not be read as the new query's.
void tst_Faults::noNewDocument_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<TestServer::Reply>("reply");

    TestServer::Reply attachment = TestServer::Reply::html(blockPage(QStringLiteral("18601868002")));
    attachment.headers.append(std::pair<QByteArray, QByteArray>("Content-Disposition", "attachment; filename=result.html"));
    QTest::newRow("204 No Content") << QStringLiteral("18601868001") << withStatus(204, {});
    QTest::newRow("download (Content-Disposition: attachment)") << QStringLiteral("18601868002") << attachment;
    QTest::newRow("download (a type no browser shows)")
        << QStringLiteral("18601868003")
        << TestServer::Reply::content("application/octet-stream", blockPage(QStringLiteral("18601868003")));
    QTest::newRow("redirect to 204 No Content") << QStringLiteral("18601868004")
                                                << TestServer::Reply::redirect("/nowhere");
    // The page still shown has the very address asked for.
    QTest::newRow("204 No Content for the number shown") << QStringLiteral("13800138000") << withStatus(204, {});
}

void tst_Faults::noNewDocument()
{
    QFETCH(QString, number);
    QFETCH(TestServer::Reply, reply);
    const QString seen = QStringLiteral("13800138000");
    m_server.route(target(seen), TestServer::Reply::html(blockPage(seen)));

    // Asked twice, the line is listed already: the browser stays on its page.
    query(seen);
    QTRY_COMPARE_WITH_TIMEOUT(m_rig->results.toStringList(), QStringList{blockLine(seen)}, kLoadTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(resetAfterLine(), kLoadTimeout);
    query(seen);
    QTRY_COMPARE_WITH_TIMEOUT(m_rig->outcomes.last(), QStringLiteral("Repeat"), kLoadTimeout);
    m_rig->capture().Clear();

    m_server.route(target(number), reply);
    const int before = m_rig->finished;
    query(number);
    QTRY_VERIFY_WITH_TIMEOUT(m_rig->finished > before, kLoadTimeout);
    QTest::qWait(kLateSettle);
    QCOMPARE(m_rig->results.toStringList(), QStringList());
    QCOMPARE(failureName(m_rig->browser().PageLoadFailure()), QStringLiteral("network"));
    QCOMPARE(m_rig->outcomes.mid(m_rig->outcomes.size() - (m_rig->finished - before)),
             QStringList(m_rig->finished - before, QStringLiteral("NoCandidate")));
    QCOMPARE(m_rig->errors, QStringList());
    const QList<TestServer::Request> asked = m_server.requestsFor("/s");
    QVERIFY(std::any_of(asked.begin(), asked.end(),
                        [&](const TestServer::Request &request) { return request.target == target(number); }));

    // The program answers the next query.
    const QString next = QStringLiteral("1870187") + number.right(4);
    m_server.route(target(next), TestServer::Reply::html(page({}, blockParagraph(next))));
    query(next);
    QTRY_COMPARE_WITH_TIMEOUT(m_rig->results.toStringList(), QStringList{blockLine(next)}, kLoadTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(resetAfterLine(), kLoadTimeout);
}

// A lookup that ended without its line leaves its document in the page, its
// scripts running. Here that document takes every load that starts in its
// page over with a navigation of its own, to an answer with no content: the
// order a script that keeps navigating meets on a loaded machine only now
// and then, forced. The next lookup still gives its line, from a page
// without that document.
void tst_Faults::oldDocumentTakesLoadOver()
{
    if (BrowserRig::binding() != QLatin1String("webengine"))
        QSKIP("the takeover is made through Qt WebEngine's own page object, which only that binding has");
#ifdef QUORVANE_TEST_WEBENGINE
    const QString number = QStringLiteral("18601868301");
    m_server.route(target(number), TestServer::Reply::html(page({}, "<p>跳转</p>")));
    query(number);
    QTRY_VERIFY_WITH_TIMEOUT(m_rig->finished > 0, kLoadTimeout);
    QCOMPARE(m_rig->results.toStringList(), QStringList());
    const QPointer<QWebEnginePage> old = m_rig->engineObject()->findChild<QWebEnginePage *>();
    QVERIFY(old);

    // Unanswered until the first takeover, so that it surely comes while the
    // load is under way; answered for any load after it.
    const QString next = QStringLiteral("18701878301");
    const QUrl nextUrl = old->url().resolved(QUrl(QString::fromUtf8(target(next))));
    m_server.route(target(next), TestServer::Reply::neverAnswer());
    int takeovers = 0;
    QObject hook; // ends with this function, on any path
    connect(old, &QWebEnginePage::loadingChanged, &hook, [&, shown = old.data()](const QWebEngineLoadingInfo &info) {
        if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus || info.url() != nextUrl)
            return;
        if (++takeovers == 1)
            m_server.route(target(next), TestServer::Reply::html(page({}, blockParagraph(next))));
        QMetaObject::invokeMethod(shown, [shown] { shown->load(shown->url().resolved(QUrl("/nowhere"))); },
                                  Qt::QueuedConnection);
    });
    const int before = m_rig->finished;
    query(next);
    QTRY_VERIFY_WITH_TIMEOUT(m_rig->finished > before, kLoadTimeout);
    QCOMPARE(m_rig->results.toStringList(), QStringList{blockLine(next)});
    QCOMPARE(takeovers, 1);
    QTRY_VERIFY_WITH_TIMEOUT(!old, kLoadTimeout);
    QVERIFY(requested("/nowhere"));
    QTRY_VERIFY_WITH_TIMEOUT(resetAfterLine(), kLoadTimeout);
    QCOMPARE(m_rig->errors, QStringList());
#endif
}

// The renderer that shows the page dies mid-lookup: the lookup says so at
// once, not at the time limit, and the next one works.
void tst_Faults::rendererKilled()
{
    m_rig = std::make_unique<BrowserRig>(
        lookup::BrowserTimes{.loadTimeLimit = std::chrono::hours(1), .answerLimit = enginetimes::kRoomyTimeLimit});
    const QString number = QStringLiteral("18601868101");
    // The style sheet is asked for by the renderer that holds the page, which
    // the script then keeps busy for good.
    m_server.route(target(number), TestServer::Reply::html(page("<link rel=stylesheet href=/shown.css>",
                                                                "<p>加载中</p><script>for (;;) {}</script>")));
    m_server.route("/shown.css", TestServer::Reply::content("text/css", "p { color: #333 }"));
    query(number);
    QTRY_VERIFY_WITH_TIMEOUT(requested("/shown.css"), kLoadTimeout);
    QList<qint64> renderers = processesWith(processTree(QCoreApplication::applicationPid()), "--type=renderer");
#ifdef QUORVANE_TEST_WEBENGINE
    // Qt's engine leaves its renderers named as the zygote they came from.
    if (const auto *page = m_rig->engineObject()->findChild<QWebEnginePage *>(); page && page->renderProcessPid() > 0)
        renderers.append(page->renderProcessPid());
#endif
    QVERIFY(!renderers.isEmpty());
    for (const qint64 pid : renderers)
        ::kill(pid_t(pid), SIGKILL);
    QTRY_COMPARE_WITH_TIMEOUT(m_rig->errors, QStringList{QString::fromUtf8(lookup::kRendererCrashedReason)}, kLoadTimeout);
    QCOMPARE(m_rig->results.toStringList(), QStringList());

    const QString next = QStringLiteral("18701878101");
    m_server.route(target(next), TestServer::Reply::html(blockPage(next)));
    query(next);
    QTRY_COMPARE_WITH_TIMEOUT(m_rig->results.toStringList(), QStringList{blockLine(next)}, kLoadTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(resetAfterLine(), kLoadTimeout);
    QCOMPARE(m_rig->errors.size(), 1);
}

// The helpers Qt's engine starts every renderer through are killed, then
// the page's renderer: no page of this run gets one again, and each lookup
// says at once that the program must be started again, instead of waiting
// out the time limit or asking for another try that cannot work. Nothing
// of the engine works after it in the same process: it is the last function.
void tst_Faults::helpersKilled()
{
    if (BrowserRig::binding() != QLatin1String("webengine"))
        QSKIP("Chromium's browser goes whole with a renderer that died, its helpers with it (rendererKilled)");
#ifdef QUORVANE_TEST_WEBENGINE
    m_rig = std::make_unique<BrowserRig>(
        lookup::BrowserTimes{.loadTimeLimit = std::chrono::hours(1), .answerLimit = enginetimes::kRoomyTimeLimit});
    QVERIFY(m_rig->warmUp(m_server));
    const auto page = [this] { return m_rig->engineObject()->findChild<QWebEnginePage *>(); };
    QVERIFY(page() && page()->renderProcessPid() > 0);
    const qint64 renderer = page()->renderProcessPid();
    // Its renderers keep the name of the zygote they came from.
    QList<qint64> zygotes = processesWith(processTree(QCoreApplication::applicationPid()), "--type=zygote");
    zygotes.removeAll(renderer);
    QVERIFY(!zygotes.isEmpty());
    for (const qint64 pid : std::as_const(zygotes))
        QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
    for (const qint64 pid : std::as_const(zygotes))
        QTRY_VERIFY_WITH_TIMEOUT(processEnded(pid), kLoadTimeout);
    QCOMPARE(::kill(pid_t(renderer), SIGKILL), 0);
    // Heard of with no lookup under way: the page goes.
    QTRY_VERIFY_WITH_TIMEOUT(!page(), kLoadTimeout);

    const QStringList numbers{QStringLiteral("18701878201"), QStringLiteral("18701878202")};
    QStringList errors;
    for (const QString &number : numbers) {
        m_server.route(target(number), TestServer::Reply::html(blockPage(number)));
        query(number);
        errors.append(QString::fromUtf8(lookup::kRendererUnavailableReason));
        QTRY_COMPARE_WITH_TIMEOUT(m_rig->errors.size(), errors.size(), kLoadTimeout);
        QCOMPARE(m_rig->errors, errors);
        QCOMPARE(m_rig->results.toStringList(), QStringList());
    }
#endif
}

int main(int argc, char *argv[])
{
    DesktopOpeners desktop;
    openers = &desktop;
    EngineSetup::prepare();
    QApplication app(argc, argv);
    tst_Faults test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_faults.moc"
