// The lookup browser on the real engine, loading the search address from a
// local server that stands in for the search service.

#include "BrowserRig.h"
#include "EngineSetup.h"
#include "EngineTestTimes.h"
#include "FixturePages.h"
#include "ProcessMemory.h"
#include "QueryRules.h"
#include "ResultCapture.h"
#include "TestServer.h"

#ifdef QUORVANE_TEST_WEBENGINE
#include "PlainProfile.h"
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScriptCollection>
#endif

#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <csignal>

#include <memory>

namespace {

using namespace enginetimes;
using namespace fixture;

// Every file under root, as paths relative to it.
QStringList filesUnder(const QString &root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(root).relativeFilePath(it.next()));
    return files;
}

} // namespace

class tst_HiddenBrowser : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void lookup_data();
    void lookup();
    void sameNumberTwice();
    void longPageText();
    void hugePageTakesItsRenderer_data();
    void hugePageTakesItsRenderer();
    void queryWhileResetLoads_data();
    void queryWhileResetLoads();
    void staleResults_data();
    void staleResults();
    void failedLoads_data();
    void failedLoads();
    void timesOut();
    void blockedResources_data();
    void blockedResources();
    void pageRefusals_data();
    void pageRefusals();
    void refusesDownloads();
    void startsRendererBeforeFirstQuery();
    void releasedWhenIdle();

private:
    void query(const QString &number) { m_rig->query(number); }
    // A rig of the row's own in place of the shared one, which the next row
    // makes again.
    // The roomy clocks unless a row sets its own: the program's 20 s limit
    // is met on a loaded machine by rows that must not meet it.
    void ownRig(const lookup::BrowserTimes &times = enginetimes::kRoomyTimes);
    void routePage(const QString &number, const QByteArray &html);
    bool requested(const QByteArray &target) const;

    TestServer m_server{TestServer::Transport::Tls};
    // Shared by the rows that do not test the browser's own life.
    std::unique_ptr<BrowserRig> m_rig;
    bool m_ownRig = false;
};

void tst_HiddenBrowser::initTestCase()
{
    QVERIFY(m_server.listen());
    // The program's own search address, answered by the local server.
    m_server.answerSearchHost();

    m_server.route("/static/page.css", TestServer::Reply::content("text/css", ".decoy { display: none }"));
    m_server.route("/static/result.js",
                   TestServer::Reply::content("text/javascript; charset=utf-8",
                                              "document.getElementById('result').textContent ="
                                              " '手机归属地 手机号码 13700137000 乙地 电信 查询';"));
}

void tst_HiddenBrowser::init()
{
    if (!m_rig) {
        m_rig = std::make_unique<BrowserRig>();
        QVERIFY(m_rig->warmUp(m_server));
    }
    m_server.clearRequests();
}

void tst_HiddenBrowser::cleanup()
{
    if (m_ownRig)
        m_rig.reset();
    else if (m_rig)
        m_rig->reset();
    m_ownRig = false;
}

void tst_HiddenBrowser::ownRig(const lookup::BrowserTimes &times)
{
    m_rig.reset();
    m_rig = std::make_unique<BrowserRig>(times);
    m_ownRig = true;
}

void tst_HiddenBrowser::routePage(const QString &number, const QByteArray &html)
{
    m_server.route(target(number), TestServer::Reply::html(html));
}

bool tst_HiddenBrowser::requested(const QByteArray &target) const
{
    const QList<TestServer::Request> requests = m_server.requests();
    return std::any_of(requests.begin(), requests.end(),
                       [&](const TestServer::Request &request) { return request.target == target; });
}

