// The window answers throughout, whatever is pasted, listed or loaded:
// through the real window and engine against the local server, a probe
// posted every 10 ms may never wait as long as a freeze a user would notice,
// and the lookup after each case gives its line.

#include "EngineArguments.h"
#include "EngineSetup.h"
#include "EngineTestTimes.h"
#include "LookupBrowser.h"
#include "TestServer.h"
#include "stallCases.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <chrono>

#include <memory>

namespace {

// Generous for a loaded machine and an instrumented build, and still well
// short of a one-second freeze.
constexpr qint64 kStallLimitMs = 700;
// Whatever a page does, its lookup has ended by the program's time limit
// and the status line says so within a second of it.
constexpr qint64 kEndLimitMs = enginetimes::kStallTimes.loadTimeLimit.count() + 1000;

quint16 searchPort = 0;

} // namespace

class tst_Stall : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void answersThroughout_data();
    void answersThroughout();

private:
    std::unique_ptr<stall::ServerThread> m_server;
    std::unique_ptr<WindowDriver> m_window;
    std::unique_ptr<stall::Probe> m_probe;
    QList<stall::Case> m_cases = stall::cases();
};

void tst_Stall::initTestCase()
{
    m_server = std::make_unique<stall::ServerThread>();
    QVERIFY(m_server->listen(searchPort));
    m_server->routeOnlyDefault();
    m_window = std::make_unique<WindowDriver>(enginetimes::kStallTimes);
    m_probe = std::make_unique<stall::Probe>();
    // The engine loads after the first paint; the offline tables in the
    // first case whose lookup ends without a line, within its stall.
    QVERIFY(stall::nextLookupGivesItsLine(*m_window, *m_server, 0));
}

void tst_Stall::cleanup()
{
    m_server->routeOnlyDefault();
}

void tst_Stall::cleanupTestCase()
{
    m_probe.reset();
    m_window.reset();
    m_server.reset();
}

void tst_Stall::answersThroughout_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < m_cases.size(); ++i)
        QTest::newRow(qPrintable(m_cases[i].name)) << i;
}

void tst_Stall::answersThroughout()
{
    QFETCH(int, index);
    m_cases[index].prepare(*m_window, *m_server);
    m_probe->reset();
    QElapsedTimer clock;
    clock.start();
    QVERIFY2(m_cases[index].run(*m_window), qPrintable(m_window->status()));
    const qint64 took = clock.elapsed();
    const QString said = m_window->status();
    QVERIFY2(took <= kEndLimitMs, qPrintable(QStringLiteral("ended after %1 ms: %2").arg(took).arg(said)));
    QVERIFY2(stall::nextLookupGivesItsLine(*m_window, *m_server, index + 1),
             qPrintable(said + QStringLiteral(" / ") + m_window->status()));
    const qint64 stall = m_probe->longestStallMs();
    qInfo("longest stall %lld ms", static_cast<long long>(stall));
    QVERIFY2(stall <= kStallLimitMs, qPrintable(QStringLiteral("the window stood still for %1 ms").arg(stall)));
    QVERIFY2(m_window->boxes().isEmpty(), qPrintable(m_window->boxes().join(QStringLiteral(" | "))));
}

int main(int argc, char **argv)
{
    EngineSetup::prepare();
    searchPort = TestServer::freeLoopbackPort();
    EngineArguments appArgs(argc, argv, searchPort);
    QApplication app(appArgs.argc(), appArgs.argv());
    tst_Stall test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_stall.moc"
