// The program's side of bench/sideBySide.sh, and what the Puppeteer and
// Playwright scripts on the other side take from the program instead of
// copying it.
//
//   bench_sidebyside --serve
//       serves the lookup benchmark's pages over TLS, prints one line of
//       JSON: the port, the browser the binding would run, its switches
//       (with @PROFILE@ and @MANIFEST@ for the paths a side fills in), the
//       files it writes there, the request rules, the addresses of both
//       pages and the location markers; then serves until its standard
//       input closes.
//   bench_sidebyside --window PORT
//       the program: its real window, set up as main() sets it up, looking
//       the pages up at that server as its user would; the figures the
//       script prints. A repeated number is no new line there, and the
//       browser stays on its page.
//   bench_sidebyside --binding PORT
//       the binding alone, loaded from its module as the program loads it,
//       with an empty list before every lookup, so that each goes on to the
//       blank page.
//   bench_sidebyside --memory PID LOOKUPS
//       the PSS of that process and its descendants, as after that many lookups, summed the way the
//       program's benchmarks sum their own, leaving this process out.
//
// Figures are lines of words, the first naming what follows:
//   first-line MS             from the side's start (SIDE_STARTED_NS) to its first line
//   memory LOOKUPS TOTAL SELF PROCESSES ANONYMOUS   KiB: PSS, and the
//                             part of it that is no file's
//   process LOOKUPS KIND KIB COUNT
//   latency NAME RUNS MEDIAN P95           ms

#include "BrowserRig.h"
#include "EngineArguments.h"
#include "ChromiumLocator.h"
#include "ChromiumSwitches.h"
#include "EngineSetup.h"
#include "LookupStatus.h"
#include "ProcessMemory.h"
#include "QueryRules.h"
#include "RequestFilter.h"
#include "ResultCapture.h"
#include "QtTranslation.h"
#include "TestServer.h"
#include "benchPages.h"
#include "timedLookups.h"
#include "windowDriver.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLookupTimeout = 60000;
constexpr int kSettleMs = 2000;
constexpr int kLatencyRuns = 20;
const std::vector<int> kMemoryPoints = {1, 50, 200};

const QString kProfilePlaceholder = QStringLiteral("@PROFILE@");
const QString kManifestPlaceholder = QStringLiteral("@MANIFEST@");

QString searchAddress(const QString &number)
{
    return QString::fromStdString(lookup::SearchAddress(number.toStdU16String()));
}

QString fromView(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

int serve(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    TestServer server(TestServer::Transport::Tls);
    if (!server.listen()) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1\n");
        return EXIT_FAILURE;
    }
    benchpages::routeFixtures(server);
    // The user's switches come last in the binding's list: the server's
    // join them there, as for the program's own benchmarks.
    server.answerSearchHost();
    QJsonArray serverSwitches;
    for (const QByteArray &word : TestServer::engineSwitches(server.port()))
        serverSwitches.append(QString::fromUtf8(word));
    if (ChromiumSwitches::needsNoSandbox())
        serverSwitches.append(QStringLiteral("--no-sandbox"));

    const QString found = ChromiumLocator::findExecutable();
    const QJsonObject setup{
        {"port", server.port()},
        {"executable", found.isEmpty() ? QString() : ChromiumLocator::programBehind(found)},
        {"switches", QJsonArray::fromStringList(ChromiumSwitches::arguments(kProfilePlaceholder, kManifestPlaceholder))},
        // What any other launcher needs to reach the server at all.
        {"serverSwitches", serverSwitches},
        {"profilePlaceholder", kProfilePlaceholder},
        {"manifestPlaceholder", kManifestPlaceholder},
        {"preferences", QString::fromLatin1(ChromiumSwitches::kPreferences)},
        {"manifest", QString::fromLatin1(ChromiumSwitches::kEmptyModelManifest)},
        {"requestRules", RequestFilter::rules()},
        {"heavy", searchAddress(benchpages::kHeavy)},
        {"floor", searchAddress(benchpages::kFloor)},
        {"locationMarker", fromView(lookup::kLocationMarker)},
        {"stopMarker", fromView(lookup::kStopMarker)},
        {"settleMs", kSettleMs},
        {"latencyRuns", kLatencyRuns},
        {"memoryPoints", QJsonArray{kMemoryPoints[0], kMemoryPoints[1], kMemoryPoints[2]}},
    };
    std::printf("%s\n", QJsonDocument(setup).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&app] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    return app.exec();
}