void tst_HiddenBrowser::lookup_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("reset");

    const QByteArray html = "text/html; charset=utf-8";
    QTest::newRow("location block")
        << "13800138000" << html << blockPage("13800138000") << QStringList{blockLine("13800138000")}
        << QString() << true;
    QTest::newRow("block over several elements and lines")
        << "13900139000" << html
        << page("<h3>手机归属地</h3><p>手机号码 13900139000<br>甲地</p><p>联通</p><a href=#>查看更多</a>")
        << QStringList{QStringLiteral("手机号码 13900139000 甲地 联通")} << QString() << true;
    QTest::newRow("block written by a script, decoy hidden by a style sheet")
        << "13700137000" << html
        << page("<link rel=stylesheet href=/static/page.css><script src=/static/result.js defer></script>",
                "<div class=decoy>手机归属地 手机号码 00000000000 假地 查</div><div id=result></div>")
        << QStringList{QStringLiteral("手机号码 13700137000 乙地 电信")} << QString() << true;
    QTest::newRow("no location marker")
        << "13600136000" << html << page("<p>手机号码 13600136000 甲地 移动 查询</p>") << QStringList()
        << QString() << false;
    QTest::newRow("no body: a picture document")
        << "13500135000" << QByteArray("image/svg+xml")
        << QByteArray("<svg xmlns='http://www.w3.org/2000/svg'><text y='20'>"
                      "手机归属地 手机号码 13500135000 甲地 查</text></svg>")
        << QStringList() << QString::fromUtf8(lookup::kNoBodyReason) << false;
    QTest::newRow("no body: removed by the page")
        << "13400134000" << html
        << page("<script>addEventListener('DOMContentLoaded', () => document.body.remove())</script>",
                "<p>手机归属地 手机号码 13400134000 甲地 查询</p>")
        << QStringList() << QString::fromUtf8(lookup::kNoBodyReason) << false;
}

void tst_HiddenBrowser::lookup()
{
    QFETCH(QString, number);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, document);
    QFETCH(QStringList, lines);
    QFETCH(QString, error);
    QFETCH(bool, reset);

    m_server.route(target(number), TestServer::Reply::content(contentType, document));
    query(number);

    QTRY_VERIFY_WITH_TIMEOUT(!m_rig->outcomes.isEmpty() || !m_rig->errors.isEmpty(), kLoadTimeout);
    if (reset) {
        // The blank page's own "完成" comes through the capture too, and adds nothing.
        QTRY_COMPARE_WITH_TIMEOUT(m_rig->outcomes, (QStringList{"Appended", "NoCandidate"}), kLoadTimeout);
        QCOMPARE(m_rig->pageText(), QString());
    } else {
        QTest::qWait(kSettle);
        QCOMPARE(m_rig->outcomes.size() + m_rig->errors.size(), 1);
    }
    QCOMPARE(m_rig->results.toStringList(), lines);
    if (error.isEmpty()) {
        QCOMPARE(m_rig->errors, QStringList());
    } else {
        QCOMPARE(m_rig->errors.size(), 1);
        QVERIFY2(m_rig->errors.first().contains(error), qPrintable(m_rig->errors.first()));
    }
    QVERIFY(requested(target(number)));
}

void tst_HiddenBrowser::sameNumberTwice()
{
    const QString number = "13200132000";
    routePage(number, blockPage(number));

    query(number);
    QTRY_COMPARE_WITH_TIMEOUT(m_rig->outcomes, (QStringList{"Appended", "NoCandidate"}), kLoadTimeout);
    query(number);
    QTRY_COMPARE_WITH_TIMEOUT(m_rig->outcomes.size(), 3, kLoadTimeout);
    QTest::qWait(kSettle);

    QCOMPARE(m_rig->outcomes.last(), "Repeat");
    QCOMPARE(m_rig->outcomes.size(), 3); // no reset, so no blank page
    QCOMPARE(m_rig->results.toStringList(), QStringList{blockLine(number)});
    QVERIFY(m_rig->pageText().contains(blockLine(number)));
    QCOMPARE(m_server.requestsFor("/s").size(), 2);
}

// A text longer than an engine hands over in one answer comes whole, and a
// character of two halves is never cut where one answer ends.
void tst_HiddenBrowser::longPageText()
{
    const QString number = "13100131000";
    const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, two halves
    // After the leading letter every pair starts at an odd offset, so a
    // slice of even length ends inside one.
    const QString text = u'a' + pair.repeated(1 << 20);
    routePage(number, page("<p>" + text.toUtf8() + "</p>"));
    query(number);
    QTRY_COMPARE_WITH_TIMEOUT(m_rig->outcomes, QStringList{"NoCandidate"}, kLoadTimeout);
    const QString read = m_rig->pageText().trimmed();
    // Seen beside other tests under load: how the load ended says where to look.
    QVERIFY2(!read.isEmpty(), qPrintable("no text; the load ended " + failureName(m_rig->browser().PageLoadFailure())));
    QCOMPARE(read.size(), text.size());
    QVERIFY(read == text);
}

