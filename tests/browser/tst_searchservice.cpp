// What the search service sees of the lookup browser, and where it may send
// it: the request's identity, and pages that end up off the search host.

#include "BrowserRig.h"
#include "EngineSetup.h"
#include "EngineTestTimes.h"
#include "FixturePages.h"
#include "LookupStatus.h"
#include "QueryRules.h"
#include "TestServer.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <memory>

#include <sys/types.h>

Q_DECLARE_METATYPE(TestServer::Reply)

namespace {

using namespace enginetimes;
using namespace fixture;

// What the page's own scripts see of the browser, written into its text:
// the client hints a site may ask for (a slow style sheet holds the load
// until they are in), then the rest on the last line.
const QByteArray kIdentityPage = page(
    "<link rel=stylesheet href=/slow.css><p id=hints></p><script>navigator.userAgentData"
    " && navigator.userAgentData.getHighEntropyValues(['architecture', 'bitness', 'model', 'platformVersion',"
    " 'fullVersionList']).then(v => document.getElementById('hints').textContent = JSON.stringify(v))</script>"
    "<p>没有找到相关结果</p><p id=seen></p><script>document.getElementById('seen').textContent ="
    " [navigator.language, navigator.languages.join(','), navigator.userAgent,"
    " navigator.userAgentData ? navigator.userAgentData.brands.map(b => b.brand + '/' + b.version).join(',')"
    " : 'none'].join('|')</script>");

const QString kListed = QStringLiteral("手机号码 1 乙地");

// The card a hostile page carries: it must never reach the list.
QByteArray fakeCard(const QString &number)
{
    return page("<p>手机归属地 手机号码 \"" + number.toUtf8() + "\" 火星 伪造 查询</p>");
}

QByteArray https(const QByteArray &host, const QByteArray &target)
{
    return "https://" + host + target;
}

} // namespace

class tst_SearchService : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void identity_data();
    void identity();
    void detour_data();
    void detour();

private:
    void lookUp(const QString &number, int finished);

    TestServer m_server{TestServer::Transport::Tls};
    TestServer m_plain; // a plain-http site elsewhere
    // The detour rows share one; each identity row has a browser of its own.
    std::unique_ptr<BrowserRig> m_rig;
    bool m_ownRig = false;
};

void tst_SearchService::initTestCase()
{
    QVERIFY(m_server.listen());
    QVERIFY(m_plain.listen());
    m_server.answerSearchHost();
}

void tst_SearchService::init()
{
    m_server.clearRequests();
    m_plain.clearRequests();
}

void tst_SearchService::cleanup()
{
    if (m_ownRig)
        m_rig.reset();
    else if (m_rig)
        m_rig->reset();
    m_ownRig = false;
}

void tst_SearchService::lookUp(const QString &number, int finished)
{
    m_rig->query(number);
    QTRY_COMPARE_WITH_TIMEOUT(m_rig->finished, finished, kLoadTimeout);
}

void tst_SearchService::identity_data()
{
    QTest::addColumn<QString>("when");
    QTest::newRow("first query of a new browser") << "first";
    QTest::newRow("a later query") << "later";
    // Only Chromium runs as a browser of its own that can die and come back.
    if (BrowserRig::binding() == QLatin1String("chromium"))
        QTest::newRow("first query after the browser was killed") << "restarted";
}