void emitMemory(qint64 root, int lookups)
{
    using namespace processmemory;
    const bool self = root == QCoreApplication::applicationPid();
    const long own = pssKiB(root);
    const QMap<QByteArray, std::pair<long, int>> kinds = pssByKind(root);
    long total = own;
    long anonymous = anonymousPssKiB(root);
    int processes = 0;
    for (const auto &[pss, count] : kinds) {
        total += pss;
        processes += count;
    }
    for (const qint64 pid : engineProcesses(root)) {
        if (pid != QCoreApplication::applicationPid())
            anonymous += anonymousPssKiB(pid);
    }
    std::printf("memory %d %ld %ld %d %ld\n", lookups, total, own, processes, anonymous);
    for (auto it = kinds.cbegin(); it != kinds.cend(); ++it)
        std::printf("process %d %s %ld %d\n", lookups, it.key().constData(), it->first, it->second);
    if (!self)
        std::printf("process %d %s %ld 1\n", lookups, qPrintable(QFileInfo(QString::fromLocal8Bit(
                                                         commandLine(root).value(0))).fileName()), own);
    std::fflush(stdout);
}

int memory(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    bool numeric = false;
    const qint64 root = QByteArray(argv[2]).toLongLong(&numeric);
    if (!numeric || root <= 0)
        return EXIT_FAILURE;
    emitMemory(root, QByteArray(argv[3]).toInt());
    return EXIT_SUCCESS;
}

void settle()
{
    QEventLoop idle;
    QTimer::singleShot(kSettleMs, &idle, &QEventLoop::quit);
    idle.exec();
}

// One lookup at a time, from the query to its line.
class Lookups {
public:
    virtual ~Lookups() = default;
    // Milliseconds from the query to the line.
    virtual double run(const QString &number) = 0;

protected:
    static double since(Clock::time_point start, Clock::time_point end)
    {
        return std::chrono::duration<double, std::milli>(end - start).count();
    }
    // Ends the process when the loop was left for the time limit.
    static void wait(QEventLoop &loop, const QString &number)
    {
        QTimer timeout;
        timeout.setSingleShot(true);
        QObject::connect(&timeout, &QTimer::timeout, &loop, [&loop] { loop.exit(1); });
        timeout.start(kLookupTimeout);
        if (loop.exec() != 0) {
            std::fprintf(stderr, "the lookup of %s gave no line in time\n", qPrintable(number));
            std::exit(EXIT_FAILURE);
        }
    }
};

// The binding: the query, the line, and on to the blank page the capture
// sends the browser to, which is not counted.
class BindingLookups final : public Lookups {
public:
    double run(const QString &number) override { return m_timed.run(number); }

private:
    TimedLookups m_timed;
};

// The window: a query ends when its status bar names the line, new or
// already listed; any other outcome ends the process.
class WindowLookups final : public Lookups {
public:
    WindowLookups()
        : m_status(statusBar())
    {
        QObject::connect(m_status, &QStatusBar::messageChanged, &m_loop, [this](const QString &text) {
            if (text.startsWith(kAppended) || text.startsWith(kRepeat)) {
                m_ended = Clock::now();
                m_loop.quit();
            } else if (!text.isEmpty() && text != m_loading) {
                std::fprintf(stderr, "the window said: %s\n", qPrintable(text));
                std::exit(EXIT_FAILURE);
            }
        });
    }