void tst_HiddenBrowser::hugePageTakesItsRenderer_data()
{
    QTest::addColumn<int>("megabytes");
    QTest::addColumn<bool>("goes");
    QTest::newRow("1 MB page: its renderer stays") << 1 << false;
    QTest::newRow("8 MB page: its renderer goes") << 8 << true;
}

// A renderer that showed a huge text holds most of its memory long after
// (700 MB after a 50 MB page): Qt's engine lets the page go with it once
// the lookup has ended, and the next lookup gets a fresh one. Chromium's
// renderer gives it back by itself, at the collection after the blank page.
void tst_HiddenBrowser::hugePageTakesItsRenderer()
{
    QFETCH(int, megabytes);
    QFETCH(bool, goes);
#ifdef QUORVANE_TEST_WEBENGINE
    if (m_rig->binding() != "webengine")
        QSKIP("only Qt's engine holds a huge page's memory");
    const QString number = QStringLiteral("1300130%1").arg(megabytes, 4, 10, QLatin1Char('0'));
    const QByteArray line = QByteArray(1023, 'x') + '\n';
    routePage(number, page("<pre>" + line.repeated(qsizetype(megabytes) * 1024) + "</pre>" + blockParagraph(number)));
    auto *engine = m_rig->engineObject()->findChild<QWebEnginePage *>();
    qint64 renderer = 0;
    const QObject scope;
    connect(engine, &QWebEnginePage::loadFinished, &scope, [engine, &renderer] {
        if (renderer == 0)
            renderer = engine->renderProcessPid();
    });
    query(number);
    QTRY_COMPARE_WITH_TIMEOUT(m_rig->results.toStringList(), QStringList{blockLine(number)}, kLoadTimeout);
    QVERIFY(renderer > 0);
    const auto running = [renderer] { return ::kill(pid_t(renderer), 0) == 0; };
    if (goes)
        QTRY_VERIFY_WITH_TIMEOUT(!running(), kLoadTimeout);
    else
        QVERIFY(QTest::qWaitFor([&] { return !running(); }, kSettle) == false);

    const QString next = QStringLiteral("1300131%1").arg(megabytes, 4, 10, QLatin1Char('0'));
    routePage(next, blockPage(next));
    query(next);
    QTRY_COMPARE_WITH_TIMEOUT(m_rig->results.toStringList(), (QStringList{blockLine(number), blockLine(next)}),
                              kLoadTimeout);
#else
    Q_UNUSED(megabytes);
    Q_UNUSED(goes);
    QSKIP("only Qt's engine holds a huge page's memory, and it is not built");
#endif
}

void tst_HiddenBrowser::queryWhileResetLoads_data()
{
    QTest::addColumn<int>("delay"); // ms after the line, -1 from inside the capture's report
    QTest::newRow("at once, as the reset starts") << -1;
    for (const int delay : {0, 1, 3, 10})
        QTest::newRow(qPrintable(QStringLiteral("%1 ms after the line").arg(delay))) << delay;
}

// A query made right after a line appears meets the reset page still
// loading; the browser must report the search's end all the same.
void tst_HiddenBrowser::queryWhileResetLoads()
{
    QFETCH(int, delay);
    // The engine's timing decides whether a query meets the reset mid-commit:
    // several rounds make sure that some do.
    QStringList numbers;
    for (int i = 1; i <= 8; ++i) {
        numbers.append(QStringLiteral("133%1013300%2").arg(delay + 1).arg(i));
        routePage(numbers.last(), blockPage(numbers.last()));
    }

    qsizetype next = 1;
    m_rig->setAfterCapture([&](lookup::CaptureOutcome outcome) {
        if (outcome != lookup::CaptureOutcome::Appended || next >= numbers.size())
            return;
        const QString &number = numbers[next++];
        if (delay < 0)
            query(number);
        else
            QTimer::singleShot(delay, this, [this, number] { query(number); });
    });
    query(numbers[0]);
    QTRY_COMPARE_WITH_TIMEOUT(m_rig->results.toStringList().size(), numbers.size(), kLoadTimeout);
    QTest::qWait(kSettle);

    QStringList lines;
    for (const QString &number : numbers)
        lines.append(blockLine(number));
    QCOMPARE(m_rig->results.toStringList(), lines);
    QVERIFY(m_rig->errors.isEmpty());
    QCOMPARE(m_server.requestsFor("/s").size(), numbers.size());
}

