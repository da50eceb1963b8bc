// Hostile and broken answers from the search server, through the real
// engine: each either truly holds a result and lists it once, or lists
// nothing; either way the next query works.

#include "BrowserRig.h"
#include "EngineSetup.h"
#include "FixturePages.h"
#include "TestServer.h"

#include <QApplication>
#include <QTest>

#include <algorithm>
#include <memory>

Q_DECLARE_METATYPE(TestServer::Reply)

namespace {

using fixture::blockLine;
using fixture::blockParagraph;
using fixture::page;
using fixture::target;

constexpr int kLoadTimeout = 30000;
// Long enough for a late load, read or line that should not come to show up.
constexpr int kSettle = 800;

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

    void fault_data();
    void fault();

private:
    void query(const QString &number) { m_rig->query(number); }
    bool requested(const QByteArray &path) const { return !m_server.requestsFor(path).isEmpty(); }
    // The blank page after a line has reported: the browser has left the page.
    bool resetAfterLine() const
    {
        return m_rig->outcomes.mid(m_rig->outcomes.size() - 2) == QStringList{"Appended", "NoCandidate"};
    }

    TestServer m_server{TestServer::Transport::Tls};
    std::unique_ptr<BrowserRig> m_rig;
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
    m_rig = std::make_unique<BrowserRig>();
    m_server.clearRequests();
}

void tst_Faults::cleanup()
{
    m_rig.reset();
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
    QTest::qWait(kSettle);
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

int main(int argc, char *argv[])
{
    EngineSetup::prepare();
    QApplication app(argc, argv);
    tst_Faults test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_faults.moc"
