// The lookup browser on the real engine, loading the search address from a
// local server that stands in for the search service.

#include "EngineSetup.h"
#include "FixturePages.h"
#include "HiddenBrowser.h"
#include "LookupProfile.h"
#include "PlainProfile.h"
#include "QueryRules.h"
#include "ResultCapture.h"
#include "ResultLines.h"
#include "TestServer.h"

#include <QApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QWebEngineDownloadRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScriptCollection>

#include <memory>

using lookup::CaptureOutcome;

namespace {

using fixture::blockLine;
using fixture::blockPage;
using fixture::kBlank;
using fixture::page;
using fixture::target;

constexpr int kLoadTimeout = 15000;
// Long enough for a load or a reset that should not happen to show up.
constexpr int kSettle = 400;

QUrl searchUrl(const QString &number)
{
    return QUrl(QString::fromStdString(lookup::SearchAddress(number.toStdU16String())));
}

QString outcomeName(CaptureOutcome outcome)
{
    switch (outcome) {
    case CaptureOutcome::NotFinished: return "NotFinished";
    case CaptureOutcome::NoCandidate: return "NoCandidate";
    case CaptureOutcome::Rejected: return "Rejected";
    case CaptureOutcome::Repeat: return "Repeat";
    case CaptureOutcome::Appended: return "Appended";
    }
    return "?";
}

quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort(); // closed again when probe goes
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
    void queryWhileResetLoads();
    void staleResults_data();
    void staleResults();
    void failedLoads_data();
    void failedLoads();
    void blockedResources_data();
    void blockedResources();
    void pageRefusals_data();
    void pageRefusals();
    void refusesWindowFromClick();
    void refusesDownloads();
    void startsRendererBeforeFirstQuery();

private:
    void query(const QString &number) { lookup::SubmitQuery(number.toStdU16String(), *m_browser); }
    void routePage(const QString &number, const QByteArray &html);
    bool requested(const QByteArray &target) const;
    void statusTextChange(std::u16string_view text);

    TestServer m_server{TestServer::Transport::Tls};
    std::unique_ptr<QWidget> m_window;
    QPointer<HiddenBrowser> m_browser;
    ResultLines m_results;
    std::unique_ptr<lookup::ResultCapture> m_capture;
    QStringList m_outcomes; // of every status-text change, in order
    QStringList m_errors;   // page texts that could not be read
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
    m_window = std::make_unique<QWidget>();
    m_window->resize(400, 300);
    m_browser = new HiddenBrowser(m_window.get());
    m_results.Clear();
    m_capture = std::make_unique<lookup::ResultCapture>(*m_browser, m_results, ResultLines::sameLine);
    m_browser->SetStatusTextHandler([this](std::u16string_view text) { statusTextChange(text); });
    m_outcomes.clear();
    m_errors.clear();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_server.clearRequests();
}

void tst_HiddenBrowser::cleanup()
{
    m_capture.reset();
    m_window.reset();
}

void tst_HiddenBrowser::statusTextChange(std::u16string_view text)
{
    try {
        m_outcomes.append(outcomeName(m_capture->StatusTextChange(text)));
    } catch (const lookup::PageTextError &error) {
        m_errors.append(QString::fromUtf8(error.what()));
    }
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
        << QStringList() << "no body" << false;
    QTest::newRow("no body: removed by the page")
        << "13400134000" << html
        << page("<script>addEventListener('DOMContentLoaded', () => document.body.remove())</script>",
                "<p>手机归属地 手机号码 13400134000 甲地 查询</p>")
        << QStringList() << "no body" << false;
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

    QTRY_VERIFY_WITH_TIMEOUT(!m_outcomes.isEmpty() || !m_errors.isEmpty(), kLoadTimeout);
    if (reset) {
        // The blank page's own "完成" comes through the capture too, and adds nothing.
        QTRY_COMPARE_WITH_TIMEOUT(m_outcomes, (QStringList{"Appended", "NoCandidate"}), kLoadTimeout);
        QCOMPARE(m_browser->url(), kBlank);
    } else {
        QTest::qWait(kSettle);
        QCOMPARE(m_browser->url(), searchUrl(number));
        QCOMPARE(m_outcomes.size() + m_errors.size(), 1);
    }
    QCOMPARE(m_results.toStringList(), lines);
    if (error.isEmpty()) {
        QCOMPARE(m_errors, QStringList());
    } else {
        QCOMPARE(m_errors.size(), 1);
        QVERIFY2(m_errors.first().contains(error), qPrintable(m_errors.first()));
    }
    QVERIFY(requested(target(number)));
}

