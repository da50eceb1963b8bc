// A results page is from the public internet: whatever its scripts ask
// for on this machine, nothing reaches it, not even a connection, and the
// lookup still gives its line. The search server's own address is declared
// public to the engine, as the real service's is.

#include "BrowserRig.h"
#include "EngineSetup.h"
#include "EngineTestTimes.h"
#include "FixturePages.h"
#include "TestServer.h"

#include <QApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>
#include <vector>

namespace {

using namespace enginetimes;
using namespace fixture;

// A service on this machine that a page must not reach: it counts every
// connection and closes it at once, so that an attempt it does see ends
// quickly instead of waiting for an answer.
class Listener : public QObject {
    Q_OBJECT

public:
    bool listen(const QHostAddress &address, quint16 port = 0)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                ++connections;
                socket->abort();
                socket->deleteLater();
            }
        });
        return m_server.listen(address, port);
    }
    quint16 port() const { return m_server.serverPort(); }

    int connections = 0;

private:
    QTcpServer m_server;
};

} // namespace

class tst_LocalAddresses : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void refused_data();
    void refused();

private:
    TestServer m_server{TestServer::Transport::Tls};
    Listener m_otherLoopback; // 127.0.0.2
    Listener m_otherPort;     // 127.0.0.1, beside the search server
    Listener m_ipv6;          // [::1], on the same port as m_otherPort if the machine has it
    bool m_hasIpv6 = false;
    int m_row = 0; // each row looks its own number up
    std::unique_ptr<BrowserRig> m_rig;
};

void tst_LocalAddresses::initTestCase()
{
    QVERIFY(m_server.listen());
    m_server.answerSearchHost();
    QVERIFY(m_otherLoopback.listen(QHostAddress(QStringLiteral("127.0.0.2"))));
    QVERIFY(m_otherPort.listen(QHostAddress::LocalHost));
    m_hasIpv6 = m_ipv6.listen(QHostAddress::LocalHostIPv6, m_otherPort.port());
}

void tst_LocalAddresses::init()
{
    for (Listener *listener : {&m_otherLoopback, &m_otherPort, &m_ipv6})
        listener->connections = 0;
    if (!m_rig) {
        m_rig = std::make_unique<BrowserRig>();
        QVERIFY(m_rig->warmUp(m_server));
    }
}

void tst_LocalAddresses::cleanup()
{
    if (m_rig)
        m_rig->reset();
}

void tst_LocalAddresses::refused_data()
{
    // A script that asks for URL and calls done() once the attempt has
    // ended, however it ended.
    QTest::addColumn<QByteArray>("attempt");
    QTest::newRow("fetch") << QByteArray("fetch(URL).then(done, done)");
    QTest::newRow("XMLHttpRequest")
        << QByteArray("const x = new XMLHttpRequest(); x.onloadend = done; x.open('GET', URL); x.send()");
    QTest::newRow("WebSocket")
        << QByteArray("const w = new WebSocket(URL.replace('http:', 'ws:')); w.onerror = w.onclose = done");
    QTest::newRow("script") << QByteArray("const s = document.createElement('script'); s.src = URL;"
                                          " s.onload = s.onerror = done; document.head.append(s)");
    QTest::newRow("style sheet")
        << QByteArray("const l = document.createElement('link'); l.rel = 'stylesheet'; l.href = URL;"
                      " l.onload = l.onerror = done; document.head.append(l)");
    // Pictures are never loaded, and tell the page nothing: it goes on at once.
    QTest::newRow("image") << QByteArray("new Image().src = URL; done()");
    QTest::newRow("frame") << QByteArray("const f = document.createElement('iframe'); f.onload = done; f.src = URL;"
                                         " document.body.append(f)");
    QTest::newRow("form POST into a frame")
        << QByteArray("const f = document.createElement('iframe'); f.name = 'sink' + n; document.body.append(f);"
                      " f.onload = done; const m = document.createElement('form'); m.method = 'post';"
                      " m.action = URL; m.target = f.name; const i = document.createElement('input');"
                      " i.name = 'q'; i.value = '1'; m.append(i); document.body.append(m); m.submit()");
}

// The page tries its kind of request against each listener; only once all
// have ended does it put its card in, and until then a frame that never
// loads holds its load event back, so the lookup reads the page after every
// attempt.
void tst_LocalAddresses::refused()
{
    QFETCH(QByteArray, attempt);
    const QString number = QStringLiteral("1380013%1").arg(++m_row, 4, 10, QLatin1Char('0'));
    QStringList targets = {QStringLiteral("http://127.0.0.2:%1/x?q=1").arg(m_otherLoopback.port()),
                           QStringLiteral("http://127.0.0.1:%1/x?q=1").arg(m_otherPort.port()),
                           QStringLiteral("http://localhost:%1/x?q=1").arg(m_otherPort.port())};
    if (m_hasIpv6)
        targets << QStringLiteral("http://[::1]:%1/x?q=1").arg(m_ipv6.port());
    const QByteArray urls = "['" + targets.join(QStringLiteral("','")).toUtf8() + "']";
    m_server.route("/hold", TestServer::Reply::neverAnswer());
    m_server.route("/card.js", TestServer::Reply::content("text/javascript; charset=utf-8",
                                                          "document.getElementById('card').textContent = '"
                                                          + blockParagraph(number).mid(3).chopped(4) + "';"));
    m_server.route(target(number),
                   TestServer::Reply::html(page(
                       "<iframe id=hold src=/hold></iframe><p id=card></p><p id=seen></p><script>"
                       "Promise.all(" + urls + ".map((URL, n) => new Promise(done => { " + attempt + " })"
                       ".then(() => seen.textContent += ' ' + n))).then(() => {"
                       " const s = document.createElement('script'); s.src = '/card.js';"
                       " s.onload = () => hold.remove(); document.head.append(s) })</script>")));

    m_rig->query(number);
    QTRY_VERIFY_WITH_TIMEOUT(!m_rig->outcomes.isEmpty(), kLoadTimeout);
    QCOMPARE(m_rig->errors, QStringList());
    QCOMPARE(m_rig->results.toStringList(), QStringList{blockLine(number)});
    // A connection still on its way would have come by now.
    QTest::qWait(kSettle);
    const auto seen = [this] {
        return QStringLiteral("127.0.0.2: %1, 127.0.0.1: %2, [::1]: %3")
            .arg(m_otherLoopback.connections)
            .arg(m_otherPort.connections)
            .arg(m_ipv6.connections);
    };
    QCOMPARE(seen(), QStringLiteral("127.0.0.2: 0, 127.0.0.1: 0, [::1]: 0"));
}

int main(int argc, char **argv)
{
    EngineSetup::prepare();
    QApplication app(argc, argv);
    tst_LocalAddresses test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_localaddresses.moc"