void tst_HiddenBrowser::staleResults_data()
{
    QTest::addColumn<int>("when");
    QTest::newRow("first query stopped before its request goes out") << 0;
    QTest::newRow("first query stopped while its answer is awaited") << 1;
    QTest::newRow("first query overtaken as its load ends") << 2;
}

// The browser holds a page with a location block whose line is no longer
// listed: a stale load or read that got through would list it again.
void tst_HiddenBrowser::staleResults()
{
    QFETCH(int, when);
    const QString held = "13100131000";
    const QString first = "1310013100" + QString::number(when + 1);
    const QString second = "1300013000" + QString::number(when + 1);
    routePage(held, blockPage(held));
    routePage(second, blockPage(second));

    query(held);
    QTRY_COMPARE_WITH_TIMEOUT(m_rig->outcomes.size(), 2, kLoadTimeout);
    query(held); // listed already: the browser stays on the page
    QTRY_COMPARE_WITH_TIMEOUT(m_rig->outcomes.size(), 3, kLoadTimeout);
    QCOMPARE(m_rig->outcomes.last(), "Repeat");
    m_rig->capture().Clear();

    QMetaObject::Connection overtake;
    switch (when) {
    case 0:
        m_server.route(target(first), TestServer::Reply::neverAnswer());
        query(first);
        query(second);
        break;
    case 1:
        m_server.route(target(first), TestServer::Reply::neverAnswer());
        query(first);
        QTRY_VERIFY_WITH_TIMEOUT(requested(target(first)), kLoadTimeout);
        query(second);
        break;
    case 2:
        // The page's load waits for its last script; the second query comes
        // as that script is answered, just before the first load ends.
        routePage(first, page(blockParagraph(first) + "<script src=/static/last.js></script>"));
        m_server.route("/static/last.js", TestServer::Reply::content("text/javascript", "void 0;"));
        overtake = connect(&m_server, &TestServer::requestReceived, this, [&](const TestServer::Request &request) {
            if (request.path() == "/static/last.js") {
                disconnect(overtake);
                query(second);
            }
        });
        query(first);
        break;
    default:
        QFAIL("a row this test does not know");
    }

    QTRY_COMPARE_WITH_TIMEOUT(m_rig->results.toStringList(), QStringList{blockLine(second)}, kLoadTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(m_rig->outcomes.mid(3), (QStringList{"Appended", "NoCandidate"}), kLoadTimeout);
    QTest::qWait(kSettle);
    QCOMPARE(m_rig->results.toStringList(), QStringList{blockLine(second)});
    QCOMPARE(m_rig->errors, QStringList());
    QVERIFY(requested(target(first)) || when == 0);
}

void tst_HiddenBrowser::failedLoads_data()
{
    QTest::addColumn<int>("failure");
    QTest::addColumn<QString>("reported");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("connection refused") << 0 << "refused" << "NoCandidate";
    QTest::newRow("connection reset mid-body") << 1 << "network" << "NoCandidate";
    QTest::newRow("server never answers") << 2 << QString() << QString();
    QTest::newRow("HTTP 503, its page still read") << 3 << "HTTP 503" << "Appended";
    QTest::newRow("HTTP 404 without a location") << 4 << "HTTP 404" << "NoCandidate";
}

void tst_HiddenBrowser::failedLoads()
{
    QFETCH(int, failure);
    QFETCH(QString, reported);
    QFETCH(QString, outcome);
    const QString number = "1550155000" + QString::number(failure);
    const QString next = "1560156000" + QString::number(failure);
    routePage(next, blockPage(next));

    switch (failure) {
    case 0:
        m_rig->browser().Stop();
        m_rig->browser().Navigate(
            TestServer::elsewhereUrl(TestServer::freeLoopbackPort(), target(number)).toString().toStdString());
        break;
    case 1: {
        // The block sits in the half that never arrives.
        const QByteArray padding(4096, ' ');
        m_server.route(target(number), TestServer::Reply::resetMidBody(
                                           page("<p>结果</p>" + padding + padding + "<p>手机归属地 手机号码 "
                                                + number.toUtf8() + " 甲地 查询</p>")));
        query(number);
        break;
    }
    case 2:
        m_server.route(target(number), TestServer::Reply::neverAnswer());
        query(number);
        QTRY_VERIFY_WITH_TIMEOUT(requested(target(number)), kLoadTimeout);
        break;
    case 3:
    case 4: {
        TestServer::Reply reply = TestServer::Reply::html(failure == 3 ? blockPage(number) : page("<h1>没有</h1>"));
        reply.status = failure == 3 ? 503 : 404;
        m_server.route(target(number), reply);
        query(number);
        break;
    }
    default:
        QFAIL("a row this test does not know");
    }

    if (outcome.isEmpty()) {
        QTest::qWait(kSettle);
        QCOMPARE(m_rig->outcomes, QStringList()); // still loading: nothing finished
    } else {
        // Whatever the failed page holds goes through the capture.
        QTRY_COMPARE_WITH_TIMEOUT(m_rig->outcomes.value(0), outcome, kLoadTimeout);
        if (outcome != "Appended")
            QCOMPARE(failureName(m_rig->browser().PageLoadFailure()), reported);
        else
            QCOMPARE(m_rig->results.toStringList(), QStringList{blockLine(number)});
    }
    if (outcome != "Appended")
        QCOMPARE(m_rig->results.toStringList(), QStringList());
    QCOMPARE(m_rig->errors, QStringList());

    // The program keeps working, and the next page says it loaded.
    m_rig->results.Clear();
    query(next);
    QTRY_COMPARE_WITH_TIMEOUT(m_rig->results.toStringList(), QStringList{blockLine(next)}, kLoadTimeout);
}

// A server that takes the request and never answers: the lookup ends at
// the time limit all the same, as a timeout.
void tst_HiddenBrowser::timesOut()
{
    constexpr std::chrono::milliseconds kLimit = kShortTimeLimit;
    lookup::BrowserTimes times = enginetimes::kRoomyTimes;
    times.loadTimeLimit = kLimit;
    ownRig(times);
    QVERIFY(m_rig->warmUp(m_server));
    const QString number = "15501550099";
    m_server.route(target(number), TestServer::Reply::neverAnswer());
    QElapsedTimer clock;
    clock.start();
    query(number);
    const auto limit = kLimit.count();
    QTRY_COMPARE_WITH_TIMEOUT(m_rig->outcomes, QStringList{"NoCandidate"}, int(limit) + kLoadTimeout);
    QVERIFY2(clock.elapsed() >= limit - 100, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(failureName(m_rig->browser().PageLoadFailure()), QStringLiteral("timed out"));
    QCOMPARE(m_rig->pageText(), QString());
}

void tst_HiddenBrowser::blockedResources_data()
{
    QTest::addColumn<bool>("blocker");
    QTest::addColumn<bool>("shipped"); // pictures off, media quiet
    QTest::newRow("as shipped") << true << true;
    QTest::newRow("the blocker alone, pictures and media on") << true << false;
    // Shows that the page does ask for each of them.
    QTest::newRow("neither") << false << false;
}

void tst_HiddenBrowser::blockedResources()
{
    QFETCH(bool, blocker);
    QFETCH(bool, shipped);
    const QString number = "13300133000";
    routePage(number, page("<link rel=icon href=/r/favicon.ico>"
                           "<link rel=prefetch href=/r/prefetch.html>"
                           "<link rel=stylesheet href=/r/style.css>"
                           "<style>@font-face { font-family: Web; src: url(/r/font.woff2) format('woff2') }"
                           " body { font-family: Web } .bg { background-image: url(/r/background.png);"
                           " width: 10px; height: 10px }</style>"
                           "<script src=/r/script.js></script>",
                           "<img src=/r/image.png width=10 height=10><div class=bg></div>"
                           "<video src=/r/video.mp4 preload=auto></video>"
                           "<audio src=/r/audio.mp3 preload=auto></audio>"
                           "<script>navigator.sendBeacon('/r/beacon', 'x')</script>"
                           "<p>手机归属地 手机号码 13300133000 甲地 查询</p><p id=media></p>"
                           "<script>addEventListener('load', () => { media.textContent = 'media '"
                           " + [...document.querySelectorAll('audio, video')].map("
                           "m => m.networkState + '/' + (m.error ? m.error.code : 0)).join(' ') })</script>"));
    m_server.route("/r/style.css", TestServer::Reply::content("text/css", "p { color: black }"));
    m_server.route("/r/script.js", TestServer::Reply::content("text/javascript", "void 0;"));
    // The row changes what the browser loads and who hears its reports.
    ownRig();
    const QByteArrayList blocked = {"/r/favicon.ico", "/r/prefetch.html", "/r/font.woff2", "/r/background.png",
                                    "/r/image.png",   "/r/video.mp4",     "/r/audio.mp3",  "/r/beacon"};

    if (!shipped) {
        // Only Qt's engine can be told to load everything from here; those
        // rows show that the page asks for each of what the blocker refuses.
#ifdef QUORVANE_TEST_WEBENGINE
        if (m_rig->binding() != "webengine")
            QSKIP("the unblocked rows run on the WebEngine binding");
        QWebEngineProfile *profile = m_rig->engineObject()->findChild<QWebEnginePage *>()->profile();
        if (!blocker)
            profile->setUrlRequestInterceptor(nullptr);
        LoadEverything(profile);
        QVERIFY(profile->scripts()->find(QString::fromLatin1(pagescripts::kQuietMediaName)).isEmpty());
#else
        QSKIP("the unblocked rows run on the WebEngine binding, which is not built");
#endif
    }
    // The page itself, without the capture's reset cutting later requests short.
    int finished = 0;
    m_rig->browser().SetStatusTextHandler([&](std::u16string_view) { ++finished; });
    query(number);
    QTRY_VERIFY_WITH_TIMEOUT(finished > 0, kLoadTimeout);
    QVERIFY(m_rig->pageText().contains(QStringLiteral("手机号码 13300133000")));
    QVERIFY(requested("/r/style.css"));
    QVERIFY(requested("/r/script.js"));
    if (shipped) {
        // Both media elements idle with nothing loaded and no error.
        const QString text = m_rig->pageText();
        QVERIFY2(text.contains(QStringLiteral("media 1/0 1/0")), qPrintable(text));
    }

    if (blocker) {
        QTest::qWait(1000);
        for (const QByteArray &path : blocked)
            QVERIFY2(m_server.requestsFor(path).isEmpty(), path.constData());
    } else {
        for (const QByteArray &path : blocked)
            QTRY_VERIFY2_WITH_TIMEOUT(!m_server.requestsFor(path).isEmpty(), path.constData(), kLoadTimeout);
    }
}

void tst_HiddenBrowser::pageRefusals_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QByteArray>("report");
    QTest::addColumn<QByteArrayList>("neverRequested");

    QTest::newRow("window.open")
        << QByteArray("report('opened=' + (window.open('/popup') !== null))") << QByteArray("opened=false")
        << QByteArrayList{"/popup"};
    // Refused, or never answered: either way the page gets no position.
    QTest::newRow("geolocation")
        << QByteArray("let granted = false; navigator.geolocation.getCurrentPosition(() => { granted = true },"
                      " () => {}); setTimeout(() => report('geolocation=' + granted), 1000)")
        << QByteArray("geolocation=false") << QByteArrayList();
    QTest::newRow("notifications")
        << QByteArray("Notification.requestPermission().then(p => report('notifications=' + p))")
        << QByteArray("notifications=denied") << QByteArrayList();
    QTest::newRow("local file")
        << QByteArray("location.href = 'file:///etc/hostname';"
                      " setTimeout(() => report('stayed=' + location.protocol), 500)")
        << QByteArray("stayed=https:") << QByteArrayList();
    QTest::newRow("custom protocol handler")
        << QByteArray("try { navigator.registerProtocolHandler('web+quorvane', '/handler?u=%s') } catch (e) {}"
                      " setTimeout(() => { location.href = 'web+quorvane:x';"
                      " setTimeout(() => report('stayed=' + location.protocol), 500) }, 200)")
        << QByteArray("stayed=https:") << QByteArrayList{"/handler"};
    QTest::newRow("dialogs")
        << QByteArray("alert('a'); const c = confirm('b'); const p = prompt('c', 'd');"
                      " report('dialogs=' + c + '-' + p)")
        << QByteArray("dialogs=false-null") << QByteArrayList();
}

void tst_HiddenBrowser::pageRefusals()
{
    QFETCH(QByteArray, script);
    QFETCH(QByteArray, report);
    QFETCH(QByteArrayList, neverRequested);
    const QString number = "1590159" + QString::number(qHash(script) % 10000);
    routePage(number, page("<script>function report(v) { fetch('/report?' + v) }</script>",
                           "<p>页面</p><script>" + script + "</script>"));

    query(number);
    QTRY_VERIFY_WITH_TIMEOUT(requested("/report?" + report), kLoadTimeout);
    QTest::qWait(kSettle);
    for (const QByteArray &path : neverRequested)
        QVERIFY2(m_server.requestsFor(path).isEmpty(), path.constData());
    QVERIFY(m_rig->pageText().contains(QStringLiteral("页面")));
}

// A download the page starts itself is refused: no file lands anywhere
// under the (empty) home folder this test runs with.
void tst_HiddenBrowser::refusesDownloads()
{
    const QString number = "15800158000";
    routePage(number, page("<a id=d href=/files/data.bin download>d</a>"
                           "<script>document.getElementById('d').click()</script><p>下载</p>"));
    TestServer::Reply file = TestServer::Reply::content("application/octet-stream", QByteArray(qsizetype(64) * 1024, 'x'));
    file.headers.append(std::pair<QByteArray, QByteArray>("Content-Disposition", "attachment; filename=data.bin"));
    m_server.route("/files/data.bin", file);

    query(number);
    QTRY_COMPARE_WITH_TIMEOUT(m_rig->outcomes, QStringList{"NoCandidate"}, kLoadTimeout);
    QTest::qWait(1500);
    const QStringList written = filesUnder(QDir::homePath()).filter(QStringLiteral("data.bin"));
    QVERIFY2(written.isEmpty(), qPrintable(written.join(u' ')));
    QVERIFY(m_rig->pageText().contains(QStringLiteral("下载")));
}

// The engine's renderer is up before the first query, and the warm-up page
// that starts it is no lookup.
void tst_HiddenBrowser::startsRendererBeforeFirstQuery()
{
    // The shared rig's renderer outlives it briefly: only once the old
    // engine's renderers are gone is one that shows up the new rig's.
    m_rig.reset();
    QTRY_VERIFY_WITH_TIMEOUT(processmemory::rendererProcesses().empty(), kLoadTimeout);
    ownRig();
    QTRY_VERIFY_WITH_TIMEOUT(!processmemory::rendererProcesses().empty(), kLoadTimeout);
    QTest::qWait(kSettle);
    QCOMPARE(m_rig->finished, 0);

    const QString number = "15700157000";
    routePage(number, blockPage(number));
    query(number);
    QTRY_COMPARE_WITH_TIMEOUT(m_rig->results.toStringList(), QStringList{blockLine(number)}, kLoadTimeout);
}

// A browser left idle is let go, and the next query starts what it needs
// again as the first query of a run does. The clock runs only between
// lookups: one that takes longer than the idle time is not cut off.
void tst_HiddenBrowser::releasedWhenIdle()
{
    constexpr std::chrono::milliseconds kIdle{1500};
    lookup::BrowserTimes times = enginetimes::kRoomyTimes;
    times.idleRelease = kIdle;
    ownRig(times);
    // Chromium's browser is a child of this process and goes whole; Qt's
    // engine keeps its zygotes, and only the page's renderer goes.
    const bool chromium = BrowserRig::binding() == QLatin1String("chromium");
    const auto running = [chromium] {
        return !(chromium ? processmemory::engineProcesses() : processmemory::rendererProcesses()).empty();
    };
    // Started by a lookup, which the clock never cuts off: a browser merely
    // waited for may be let go before it shows, when its start takes longer
    // than the idle time (Qt WebEngine under the sanitizers on loaded cores).
    QVERIFY(m_rig->warmUp(m_server));

    const QString slow = "13300133000";
    m_server.route(target(slow), TestServer::Reply::html(blockPage(slow)).delayed(2 * kIdle));
    query(slow);
    QTRY_COMPARE_WITH_TIMEOUT(m_rig->results.toStringList(), QStringList{blockLine(slow)}, kLoadTimeout);

    QTRY_VERIFY_WITH_TIMEOUT(!running(), kLoadTimeout);
    const QString number = "13300133001";
    routePage(number, blockPage(number));
    query(number);
    QTRY_COMPARE_WITH_TIMEOUT(m_rig->results.toStringList(), (QStringList{blockLine(slow), blockLine(number)}),
                              kLoadTimeout);
    QVERIFY(running());
}

int main(int argc, char *argv[])
{
    // An empty home of its own, so the test can tell what the engine writes.
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    EngineSetup::prepare();
    QApplication app(argc, argv);
    tst_HiddenBrowser test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hiddenbrowser.moc"