void tst_HiddenBrowser::sameNumberTwice()
{
    const QString number = "13200132000";
    routePage(number, blockPage(number));

    query(number);
    QTRY_COMPARE_WITH_TIMEOUT(m_outcomes, (QStringList{"Appended", "NoCandidate"}), kLoadTimeout);
    query(number);
    QTRY_COMPARE_WITH_TIMEOUT(m_outcomes.size(), 3, kLoadTimeout);
    QTest::qWait(kSettle);

    QCOMPARE(m_outcomes.last(), "Repeat");
    QCOMPARE(m_outcomes.size(), 3); // no reset, so no blank page
    QCOMPARE(m_results.toStringList(), QStringList{blockLine(number)});
    QCOMPARE(m_browser->url(), searchUrl(number));
    QCOMPARE(m_server.requestsFor("/s").size(), 2);
}

// A query made right after a line appears meets the reset page still
// loading; the engine must report the search's end all the same.
void tst_HiddenBrowser::queryWhileResetLoads()
{
    // The engine's timing decides whether a query meets the reset mid-commit:
    // several rounds make sure that some do.
    QStringList numbers;
    for (int i = 1; i <= 8; ++i) {
        numbers.append("1330013300" + QString::number(i));
        routePage(numbers.last(), blockPage(numbers.last()));
    }

    qsizetype next = 1;
    connect(m_browser->page(), &QWebEnginePage::loadingChanged, this, [&](const QWebEngineLoadingInfo &info) {
        if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus && info.url() == kBlank
            && next < numbers.size())
            query(numbers[next++]);
    });
    query(numbers[0]);
    QTRY_COMPARE_WITH_TIMEOUT(m_results.toStringList().size(), numbers.size(), kLoadTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(m_browser->url(), kBlank, kLoadTimeout);
    QTest::qWait(kSettle);

    QStringList lines;
    for (const QString &number : numbers)
        lines.append(blockLine(number));
    QCOMPARE(m_results.toStringList(), lines);
    QVERIFY(m_errors.isEmpty());
    QCOMPARE(m_server.requestsFor("/s").size(), numbers.size());
}

void tst_HiddenBrowser::staleResults_data()
{
    QTest::addColumn<int>("when");
    QTest::newRow("first query stopped before its request goes out") << 0;
    QTest::newRow("first query stopped while its answer is awaited") << 1;
    QTest::newRow("first query overtaken while its text is read") << 2;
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
    QTRY_COMPARE_WITH_TIMEOUT(m_outcomes.size(), 2, kLoadTimeout);
    query(held); // listed already: the browser stays on the page
    QTRY_COMPARE_WITH_TIMEOUT(m_outcomes.size(), 3, kLoadTimeout);
    QCOMPARE(m_outcomes.last(), "Repeat");
    m_capture->Clear();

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
        routePage(first, blockPage(first));
        // Right after the engine reports the end of the load, before the text read comes back.
        overtake = connect(m_browser->page(), &QWebEnginePage::loadingChanged, this,
                           [&](const QWebEngineLoadingInfo &info) {
            if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus && info.url() == searchUrl(first)) {
                disconnect(overtake);
                query(second);
            }
        });
        query(first);
        break;
    }

    QTRY_COMPARE_WITH_TIMEOUT(m_results.toStringList(), QStringList{blockLine(second)}, kLoadTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(m_browser->url(), kBlank, kLoadTimeout);
    QTest::qWait(kSettle);
    QCOMPARE(m_results.toStringList(), QStringList{blockLine(second)});
    QCOMPARE(m_errors, QStringList());
    QVERIFY(requested(target(first)) || when == 0);
}

void tst_HiddenBrowser::failedLoads_data()
{
    QTest::addColumn<int>("failure");
    QTest::newRow("connection refused") << 0;
    QTest::newRow("connection reset mid-body") << 1;
    QTest::newRow("server never answers") << 2;
}