    double run(const QString &number) override
    {
        m_loading = QString::fromStdU16String(lookup::LoadingStatus(number.toStdU16String()));
        const Clock::time_point start = Clock::now();
        m_window.query(number);
        wait(m_loop, number);
        return since(start, m_ended);
    }

private:
    static QStatusBar *statusBar()
    {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (auto *bar = window->findChild<QStatusBar *>(QStringLiteral("StatusBar1")))
                return bar;
        }
        std::fprintf(stderr, "the window has no status bar\n");
        std::exit(EXIT_FAILURE);
    }
    static QString prefix(lookup::CaptureOutcome outcome)
    {
        return QString::fromStdU16String(lookup::OutcomeStatus(outcome, {}, {}, std::nullopt, {}));
    }
    const QString kAppended = prefix(lookup::CaptureOutcome::Appended);
    const QString kRepeat = prefix(lookup::CaptureOutcome::Repeat);
    WindowDriver m_window;
    QStatusBar *m_status;
    QString m_loading;
    Clock::time_point m_ended;
    QEventLoop m_loop;
};

void emitLatency(const char *name, std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    const std::size_t p95 = std::min(samples.size() - 1, (samples.size() * 95 + 99) / 100 - 1);
    std::printf("latency %s %zu %.1f %.1f\n", name, samples.size(), samples[samples.size() / 2], samples[p95]);
    std::fflush(stdout);
}

// Milliseconds since the runner started this side, or since main() began.
double sinceStart(Clock::time_point mainStarted)
{
    if (const QByteArray started = qgetenv("SIDE_STARTED_NS"); !started.isEmpty()) {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        return double(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() - started.toLongLong()) / 1e6;
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - mainStarted).count();
}

int measure(int argc, char *argv[], bool window, Clock::time_point mainStarted)
{
    EngineSetup::prepare();
    if (window)
        QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false\ndefault.info=false"));
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The server's switches, as a user's engine switches after the marker.
    EngineArguments arguments(argc, argv, quint16(QByteArray(argv[2]).toUInt()));
    QApplication app(arguments.argc(), arguments.argv());
    if (window) {
        // As main() has it, before the window.
        QCoreApplication::setApplicationName(QStringLiteral("Ombrisel"));
        QGuiApplication::setDesktopFileName(QStringLiteral("example.quorvane.Quorvane"));
        InstallQtTranslation();
    }

    using benchpages::kFloor;
    using benchpages::kHeavy;
    const qint64 self = QCoreApplication::applicationPid();
    {
        std::unique_ptr<Lookups> made;
        if (window)
            made = std::make_unique<WindowLookups>();
        else
            made = std::make_unique<BindingLookups>();
        Lookups &lookups = *made;
        lookups.run(kHeavy);
        std::printf("first-line %.1f\n", sinceStart(mainStarted));
        for (int done = 1; const int point : kMemoryPoints) {
            for (; done < point; ++done)
                lookups.run(kHeavy);
            settle();
            emitMemory(self, point);
        }

        std::vector<double> heavy, floor;
        for (int i = 0; i < kLatencyRuns; ++i) {
            heavy.push_back(lookups.run(kHeavy));
            floor.push_back(lookups.run(kFloor));
        }
        emitLatency("heavy-alternating", heavy);
        emitLatency("floor-alternating", floor);
        for (auto &[name, number, samples] :
             {std::tuple{"heavy-back-to-back", kHeavy, &heavy}, std::tuple{"floor-back-to-back", kFloor, &floor}}) {
            samples->clear();
            for (int i = 0; i < kLatencyRuns; ++i)
                samples->push_back(lookups.run(number));
            emitLatency(name, *samples);
        }
    }
    return EXIT_SUCCESS;
}

} // namespace

int main(int argc, char *argv[])
{
    const Clock::time_point started = Clock::now();
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (argc == 2 && mode == "--serve")
        return serve(argc, argv);
    if (argc == 3 && (mode == "--window" || mode == "--binding"))
        return measure(argc, argv, mode == "--window", started);
    if (argc == 4 && mode == "--memory")
        return memory(argc, argv);
    std::fprintf(stderr, "usage: bench_sidebyside --serve | --window PORT | --binding PORT | --memory PID LOOKUPS\n");
    return EXIT_FAILURE;
}