// An ordinary browser showing a page to its user: its own user agent
// without headless or embedding tokens, client hints that agree, Chinese
// first, the same from the page's scripts as in the request.
void tst_SearchService::identity()
{
    QFETCH(QString, when);
    // Each row speaks of a browser's life: a new one every time.
    m_rig = std::make_unique<BrowserRig>();
    m_ownRig = true;
    const QString number = "13800138000";
    m_server.route(target(number), TestServer::Reply::html(kIdentityPage));
    m_server.route("/slow.css", TestServer::Reply::content("text/css", "").delayed(std::chrono::milliseconds(300)));
    int finished = 0;
    if (when != QLatin1String("first")) {
        const QString earlier = "13900139000";
        m_server.route(target(earlier), TestServer::Reply::html(blockPage(earlier)));
        // Its line, then the blank page after it.
        finished = 2;
        lookUp(earlier, finished);
        QCOMPARE(m_rig->outcomes, (QStringList{"Appended", "NoCandidate"}));
    }
    if (when == QLatin1String("restarted")) {
        const qint64 pid = m_rig->engineObject()->property("browserProcessId").toLongLong();
        QVERIFY(pid > 0);
        QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
        QTRY_COMPARE_WITH_TIMEOUT(m_rig->engineObject()->property("browserProcessId").toLongLong(), 0,
                                  kLoadTimeout);
    }
    m_server.clearRequests();
    lookUp(number, finished + 1);

    const QList<TestServer::Request> requests = m_server.requestsFor("/s");
    QCOMPARE(requests.size(), 1);
    const auto header = [&](const QByteArray &name) { return QString::fromLatin1(requests[0].headers.value(name)); };
    const QString userAgent = header("user-agent");
    QVERIFY2(!userAgent.contains("Headless"), qPrintable(userAgent));
    QVERIFY2(!userAgent.contains("QtWebEngine"), qPrintable(userAgent));
    const QRegularExpressionMatch chrome = QRegularExpression(R"(\bChrome/(\d+)\.)").match(userAgent);
    QVERIFY2(chrome.hasMatch(), qPrintable(userAgent));
    const QString major = chrome.captured(1);
    QCOMPARE(header("accept-language"), QString::fromLatin1(lookup::kAcceptLanguage));

    const QStringList seen = m_rig->pageText().section(u'\n', -1).split(u'|');
    QCOMPARE(seen.size(), 4);
    QCOMPARE(seen[0], "zh-CN");
    QCOMPARE(seen[1], QString::fromLatin1(lookup::kPageLanguages));
    QCOMPARE(seen[2], userAgent);

    const QString hints = header("sec-ch-ua");
    if (BrowserRig::binding() == QLatin1String("chromium")) {
        // Without hints no ordinary browser of this kind asks.
        QVERIFY2(hints.contains("\"Chromium\";v=\"" + major + '"'), qPrintable(hints));
        QCOMPARE(header("sec-ch-ua-mobile"), "?0");
        QVERIFY2(!header("sec-ch-ua-platform").isEmpty(), qPrintable(header("sec-ch-ua-platform")));
        QVERIFY2(seen[3].contains("Chromium/" + major), qPrintable(seen[3]));
        // What a site asking for more is told agrees as well: the browser's own full version.
        const QJsonObject asked = QJsonDocument::fromJson(m_rig->pageText().section(u'\n', 0, 0).toUtf8()).object();
        QCOMPARE(asked.value("platform").toString(), "Linux");
        QCOMPARE(asked.value("mobile"), QJsonValue(false));
        QCOMPARE(asked.value("architecture").toString(), userAgent.contains("x86_64") ? "x86" : "arm");
        QCOMPARE(asked.value("bitness").toString(), "64");
        const QJsonArray versions = asked.value("fullVersionList").toArray();
        QVERIFY2(std::any_of(versions.begin(), versions.end(), [&](const QJsonValue &v) {
            return v.toObject().value("brand").toString() == QLatin1String("Chromium")
                && v.toObject().value("version").toString().startsWith(major + '.');
        }), qPrintable(m_rig->pageText()));
    }
    // Whatever hints a binding sends agree with its user agent.
    QVERIFY2(!hints.contains("Headless") && !hints.contains("QtWebEngine"), qPrintable(hints));
    if (!hints.isEmpty())
        QVERIFY2(hints.contains(";v=\"" + major + '"'), qPrintable(hints));
    QVERIFY2(!seen[3].contains("Headless") && !seen[3].contains("QtWebEngine"), qPrintable(seen[3]));
}

