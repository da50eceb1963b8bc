// What the lookup browser sends of its own accord. Every host it could ask
// for is answered by one local recorder, so a browser service that reaches
// for the network, at the start, during lookups or in the minutes it then
// stands idle, is seen there. Only the lookups' pages and what they load may
// come. The services keep clocks of their own (an update check a minute
// after the start, say), so the idle wait is real time, not a shortened one.

#include "BrowserRig.h"
#include "EngineSetup.h"
#include "EngineTestTimes.h"
#include "FixturePages.h"
#include "TestServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSet>
#include <QTest>

#include <chrono>

namespace {

using namespace fixture;
using namespace std::chrono_literals;

// Past the second round of the services' checks, which came about a minute
// after the first.
constexpr std::chrono::milliseconds kIdle = 130s;

const QStringList kNumbers{QStringLiteral("13800138000"), QStringLiteral("13900139000"),
                           QStringLiteral("18601860000")};

// What a lookup's page loads with it.
const QByteArray kHead = "<link rel=stylesheet href=/quiet.css><script src=/quiet.js></script>";

QString describe(const TestServer::Request &request)
{
    return QStringLiteral("%1 %2%3 (%4)")
        .arg(QString::fromLatin1(request.method), QString::fromLatin1(request.headers.value("host")),
             QString::fromLatin1(request.target), QString::fromLatin1(request.headers.value("user-agent")));
}

} // namespace

class tst_QuietBrowser : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void onlyTheLookupsGoOut();

private:
    // Every request that is no lookup's page nor what one loads, and every
    // connection that spoke no TLS (plain HTTP) or broke off its handshake.
    QStringList unexpected() const;

    TestServer m_server{TestServer::Transport::Tls};
    QSet<QByteArray> m_expected;
};

void tst_QuietBrowser::initTestCase()
{
    QVERIFY(m_server.listen());
    // Every name the browser resolves, not only the search host's.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") + " \"--host-resolver-rules=MAP * 127.0.0.1:"
                                              + QByteArray::number(m_server.port()) + "\" --ignore-certificate-errors");
    for (const QString &number : kNumbers) {
        m_server.route(target(number), TestServer::Reply::html(page(kHead, blockParagraph(number))));
        m_expected.insert(target(number));
    }
    m_server.route("/quiet.css", TestServer::Reply::content("text/css", "p { color: #333 }"));
    m_server.route("/quiet.js", TestServer::Reply::content("text/javascript", "document.title = '查询'"));
    m_expected.insert("/quiet.css");
    m_expected.insert("/quiet.js");
}

QStringList tst_QuietBrowser::unexpected() const
{
    QStringList found;
    for (const TestServer::Request &request : m_server.requests()) {
        if (request.headers.value("host") != TestServer::searchHost() || !m_expected.contains(request.target))
            found.append(describe(request));
    }
    for (const QString &error : m_server.brokenHandshakes())
        found.append(QStringLiteral("a connection without TLS: ") + error);
    return found;
}

void tst_QuietBrowser::onlyTheLookupsGoOut()
{
    BrowserRig rig;
    QStringList lines;
    for (const QString &number : kNumbers) {
        rig.query(number);
        lines.append(blockLine(number));
        QTRY_COMPARE_WITH_TIMEOUT(rig.results.toStringList(), lines, enginetimes::kLoadTimeout);
        QVERIFY2(unexpected().isEmpty(), qPrintable(unexpected().join(u'\n')));
    }
    for (const QByteArray &path : {QByteArray("/quiet.css"), QByteArray("/quiet.js")})
        QVERIFY2(!m_server.requestsFor(path).isEmpty(), path.constData()); // the page's own loads do reach it

    // The whole idle time, unless something comes first.
    const bool spoke = QTest::qWaitFor([this] { return !unexpected().isEmpty(); }, int(kIdle.count()));
    QVERIFY2(!spoke, qPrintable(unexpected().join(u'\n')));
}

int main(int argc, char *argv[])
{
    EngineSetup::prepare();
    QApplication app(argc, argv);
    tst_QuietBrowser test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_quietbrowser.moc"