void tst_HiddenBrowser::failedLoads()
{
    QFETCH(int, failure);
    const QString number = "1550155000" + QString::number(failure);
    const QString next = "1560156000" + QString::number(failure);
    routePage(next, blockPage(next));

    switch (failure) {
    case 0:
        m_browser->Stop();
        m_browser->Navigate(QStringLiteral("http://127.0.0.1:%1/s?wd=%2").arg(closedPort()).arg(number).toStdString());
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
    }

    if (failure == 2) {
        QTest::qWait(kSettle);
        QCOMPARE(m_outcomes, QStringList()); // still loading: nothing finished
    } else {
        // Whatever the failed page holds goes through the capture, and lacks the markers.
        QTRY_COMPARE_WITH_TIMEOUT(m_outcomes, QStringList{"NoCandidate"}, kLoadTimeout);
    }
    QCOMPARE(m_results.toStringList(), QStringList());
    QCOMPARE(m_errors, QStringList());

    // The program keeps working.
    query(next);
    QTRY_COMPARE_WITH_TIMEOUT(m_results.toStringList(), QStringList{blockLine(next)}, kLoadTimeout);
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
    const QByteArrayList blocked = {"/r/favicon.ico", "/r/prefetch.html", "/r/font.woff2", "/r/background.png",
                                    "/r/image.png",   "/r/video.mp4",     "/r/audio.mp3",  "/r/beacon"};

    QWebEngineProfile *profile = m_browser->page()->profile();
    if (!blocker)
        profile->setUrlRequestInterceptor(nullptr);
    if (!shipped) {
        LoadEverything(profile);
        QVERIFY(profile->scripts()->find(LookupProfile::quietMediaScriptName).isEmpty());
    }
    // The page itself, without the capture's reset cutting later requests short.
    int finished = 0;
    m_browser->SetStatusTextHandler([&](std::u16string_view) { ++finished; });
    query(number);
    QTRY_VERIFY_WITH_TIMEOUT(finished > 0, kLoadTimeout);
    QVERIFY(QString::fromStdU16String(m_browser->PageText()).contains(QStringLiteral("手机号码 13300133000")));
    QVERIFY(requested("/r/style.css"));
    QVERIFY(requested("/r/script.js"));
    if (shipped) {
        // Both media elements idle with nothing loaded and no error.
        const QString text = QString::fromStdU16String(m_browser->PageText());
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
    QTest::newRow("geolocation")
        << QByteArray("navigator.geolocation.getCurrentPosition(() => report('geolocation=granted'),"
                      " e => report('geolocation=denied-' + e.code))")
        << QByteArray("geolocation=denied-1") << QByteArrayList();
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
    QCOMPARE(m_browser->url(), searchUrl(number));
}

// A click is a user gesture, which gets past the engine's popup blocker.
void tst_HiddenBrowser::refusesWindowFromClick()
{
    const QString number = "15900159000";
    routePage(number, page("<a href=/popup-link target=_blank onclick=\"fetch('/report?clicked')\""
                           " style='position: fixed; inset: 0; display: block'>新窗口</a>"));
    query(number);
    QTRY_COMPARE_WITH_TIMEOUT(m_outcomes, QStringList{"NoCandidate"}, kLoadTimeout);
    QVERIFY(m_browser->focusProxy());

    QTest::mouseClick(m_browser->focusProxy(), Qt::LeftButton, {}, QPoint(50, 50));
    QTRY_VERIFY_WITH_TIMEOUT(requested("/report?clicked"), kLoadTimeout);
    QTest::qWait(kSettle);
    QVERIFY(m_server.requestsFor("/popup-link").isEmpty());
    QCOMPARE(m_browser->url(), searchUrl(number));
}

void tst_HiddenBrowser::refusesDownloads()
{
    const QString number = "15800158000";
    routePage(number, page("<a id=d href=/files/data.bin download>d</a>"
                           "<script>document.getElementById('d').click()</script>"));
    TestServer::Reply file = TestServer::Reply::content("application/octet-stream", QByteArray(qsizetype(64) * 1024, 'x'));
    file.headers.append(std::pair<QByteArray, QByteArray>("Content-Disposition", "attachment; filename=data.bin"));
    m_server.route("/files/data.bin", file);

    QList<QPointer<QWebEngineDownloadRequest>> downloads;
    connect(m_browser->page()->profile(), &QWebEngineProfile::downloadRequested, this,
            [&](QWebEngineDownloadRequest *download) { downloads.append(download); });
    query(number);

    QTRY_COMPARE_WITH_TIMEOUT(downloads.size(), 1, kLoadTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(!downloads.first()
                                 || downloads.first()->state() == QWebEngineDownloadRequest::DownloadCancelled,
                             kLoadTimeout);
}

void tst_HiddenBrowser::startsRendererBeforeFirstQuery()
{
    QWidget window; // never shown: showing would start the renderer by itself
    auto *browser = new HiddenBrowser(&window);
    int statusTexts = 0;
    browser->SetStatusTextHandler([&](std::u16string_view) { ++statusTexts; });

    QTRY_VERIFY_WITH_TIMEOUT(browser->page()->renderProcessPid() > 0, kLoadTimeout);
    const qint64 renderer = browser->page()->renderProcessPid();
    QTRY_VERIFY_WITH_TIMEOUT(!browser->page()->isLoading(), kLoadTimeout);
    QTest::qWait(kSettle);
    QCOMPARE(statusTexts, 0); // the warm-up page is no lookup

    const QString number = "15700157000";
    routePage(number, blockPage(number));
    lookup::SubmitQuery(number.toStdU16String(), *browser);
    QTRY_COMPARE_WITH_TIMEOUT(statusTexts, 1, kLoadTimeout);
    QVERIFY(QString::fromStdU16String(browser->PageText()).contains(blockLine(number)));
    QCOMPARE(browser->page()->renderProcessPid(), renderer);
}

int main(int argc, char *argv[])
{
    EngineSetup::prepare();
    QApplication app(argc, argv);
    tst_HiddenBrowser test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hiddenbrowser.moc"
