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
#include "FixturePages.h"
#include "ProcessMemory.h"
#include "TestServer.h"
#include "windowDriver.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int kProbeMs = 10;
// Past the program's time limit of 20 s, and the next lookup's end.
constexpr int kCaseTimeoutMs = 60000;

// The longest the event loop kept the probe waiting since the last reset.
class StallProbe : public QObject {
public:
    StallProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_longest = std::max(m_longest, m_since.restart());
        });
        m_since.start();
        m_timer.start(kProbeMs);
    }

    void reset()
    {
        m_since.restart();
        m_longest = 0;
    }
    // Beyond the probe's own period.
    qint64 longestStallMs() const { return std::max<qint64>(0, std::max(m_longest, m_since.elapsed()) - kProbeMs); }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_longest = 0;
};

// Lets the event loop run for the time given.
void Pause(int ms)
{
    WindowDriver::waitUntil([] { return false; }, ms);
}

QByteArray PageOfSize(qsizetype bytes, const QString &number)
{
    const QByteArray line = QByteArray(1023, 'x') + '\n';
    return fixture::page("<pre>" + line.repeated(bytes / 1024) + "</pre>" + fixture::blockParagraph(number));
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

QString Repeated(const QString &unit, qsizetype length)
{
    return unit.repeated(length / unit.size() + 1).left(length);
}

} // namespace

int main(int argc, char **argv)
{
    EngineSetup::prepare();
    const quint16 port = TestServer::freeLoopbackPort();
    EngineArguments appArgs(argc, argv, port);
    QApplication app(appArgs.argc(), appArgs.argv());

    // The server on a thread of its own: sending a 50 MB page over TLS is
    // its work, not the window's.
    QThread serverThread;
    serverThread.start();
    auto *server = new TestServer(TestServer::Transport::Tls);
    server->moveToThread(&serverThread);
    const auto inServer = [server](const std::function<void()> &call) {
        QMetaObject::invokeMethod(server, call, Qt::BlockingQueuedConnection);
    };
    const auto route = [&](const QByteArray &target, const TestServer::Reply &reply) {
        inServer([&] { server->route(target, reply); });
    };
    bool listening = false;
    inServer([&] { listening = server->listen(port); });
    if (!listening) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%u\n", port);
        return 2;
    }
    // Anything not routed below: a page without a location.
    route("/s", TestServer::Reply::html(fixture::page("<p>没有找到相关结果</p>")));

    const WindowDriver window;
    QPlainTextEdit *memo = window.list();

    // Queries the text as typed, or as pasted when paste is set, and waits for the end.
    const auto lookUp = [&window](const QString &text, bool paste) {
        window.query(text, paste ? WindowDriver::Entry::Pasted : WindowDriver::Entry::Typed);
        return WindowDriver::waitUntil(
            [&window] { return !window.status().startsWith(QStringLiteral("正在查询")); }, kCaseTimeoutMs);
    };

    StallProbe probe;
    double freshMiB = 0;
    int nextNumber = 0;
    bool allAnswered = true;
    const auto run = [&](const char *name, const std::function<bool()> &work) {
        probe.reset();
        QElapsedTimer clock;
        clock.start();
        const bool done = work();
        const qint64 tookMs = clock.elapsed();
        const qint64 stall = probe.longestStallMs();
        const QString said = window.status();
        // The lookup after it must give its line.
        const QString number = QStringLiteral("1390139%1").arg(++nextNumber, 4, 10, QLatin1Char('0'));
        route(fixture::target(number), TestServer::Reply::html(fixture::blockPage(number)));
        const bool next = lookUp(number, false)
            && window.status() == QStringLiteral("已添加：") + fixture::blockLine(number);
        const qint64 stallWithNext = std::max(stall, probe.longestStallMs());
        std::printf("%-44s longest stall %5lld ms (%5lld ms with the next lookup), ended in %6lld ms%s: %s\n", name,
                    static_cast<long long>(stall), static_cast<long long>(stallWithNext),
                    static_cast<long long>(tookMs), done ? "" : " (did not end)",
                    qPrintable(said.left(40)));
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
    };

    // The engine and the offline tables load after the first paint.
    lookUp(QStringLiteral("13800138000"), false);
    Pause(1500);
    QString freshParts;
    freshMiB = TotalMiB(&freshParts);
    std::printf("after the first lookup: total PSS %.1f MiB: %s\n", freshMiB, qPrintable(freshParts));

    const qsizetype pasteLength = window.numberBox()->maxLength();
    run("paste of 32,767 digits", [&] { return lookUp(Repeated(QStringLiteral("8"), pasteLength), true); });
    run("paste of 32,767 mixed characters",
        [&] { return lookUp(Repeated(QStringLiteral("+86 138-0013 abc.8000；"), pasteLength), true); });
    run("paste of 32,767 CJK characters", [&] { return lookUp(Repeated(QStringLiteral("手机号码"), pasteLength), true); });

    for (const auto &[name, megabytes] : {std::pair{"1 MB page", 1}, {"20 MB page", 20}, {"50 MB page", 50}}) {
        const QString number = QStringLiteral("1370137%1").arg(megabytes, 4, 10, QLatin1Char('0'));
        route(fixture::target(number),
                     TestServer::Reply::html(PageOfSize(qsizetype(megabytes) * 1024 * 1024, number)));
        run(name, [&] { return lookUp(number, false); });
    }

    const QString longNumber = QStringLiteral("13601360001");
    route(fixture::target(longNumber),
                 TestServer::Reply::html(fixture::page("<p>手机归属地 手机号码 " + QByteArray(2000000, 'y') + " 查询</p>")));
    run("2,000,000-character location", [&] { return lookUp(longNumber, false); });

    // Putting the line into the box is the box's own layout, timed apart.
    run("a 2,000,000-character line put into the box", [&] {
        memo->setPlainText(QStringLiteral("手机号码 ") + QString(2000000, u'甲'));
        return true;
    });
    run("copy of a 2,000,000-character line", [&] {
        memo->selectAll();
        memo->copy();
        // As another program pasting it would ask for it.
        return !QGuiApplication::clipboard()->text().isEmpty();
    });

    memo->clear();

    const std::pair<const char *, QByteArray> scripts[] = {
        {"script loops once loaded", "<script>onload = () => setTimeout(() => { for (;;) {} }, 0)</script>"},
        {"script loops as it is parsed", "<script>for (;;) {}</script>"},
        {"100,000 alert dialogs", "<script>for (let i = 0; i < 100000; ++i) alert(i)</script>"},
        {"100,000 confirm dialogs", "<script>for (let i = 0; i < 100000; ++i) confirm(i)</script>"},
        {"100,000 prompt dialogs", "<script>for (let i = 0; i < 100000; ++i) prompt(i)</script>"},
    };
    int script = 0;
    for (const auto &[name, body] : scripts) {
        const QString number = QStringLiteral("1350135%1").arg(++script, 4, 10, QLatin1Char('0'));
        route(fixture::target(number),
                     TestServer::Reply::html(fixture::page(fixture::blockParagraph(number) + body)));
        run(name, [&] { return lookUp(number, false); });
    }

    inServer([server] { delete server; });
    serverThread.quit();
    serverThread.wait();
    if (!window.boxes().isEmpty())
        std::printf("message boxes: %s\n", qPrintable(window.boxes().join(QStringLiteral(" | "))));
    return allAnswered && window.boxes().isEmpty() ? 0 : 1;
}
