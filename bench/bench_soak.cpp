// Many lookups in one run of the real window against the local server:
// prints the memory of the program and of every process it started after
// the first 50 and after all of them, and the lookups per second. It knows
// a lookup has ended only from what the window shows: the results box and
// the status bar. Exits non-zero unless the list ends up holding exactly
// the distinct results and no message box came up.
//
// The browser is the one the window picks: QUORVANE_BROWSER names it.

#include "EngineArguments.h"
#include "EngineSetup.h"
#include "FixturePages.h"
#include "ProcessMemory.h"
#include "TestServer.h"
#include "windowDriver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>

namespace {

constexpr int kLookups = 500;
constexpr int kDistinct = 100;
constexpr int kEarlyReport = 50;
constexpr int kTimeout = 30000;

QString Number(int i)
{
    return QStringLiteral("1390000%1").arg(i % kDistinct, 4, 10, QLatin1Char('0'));
}

void ReportMemory(int lookups)
{
    using namespace processmemory;
    const qint64 self = QCoreApplication::applicationPid();
    long total = pssKiB(self);
    QStringList parts{QStringLiteral("program %1").arg(mebibytes(pssKiB(self)), 0, 'f', 1)};
    const QMap<QByteArray, std::pair<long, int>> kinds = pssByKind();
    for (auto it = kinds.cbegin(); it != kinds.cend(); ++it) {
        total += it->first;
        parts.append(QStringLiteral("%1 %2%3")
                         .arg(QString::fromUtf8(it.key()))
                         .arg(mebibytes(it->first), 0, 'f', 1)
                         .arg(it->second > 1 ? QStringLiteral(" (%1)").arg(it->second) : QString()));
    }
    std::printf("after %3d lookups: total PSS %.1f MiB, program RSS %.1f MiB; PSS by process: %s\n", lookups,
                mebibytes(total), mebibytes(rssKiB(self)), qPrintable(parts.join(QStringLiteral(", "))));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    EngineSetup::prepare();
    const quint16 port = TestServer::freeLoopbackPort();
    // The program's own search host, answered by the local server.
    EngineArguments appArgs(argc, argv, port);
    QApplication app(appArgs.argc(), appArgs.argv());
    QCoreApplication::setApplicationName(QStringLiteral("Ombrisel"));

    TestServer server(TestServer::Transport::Tls);
    if (!server.listen(port)) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%u\n", port);
        return 2;
    }
    QStringList expected;
    for (int i = 0; i < kDistinct; ++i) {
        const QString number = Number(i);
        expected.append(fixture::blockLine(number));
        server.route(fixture::target(number), TestServer::Reply::html(fixture::blockPage(number)));
    }

    const WindowDriver window;

    std::printf("browser: %s\n",
                qEnvironmentVariableIsEmpty("QUORVANE_BROWSER") ? "the one the window picks"
                                                                : qPrintable(qEnvironmentVariable("QUORVANE_BROWSER")));
    QElapsedTimer clock;
    clock.start();
    double early = 0;
    for (int i = 0; i < kLookups; ++i) {
        const QString number = Number(i);
        const QString line = fixture::blockLine(number);
        const qsizetype before = window.lines().size();
        window.query(number);
        // The outcome seen next is this lookup's. A new result goes in as soon
        // as its line appears, often while the program's own blank page is
        // still loading; a repeat leaves the list as it is.
        const bool fresh = i < kDistinct;
        const QString outcome = (fresh ? QStringLiteral("已添加：") : QStringLiteral("已在列表中：")) + line;
        const bool settled = WindowDriver::waitUntil(
            [&] { return window.status() == outcome && window.lines().size() == before + (fresh ? 1 : 0); }, kTimeout);
        if (!settled) {
            std::fprintf(stderr, "lookup %d (%s) did not settle: status «%s», list [%s], %lld requests\n", i + 1,
                         qPrintable(number), qPrintable(window.status()), qPrintable(window.lines().join(u'|')),
                         static_cast<long long>(server.requestsFor("/s").size()));
            return 1;
        }
        if (i + 1 == kEarlyReport) {
            early = double(clock.elapsed());
            ReportMemory(i + 1);
            clock.restart();
        }
    }
    const double rest = double(clock.elapsed());
    ReportMemory(kLookups);
    std::printf("lookups per second: %.1f (first %d, with the browser's start: %.1f; the other %d: %.1f)\n",
                kLookups * 1000.0 / (early + rest), kEarlyReport, kEarlyReport * 1000.0 / early,
                kLookups - kEarlyReport, (kLookups - kEarlyReport) * 1000.0 / rest);
    std::printf("requests served: %lld\n", static_cast<long long>(server.requestsFor("/s").size()));

    QEventLoop settle;
    QTimer::singleShot(500, &settle, &QEventLoop::quit);
    settle.exec();
    const QStringList listed = window.lines();
    const QStringList &boxes = window.boxes();
    const bool ok = listed == expected && boxes.isEmpty() && server.requestsFor("/s").size() == kLookups;
    std::printf("list: %lld lines, %s; message boxes: %lld%s%s\n", static_cast<long long>(listed.size()),
                listed == expected ? "exactly the distinct results" : "NOT the distinct results",
                static_cast<long long>(boxes.size()), boxes.isEmpty() ? "" : " — ",
                qPrintable(boxes.join(QStringLiteral(" | "))));
    return ok ? 0 : 1;
}