void tst_SearchService::detour_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<TestServer::Reply>("searchReply");
    QTest::addColumn<QByteArray>("elsewhere"); // the page the search page sends the browser to, if any
    QTest::addColumn<QString>("host");         // the host said, or empty: no detour
    QTest::addColumn<QStringList>("lines");
    // A refresh once the page has loaded races the read of that page: the
    // lookup may end on the page that refreshes, which holds no card, or on
    // the one it goes to. Either way nothing is listed.
    QTest::addColumn<bool>("racesTheRead");

    const QString verification = "13800138000";
    QTest::newRow("302 to the verification page")
        << verification
        << TestServer::Reply::redirect(https(TestServer::verificationHost(),
                                             "/static/captcha/tuxing.html?ak=1&backurl=https%3A%2F%2Fwww.baidu.com%2Fs"))
        << QByteArray("/static/captcha/tuxing.html") << QString::fromLatin1(TestServer::verificationHost())
        << QStringList{kListed} << false;
    const QByteArray plainFake = TestServer::elsewhereUrl(m_plain.port(), "/fake").toEncoded();
    QTest::newRow("meta refresh to a plain-http page elsewhere")
        << "13800138001"
        << TestServer::Reply::html(page("<meta http-equiv=refresh content='0;url=" + plainFake + "'>",
                                        "<p>正在跳转</p>"))
        << QByteArray() << QString::fromLatin1(TestServer::elsewhereHost()) << QStringList{kListed} << true;
    QTest::newRow("302 to a plain-http page elsewhere")
        << "13800138002" << TestServer::Reply::redirect(plainFake) << QByteArray()
        << QString::fromLatin1(TestServer::elsewhereHost())
        << QStringList{kListed} << false;
    QTest::newRow("302 to another https host")
        << "13800138003" << TestServer::Reply::redirect(https(TestServer::otherHost(), "/fake"))
        << QByteArray("/fake") << QString::fromLatin1(TestServer::otherHost()) << QStringList{kListed} << false;
    QTest::newRow("script sends the page to another host")
        << "13800138004"
        << TestServer::Reply::html(page("<script>location.replace('" + https(TestServer::otherHost(), "/fake")
                                            + "')</script>",
                                        "<p>手机归属地 手机号码 13800138004 甲地 移动 查询</p>"))
        << QByteArray("/fake") << QString::fromLatin1(TestServer::otherHost()) << QStringList{kListed} << false;
    QTest::newRow("302 within the search host over https")
        << "13800138005" << TestServer::Reply::redirect(https(TestServer::searchHost(), "/s?wd=13800138005&rsv=1"))
        << QByteArray() << QString() << QStringList{kListed, blockLine("13800138005")} << false;
}

// Only the search service's own page speaks for it: a page elsewhere gives
// no line, however it looks, and the status line says where the lookup went.
void tst_SearchService::detour()
{
    QFETCH(QString, number);
    QFETCH(TestServer::Reply, searchReply);
    QFETCH(QByteArray, elsewhere);
    QFETCH(QString, host);
    QFETCH(QStringList, lines);
    QFETCH(bool, racesTheRead);
    if (!m_rig) {
        m_rig = std::make_unique<BrowserRig>();
        QVERIFY(m_rig->warmUp(m_server));
        m_server.clearRequests();
    }

    m_server.route(target(number), searchReply);
    m_server.route(target(number) + "&rsv=1", TestServer::Reply::html(blockPage(number)));
    m_server.route("/static/captcha/tuxing.html",
                   TestServer::Reply::html(page("<title>百度安全验证</title>", "<p>网络不给力，请稍后重试</p>"
                                                "<p>手机归属地 手机号码 " + number.toUtf8() + " 火星 伪造 查询</p>")));
    m_server.route("/fake", TestServer::Reply::html(fakeCard(number)));
    m_plain.route("/fake", TestServer::Reply::html(fakeCard(number)));
    m_rig->results.Add(kListed.toStdU16String());

    m_rig->query(number);
    QTRY_VERIFY_WITH_TIMEOUT(!m_rig->outcomes.isEmpty(), kLoadTimeout);
    QTest::qWait(kSettle);
    QCOMPARE(m_rig->errors, QStringList());
    QCOMPARE(m_rig->results.toStringList(), lines);
    if (host.isEmpty()) {
        QCOMPARE(m_rig->outcomes.first(), "Appended");
        return;
    }
    // A page that moves on after its end may be read on the way; what the
    // lookup ends on is the detour.
    QVERIFY2(!m_rig->outcomes.contains("Appended"), qPrintable(m_rig->outcomes.join(',')));
    if (racesTheRead && m_rig->outcomes.last() == QLatin1String("NoCandidate"))
        return;
    QCOMPARE(m_rig->outcomes.last(), "Detour");
    // The page really went there: the detour is the browser's, not a guess.
    if (!elsewhere.isEmpty())
        QVERIFY(!m_server.requestsFor(elsewhere).isEmpty());
    else
        QVERIFY(!m_plain.requestsFor("/fake").isEmpty());

    const std::string address = m_rig->browser().PageAddress();
    const auto said = [&](std::u16string_view offline) {
        return QString::fromStdU16String(lookup::OutcomeStatus(lookup::CaptureOutcome::Detour, {}, address,
                                                               m_rig->browser().PageLoadFailure(), offline));
    };
    QCOMPARE(said(u""), "查询页面被转到 " + host + "，可能需要安全验证。");
    QCOMPARE(said(u"北京市"), "查询页面被转到 " + host + "，可能需要安全验证。离线数据：北京市");
}

int main(int argc, char **argv)
{
    EngineSetup::prepare();
    QApplication app(argc, argv);
    tst_SearchService test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_searchservice.moc"
