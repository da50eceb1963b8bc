// How long the window stops answering, through the real window and engine
// against the local server: a probe is posted every 10 ms, and for each case
// the longest wait between two probes is printed, with how long the case
// took to end and what the status line then said. Every case is followed
// by a normal lookup, which must give its line, or the run fails; after it
// the memory of the program and every process it started is printed, against
// what it was after the first lookup.
//
//     QT_QPA_PLATFORM=offscreen QUORVANE_BROWSER=chromium build/bin/bench_stall
//
// The browser is the one the window picks: QUORVANE_BROWSER names it.

#include "EngineArguments.h"
#include "EngineSetup.h"
#include "ProcessMemory.h"
#include "TestServer.h"
#include "stallCases.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {

// Lets the event loop run for the time given.
void Pause(int ms)
{
    WindowDriver::waitUntil([] { return false; }, ms);
}

// The program's and all its browser processes' PSS, and each kind's.
double TotalMiB(QString *parts = nullptr)
{
    using namespace processmemory;
    const long program = pssKiB(QCoreApplication::applicationPid());
    long total = program;
    if (parts)
        *parts = QStringLiteral("program %1").arg(mebibytes(program), 0, 'f', 1);
    const QMap<QByteArray, std::pair<long, int>> kinds = pssByKind();
    for (auto it = kinds.cbegin(); it != kinds.cend(); ++it) {
        total += it->first;
        if (parts)
            *parts += QStringLiteral(", %1 %2").arg(QString::fromUtf8(it.key())).arg(mebibytes(it->first), 0, 'f', 1);
    }
    return mebibytes(total);
}

} // namespace

int main(int argc, char **argv)
{
    EngineSetup::prepare();
    const quint16 port = TestServer::freeLoopbackPort();
    EngineArguments appArgs(argc, argv, port);
    QApplication app(appArgs.argc(), appArgs.argv());

    stall::ServerThread server;
    if (!server.listen(port)) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%u\n", port);
        return 2;
    }
    server.routeOnlyDefault();

    const WindowDriver window;
    stall::Probe probe;

    // The engine loads after the first paint; the offline tables in the
    // first case whose lookup ends without a line.
    stall::lookUp(window, QStringLiteral("13800138000"), WindowDriver::Entry::Typed);
    Pause(1500);
    QString freshParts;
    const double freshMiB = TotalMiB(&freshParts);
    std::printf("after the first lookup: total PSS %.1f MiB: %s\n", freshMiB, qPrintable(freshParts));

    bool allAnswered = true;
    int index = 0;
    for (const stall::Case &each : stall::cases()) {
        each.prepare(window, server);
        probe.reset();
        QElapsedTimer clock;
        clock.start();
        const bool done = each.run(window);
        const qint64 tookMs = clock.elapsed();
        const qint64 stall = probe.longestStallMs();
        const QString said = window.status();
        const bool next = stall::nextLookupGivesItsLine(window, server, ++index);
        const qint64 stallWithNext = std::max(stall, probe.longestStallMs());
        std::printf("%-44s longest stall %5lld ms (%5lld ms with the next lookup), ended in %6lld ms%s: %s\n",
                    qPrintable(each.name), static_cast<long long>(stall), static_cast<long long>(stallWithNext),
                    static_cast<long long>(tookMs), done ? "" : " (did not end)", qPrintable(said.left(40)));
        server.routeOnlyDefault();
        // Settled first: a renderer that was ended takes a moment to go.
        Pause(1500);
        QString parts;
        const double total = TotalMiB(&parts);
        std::printf("    after the next lookup: total PSS %.1f MiB (%.1f after the first lookup): %s\n", total,
                    freshMiB, qPrintable(parts));
        if (!next) {
            std::printf("    the next lookup did not give its line: %s\n", qPrintable(window.status().left(60)));
            allAnswered = false;
        }
        std::fflush(stdout);
    }

    if (!window.boxes().isEmpty())
        std::printf("message boxes: %s\n", qPrintable(window.boxes().join(QStringLiteral(" | "))));
    return allAnswered && window.boxes().isEmpty() ? 0 : 1;
}
