// How fast a lookup gives its line, and what it costs in memory, for each
// lookup browser built, against the local test server. Prints figures;
// it is no test and fails on nothing but a lookup that gives no line.
//
// Each binding runs in a process of its own (this program again, with
// --one and QUORVANE_TEST_BROWSER naming it), so the memory of one never
// counts for the other; this process only gathers and compares.
//
// The heavy and floor pages are those of benchPages.h.
//
// QUORVANE_BENCH_BUSY_CORE=<n> runs a busy loop pinned to core n beside it,
// in a session of its own, as a loaded machine would have;
// QUORVANE_BENCH_BINDING=<name> measures that binding alone.

#include "BrowserModules.h"
#include "BrowserRig.h"
#include "EngineSetup.h"
#include "ProcessMemory.h"
#include "TestServer.h"
#include "benchPages.h"
#include "timedLookups.h"

#ifdef QUORVANE_WITH_WEBENGINE
#include "PlainProfile.h"

#include <QWebEnginePage>
#include <QWebEngineProfile>
#endif

#include <QApplication>
#include <QEventLoop>
#include <QHash>
#include <QMap>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include <csignal>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// With 20 samples the median printed is the 11th smallest, the upper of the two middle ones, and
// the p95 is the 19th.
constexpr int kLatencyRuns = 20;
// One page after another, the same page each time: the tail of a long row.
constexpr int kRowRuns = 192;
// A row's p95 may be at most this much above its median.
constexpr double kTailGoal = 1.2;
// So few that the p95 is the slowest run itself: (5 * 95 + 99) / 100 - 1 = 4, the last index.
constexpr int kPlainRuns = 5;
// Must ascend, as the measuring loop carries its count from one point to the next. The last one is
// the peak the goals are checked at, and 50 is named again in the growth goal.
const std::vector<int> kMemoryPoints = {1, 50, 200};
// Also added to kBenchIdle when waiting for a release, and printed as whole seconds.
constexpr int kSettleMs = 2000;
// The browser let go after this long without a lookup, instead of the
// program's minutes, and the cycles of a fresh browser and one let go.
constexpr std::chrono::milliseconds kBenchIdle{3000};
// An odd count, so the median is a true middle sample. Each cycle waits 3000 + 2000 ms, so the
// eleven take 55 s before their lookups are counted.
constexpr int kIdleCycles = 11;
// The memory figures' key for the tree after the browser was let go.
constexpr int kIdlePoint = -1;
// And for the tree right after the last lookup of the memory row, before
// the pause the other points get.
constexpr int kUnsettledPoint = -2;
// Total PSS after the last memory point, MiB, before the lookup was made
// quicker: the quicker one may not cost more.
const QHash<QString, double> kPeakBefore = {{QStringLiteral("chromium"), 384.1}, {QStringLiteral("webengine"), 180.9}};

using benchpages::kFloor;
using benchpages::kHeavy;
using benchpages::kResourceDelay;
using benchpages::routeFixtures;

// Waits by running an event loop rather than sleeping, so timers and notices of ended processes
// are still handled in the meantime.
void settle(int ms)
{
    QEventLoop idle;
    QTimer::singleShot(ms, &idle, &QEventLoop::quit);
    idle.exec();
}

// Turns the event loop for ms, as settle() does, and gives the longest
// time it went without coming round: what a window would have frozen for.
double longestPause(int ms)
{
    // A timer ticks every 5 ms and each tick measures the time since the one before. Work that
    // blocks this thread delays the next tick, so a 40 ms block shows as a gap of some 40 to 45
    // ms. An idle loop still reports about 5 ms, never zero.
    QEventLoop idle;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(5);
    // Starts before the loop does, so the stretch up to the first tick counts as well.
    Clock::time_point last = Clock::now();
    double longest = 0;
    // With idle as context the connection ends with it, and the lambda's references to the locals
    // are used only while exec() below runs.
    QObject::connect(&tick, &QTimer::timeout, &idle, [&] {
        const Clock::time_point now = Clock::now();
        longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    });
    tick.start();
    QTimer::singleShot(ms, &idle, &QEventLoop::quit);
    idle.exec();
    return longest;
}

// The child's figures go to its standard output as lines of words, the
// first naming what follows; the parent reads them back.
void emitLatency(const char *page, int runs, std::vector<double> samples)
{
    // The samples came by value, so sorting leaves the caller's list in its order. There must be
    // at least one: front() and the indexes below need it.
    std::sort(samples.begin(), samples.end());
    // The nearest rank: the smallest sample at or above 95 % of them.
    const std::size_t p95 = (samples.size() * 95 + 99) / 100 - 1;
    // Seven words with the leading one, which is the count runChild() checks for. The page key
    // must therefore hold no blank. For a row of 192 the p95 is index 182, the 183rd smallest.
    std::printf("latency %s %d %.1f %.1f %.1f %.1f\n", page, runs, samples.front(), samples[samples.size() / 2],
                samples[p95], samples.back());
}

// Writes one reading as a memory line, an unshared line and a process line for each kind of
// process. The first argument, a count of lookups or one of the negative keys, is on each line and
// ties them together in the parent.
void emitMemory(int lookups)
{
    using namespace processmemory;
    const long program = pssKiB(QCoreApplication::applicationPid());
    const QMap<QByteArray, std::pair<long, int>> kinds = pssByKind();
    // The kinds leave out this program, so its own share is the start of the sum and it is not in
    // the process count.
    long total = program;
    int processes = 0;
    // Iterating a QMap gives its values, here the pair of PSS and count; the loop that needs the
    // kind's name uses iterators instead.
    for (const auto &[pss, count] : kinds) {
        total += pss;
        processes += count;
    }
    std::printf("memory %d %ld %ld %d\n", lookups, total, program, processes);
    // Private memory is summed over this program and the engine's processes; the renderers' sum is
    // kept apart and not added to it.
    long unshared = privateKiB(QCoreApplication::applicationPid()), renderers = 0;
    for (const qint64 pid : engineProcesses())
        unshared += privateKiB(pid);
    for (const qint64 pid : rendererProcesses())
        renderers += privateKiB(pid);
    std::printf("unshared %d %ld %ld\n", lookups, unshared, renderers);
    // A kind with a blank in its name would make more than five words, and the parent would pass
    // over the line.
    for (auto it = kinds.cbegin(); it != kinds.cend(); ++it)
        std::printf("process %d %s %ld %d\n", lookups, it.key().constData(), it->first, it->second);
    // Standard output is a pipe to the parent here and buffered in blocks, so the reading is
    // pushed out at once.
    std::fflush(stdout);
}

// One binding's figures, in this process.
int measureOne(int argc, char *argv[])
{
    // Called before the application object is made, in the same order as in the program's own
    // main().
    EngineSetup::prepare();
    QApplication app(argc, argv);

    TestServer server(TestServer::Transport::Tls);
    // The failing exit code makes the parent drop this binding and go on with the next.
    if (!server.listen()) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1\n");
        return EXIT_FAILURE;
    }
    routeFixtures(server);
    server.answerSearchHost();

    // The program alone, before any browser; then a fresh browser's first
    // lookup against the first after the browser was let go, in turns.
    std::printf("idle-before %ld\n", processmemory::pssKiB(QCoreApplication::applicationPid()));
    {
        // One sample of each per cycle: the first lookup of a new browser, the longest pause while
        // it is let go, and the first lookup after that.
        std::vector<double> fresh, afterIdle, pauses;
        for (int i = 0; i < kIdleCycles; ++i) {
            // Made anew in each cycle, so that the first run has a browser of its own to start; it
            // ends with the cycle.
            TimedLookups lookups(lookup::BrowserTimes{.idleRelease = kBenchIdle}, &server);
            fresh.push_back(lookups.run(kFloor));
            // Watches for 3000 + 2000 = 5000 ms, so the release, due after 3000 ms without a
            // lookup, falls inside the time measured.
            pauses.push_back(longestPause(int(kBenchIdle.count()) + kSettleMs));
            // One reading is enough, and a second under the same key would add its process lines
            // to the first's in the parent's list.
            if (i == 0)
                emitMemory(kIdlePoint);
            // The same object is asked again, so the time includes bringing back whatever was let
            // go.
            afterIdle.push_back(lookups.run(kFloor));
        }
        // These names are the keys by which compare() finds the rows; a change here needs the same
        // change there.
        emitLatency("fresh-first", kIdleCycles, fresh);
        emitLatency("idle-first", kIdleCycles, afterIdle);
        emitLatency("release-pause", kIdleCycles, pauses);
    }
    settle(kSettleMs);

    {
        // Taken in turns, so a slow moment of the machine hits both alike.
        TimedLookups lookups({}, &server);
        lookups.run(kHeavy); // not counted: the engine's start, the first TLS handshake
        lookups.run(kFloor);
        std::vector<double> heavy, floor, heavyRequest, floorRequest;
        for (int i = 0; i < kLatencyRuns; ++i) {
            heavy.push_back(lookups.run(kHeavy));
            // Takes no page, as it speaks of the lookup just run, so it is read before the next
            // one starts.
            heavyRequest.push_back(lookups.toRequest());
            floor.push_back(lookups.run(kFloor));
            floorRequest.push_back(lookups.toRequest());
        }
        emitLatency("heavy", kLatencyRuns, heavy);
        emitLatency("heavy-request", kLatencyRuns, heavyRequest);
        emitLatency("floor", kLatencyRuns, floor);
        emitLatency("floor-request", kLatencyRuns, floorRequest);

        // Back to back, a row of each page: the tail of lookups in a row.
        for (const auto &[number, key] : {std::pair{kFloor, "floor-row"}, std::pair{kHeavy, "heavy-row"}}) {
            std::vector<double> row;
            // Room is made beforehand, so growing the list does not fall between lookups of the
            // row.
            row.reserve(kRowRuns);
            for (int i = 0; i < kRowRuns; ++i)
                row.push_back(lookups.run(number));
            emitLatency(key, kRowRuns, row);
        }
    }
    settle(kSettleMs); // the browser above ends its processes

    {
        // A new object, so the counts 1, 50 and 200 start from a browser that has done no lookups.
        TimedLookups lookups({}, &server);
        // The count is kept across the points: one lookup, then 49 more, then 150 more, 200 in
        // total and not 251.
        for (int done = 0; const int point : kMemoryPoints) {
            for (; done < point; ++done)
                lookups.run(kHeavy);
            // Must come before the pause below. At the last point two readings are sent, under -2
            // and then under 200.
            if (point == kMemoryPoints.back())
                emitMemory(kUnsettledPoint);
            settle(kSettleMs);
            emitMemory(point);
        }
    }

#ifdef QUORVANE_WITH_WEBENGINE
    // The steps below reach into Qt WebEngine's own page and profile, which the other binding does
    // not have.
    if (BrowserRig::binding() == QLatin1String("webengine")) {
        // What a plain embedded browser does: no blocker, pictures and media load.
        settle(kSettleMs);
        TimedLookups lookups({}, &server);
        // The page must exist already, before the first lookup, since its profile has to be
        // changed before anything is loaded.
        QWebEngineProfile *profile = lookups.rig().engineObject()->findChild<QWebEnginePage *>()->profile();
        // A null interceptor takes the present one off the profile, so requests are no longer
        // filtered by it.
        profile->setUrlRequestInterceptor(nullptr);
        LoadEverything(profile);
        // Not counted, as with the first runs above: it bears the engine's start.
        lookups.run(kHeavy);
        std::vector<double> plain;
        plain.reserve(kPlainRuns);
        for (int i = 0; i < kPlainRuns; ++i)
            plain.push_back(lookups.run(kHeavy));
        emitLatency("plain", kPlainRuns, plain);
    }
#endif
    return EXIT_SUCCESS;
}

// What one child reported.
struct Report {
    // Zero runs stands for a page that was never reported; median() in compare() relies on that.
    struct Latency {
        int runs = 0;
        double min = 0, median = 0, p95 = 0, max = 0;
    };
    // Figures are in KiB as the child sent them; mebibytes() converts them when printing. The
    // total includes the program.
    struct Memory {
        long total = 0, program = 0;
        long unshared = 0, renderers = 0; // private to the tree, and to its renderers
        int processes = 0;
        // Filled by appending, in the order the child wrote the lines.
        QList<std::pair<QByteArray, std::pair<long, int>>> kinds;
    };
    QMap<QByteArray, Latency> latency;
    // Keyed by the number of lookups or by a negative key. A QMap sorts, so its keys come as -2,
    // -1, 1, 50, 200.
    QMap<int, Memory> memory;
    long programBefore = 0; // KiB, before any browser
};

// Runs this program again with --one, waits for its end and reads its lines back. A child that
// does not start, crashes or exits with an error gives nullopt, and figures it had already written
// are dropped.
std::optional<Report> runChild(const QString &binding)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUORVANE_TEST_BROWSER"), binding);
    // A platform chosen by the caller is kept; offscreen is just the default, so that no display
    // is needed.
    if (!environment.contains(QStringLiteral("QT_QPA_PLATFORM")))
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Chromium's own logging would bury the figures.
    environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"),
                       (environment.value(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS")) + " --log-level=3").trimmed());
    child.setProcessEnvironment(environment);
    // The child's errors go straight to the terminal, while its standard output is kept for the
    // reading below.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--one")});
    // -1 waits without a limit, as a full run takes minutes. The exit status is asked first,
    // because an exit code means nothing after a crash.
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        std::fprintf(stderr, "%s: the measuring process failed\n", qPrintable(binding));
        return std::nullopt;
    }
    Report report;
    // The piece after the last newline is empty and matches none of the cases, as does any other
    // line the engine may have printed.
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const QByteArrayList words = line.split(' ');
        // The word count is checked before indexing. "latency floor 20 40.0 42.0 48.0 50.0" has
        // seven words and becomes 20 runs with min 40, median 42, p95 48 and max 50.
        if (words.value(0) == "latency" && words.size() == 7) {
            report.latency[words[1]] = {words[2].toInt(), words[3].toDouble(), words[4].toDouble(),
                                        words[5].toDouble(), words[6].toDouble()};
        } else if (words.value(0) == "memory" && words.size() == 5) {
            // operator[] makes the entry if it is new, so the memory, unshared and process lines
            // of one point fill the same record in whatever order they come.
            Report::Memory &memory = report.memory[words[1].toInt()];
            memory.total = words[2].toLong();
            memory.program = words[3].toLong();
            memory.processes = words[4].toInt();
        } else if (words.value(0) == "unshared" && words.size() == 4) {
            Report::Memory &memory = report.memory[words[1].toInt()];
            memory.unshared = words[2].toLong();
            memory.renderers = words[3].toLong();
        } else if (words.value(0) == "idle-before" && words.size() == 2) {
            report.programBefore = words[1].toLong();
        } else if (words.value(0) == "process" && words.size() == 5) {
            report.memory[words[1].toInt()].kinds.append({words[2], {words[3].toLong(), words[4].toInt()}});
        }
    }
    return report;
}

// The bindings built, in the order the window tries them, or the one asked for.
QStringList builtBindings()
{
    // Unset reads as empty, which lets each binding through; a name that matches none gives an
    // empty list.
    const QString only = qEnvironmentVariable("QUORVANE_BENCH_BINDING");
    QStringList bindings;
    // The binding is what follows the first hyphen of the module's name: "a-b" gives "b".
    for (const QString &module : QString::fromLatin1(kBrowserModules).split(u','))
        if (const QString binding = module.section(u'-', 1); only.isEmpty() || binding == only)
            bindings.append(binding);
    return bindings;
}

// No value prints n/a and no verdict; a value without a verdict prints the figure alone. The texts
// are read during the call and not kept.
void printGoal(const char *what, std::optional<double> value, const char *goal, std::optional<bool> met)
{
    if (!value) {
        std::printf("  %-52s %8s   (goal %s)\n", what, "n/a", goal);
        return;
    }
    std::printf("  %-52s %8.2f   (goal %s) %s\n", what, *value, goal, !met ? "" : *met ? "met" : "MISSED");
}

// A loop that keeps one core busy for as long as it lives, in a session of
// its own so that it and only it is ended with its group.
class BusyLoop {
public:
    explicit BusyLoop(const QString &core)
    {
        // Runs in the child before taskset starts. It makes the child the leader of a new group
        // whose number is its process id, and the destructor's kill of the negated id depends on
        // that.
        m_loop.setChildProcessModifier([] { ::setsid(); });
        m_loop.start(QStringLiteral("taskset"),
                     {QStringLiteral("-c"), core, QStringLiteral("sh"), QStringLiteral("-c"),
                      QStringLiteral("while :; do :; done")});
        // Gives up the whole run, since figures meant for a loaded machine would otherwise be
        // taken on an idle one.
        if (!m_loop.waitForStarted()) {
            std::fprintf(stderr, "the busy loop on core %s did not start\n", qPrintable(core));
            std::exit(EXIT_FAILURE);
        }
    }
    // One object stands for one process group, which its destructor kills, so there must be no
    // second owner.
    BusyLoop(const BusyLoop &) = delete;
    BusyLoop &operator=(const BusyLoop &) = delete;
    ~BusyLoop()
    {
        ::kill(-pid_t(m_loop.processId()), SIGKILL);
        // Collects the killed process, so that the QProcess is not destroyed while it still counts
        // as running.
        m_loop.waitForFinished();
    }

private:
    QProcess m_loop;
};

// Measures the bindings one after another, each in its child, then prints latency, memory and
// goals from the collected reports. A binding whose child failed has no report: its latency cells
// show a dash and its goals n/a or are left out.
int compare(int argc, char *argv[])
{
    // No window and no browser live in this process, so the core application is enough.
    QCoreApplication app(argc, argv);
    const QStringList bindings = builtBindings();
    const QString busyCore = qEnvironmentVariable("QUORVANE_BENCH_BUSY_CORE");
    // Optional, so the loop exists only when a core was named and can be ended before this
    // function is.
    std::optional<BusyLoop> busy;
    if (!busyCore.isEmpty())
        busy.emplace(busyCore);
    QHash<QString, Report> reports;
    for (const QString &binding : bindings) {
        // Progress goes to standard error, which leaves standard output to the tables.
        std::fprintf(stderr, "measuring %s...\n", qPrintable(binding));
        if (std::optional<Report> report = runChild(binding))
            reports.insert(binding, *report);
    }

    // The measuring is over, so the core is freed before the printing.
    busy.reset();

    // The text made for qPrintable() lives until the whole printf statement is done, so passing
    // its pointer here holds.
    std::printf("Lookup latency, query to line, ms. Heavy page: 40 pictures, fonts and media, each delayed %lld ms,\n"
                "which the blocker must refuse; floor page: the same without them. Taken in turns, then each\n"
                "in a row of %d back to back.%s\n",
                static_cast<long long>(kResourceDelay.count()), kRowRuns,
                busyCore.isEmpty() ? ""
                                   : qPrintable(QStringLiteral(" A busy loop ran on core %1 meanwhile.").arg(busyCore)));
    // A binding's column is 36 wide: 4 for the runs and four figures of 7 with a blank before
    // each, 4 + 4 * 8.
    std::printf("  %-44s", "");
    for (const QString &binding : bindings)
        std::printf(" | %-36s", qPrintable(binding));
    std::printf("\n  %-44s", "page");
    for (qsizetype i = 0; i < bindings.size(); ++i)
        std::printf(" | %4s %7s %7s %7s %7s", "runs", "min", "median", "p95", "max");
    std::printf("\n");
    // First the key the child sent, then the label shown. The order here is the order of the rows.
    const std::pair<const char *, const char *> pages[] = {
        {"heavy", "heavy, as shipped"},
        {"heavy-request", "  of which query to the page's request"},
        {"floor", "floor"},
        {"floor-request", "  of which query to the page's request"},
        {"floor-row", "floor, back to back"},
        {"heavy-row", "heavy, back to back"},
        {"plain", "(b) heavy, no blocker, pictures and media on"},
        {"fresh-first", "floor, first lookup of a fresh browser"},
        {"idle-first", "floor, first lookup after it was let go"},
        {"release-pause", "longest pause of the event loop as it is let go"},
    };
    for (const auto &[key, name] : pages) {
        // A row that no binding reported is left out, such as the one without a blocker when
        // WebEngine was not measured.
        bool any = false;
        for (const QString &binding : bindings)
            any = any || reports.value(binding).latency.contains(key);
        if (!any)
            continue;
        std::printf("  %-44s", name);
        for (const QString &binding : bindings) {
            // value() gives an empty report for a binding that failed, so the check below covers
            // that case too.
            const Report report = reports.value(binding);
            if (!report.latency.contains(key)) {
                std::printf(" | %-36s", "-");
                continue;
            }
            const Report::Latency l = report.latency.value(key);
            std::printf(" | %4d %7.1f %7.1f %7.1f %7.1f", l.runs, l.min, l.median, l.p95, l.max);
        }
        std::printf("\n");
    }

    std::printf("\nMemory, MiB: PSS of the program and every process it started (all descendants), one browser\n");
    std::printf("  %-44s", "");
    for (const QString &binding : bindings)
        std::printf(" | %-28s", qPrintable(binding));
    std::printf("\n");
    // Just the plain counts; the negative keys have rows of their own further down.
    for (const int point : kMemoryPoints) {
        std::printf("  %-44s", qPrintable(QStringLiteral("after %1 lookup%2").arg(point).arg(point == 1 ? "" : "s")));
        for (const QString &binding : bindings) {
            const Report report = reports.value(binding);
            if (!report.memory.contains(point)) {
                std::printf(" | %-28s", "-");
                continue;
            }
            const Report::Memory m = report.memory.value(point);
            std::printf(" | %7.1f (%2d processes)%5s", processmemory::mebibytes(m.total), m.processes, "");
        }
        std::printf("\n");
    }
    std::printf("  %-44s", qPrintable(QStringLiteral("after %1, before its pause of %2 s").arg(kMemoryPoints.back()).arg(kSettleMs / 1000)));
    for (const QString &binding : bindings) {
        const Report report = reports.value(binding);
        if (!report.memory.contains(kUnsettledPoint)) {
            std::printf(" | %-28s", "-");
            continue;
        }
        const Report::Memory m = report.memory.value(kUnsettledPoint);
        std::printf(" | %7.1f (%2d processes)%5s", processmemory::mebibytes(m.total), m.processes, "");
    }
    std::printf("\n");
    // 7 for the figure and 21 blanks fill the 28 of the column.
    std::printf("  %-44s", "program alone, before any browser");
    for (const QString &binding : bindings)
        std::printf(" | %7.1f%21s", processmemory::mebibytes(reports.value(binding).programBefore), "");
    // Names the 3 s after which the browser is let go; the reading itself was taken at the end of
    // the 5 s watch in the first cycle.
    std::printf("\n  %-44s", qPrintable(QStringLiteral("after %1 s without a lookup").arg(kBenchIdle.count() / 1000)));
    for (const QString &binding : bindings) {
        const Report report = reports.value(binding);
        if (!report.memory.contains(kIdlePoint)) {
            std::printf(" | %-28s", "-");
            continue;
        }
        const Report::Memory m = report.memory.value(kIdlePoint);
        std::printf(" | %7.1f (%2d processes)%5s", processmemory::mebibytes(m.total), m.processes, "");
    }
    std::printf("\n");
    std::printf("\nMemory no other process shares, MiB (PSS above depends on what else runs): the tree, its renderers\n");
    // A copy, as the constant list cannot take the extra point. The reading after the release is
    // not in this table.
    std::vector<int> unsharedPoints = kMemoryPoints;
    unsharedPoints.push_back(kUnsettledPoint);
    for (const int point : unsharedPoints) {
        const QString when = point == kUnsettledPoint
            ? QStringLiteral("after %1, before its pause").arg(kMemoryPoints.back())
            : QStringLiteral("after %1 lookup%2").arg(point).arg(point == 1 ? "" : "s");
        std::printf("  %-44s", qPrintable(when));
        for (const QString &binding : bindings) {
            // A missing report or point comes back as zeros here, not as a dash.
            const Report::Memory m = reports.value(binding).memory.value(point);
            std::printf(" | %7.1f %7.1f%13s", processmemory::mebibytes(m.unshared), processmemory::mebibytes(m.renderers), "");
        }
        std::printf("\n");
    }
    std::printf("\nWhere it goes, PSS MiB by process (count)\n");
    for (const QString &binding : bindings) {
        const Report report = reports.value(binding);
        // Sorted keys put the reading without a pause first, then the one let go, then the counts
        // upwards.
        for (const int point : report.memory.keys()) {
            const Report::Memory m = report.memory.value(point);
            // The program comes first, as the kinds hold just the other processes. A count is
            // added when above one, for instance "renderer 80.4 (2)".
            QStringList parts{QStringLiteral("program %1").arg(processmemory::mebibytes(m.program), 0, 'f', 1)};
            for (const auto &[kind, figures] : m.kinds)
                parts.append(QStringLiteral("%1 %2%3")
                                 .arg(QString::fromUtf8(kind))
                                 .arg(processmemory::mebibytes(figures.first), 0, 'f', 1)
                                 .arg(figures.second > 1 ? QStringLiteral(" (%1)").arg(figures.second) : QString()));
            const QString when = point == kIdlePoint        ? QStringLiteral("let go")
                               : point == kUnsettledPoint ? QStringLiteral("no pause")
                                                          : QStringLiteral("after %1").arg(point, 3);
            std::printf("  %-10s %9s: %s\n", qPrintable(binding), qPrintable(when), qPrintable(parts.join(QStringLiteral(", "))));
        }
    }

    // The goals, from the figures of this one run.
    const auto median = [&](const char *binding, const char *page) -> std::optional<double> {
        // An absent binding or page yields a default record with no runs, which becomes "no
        // figure" rather than a median of 0.
        const Report::Latency l = reports.value(QString::fromLatin1(binding)).latency.value(page);
        return l.runs > 0 ? std::optional(l.median) : std::nullopt;
    };
    // Asks contains() first, so a point never measured is told apart from a total of zero.
    const auto totalAt = [&](const QString &binding, int point) -> std::optional<double> {
        const Report report = reports.value(binding);
        return report.memory.contains(point) ? std::optional(processmemory::mebibytes(report.memory.value(point).total))
                                             : std::nullopt;
    };
    // Gives no figure if either side is missing or the divisor is not above zero, so the goals
    // need no checks of their own.
    const auto ratio = [](std::optional<double> a, std::optional<double> b) -> std::optional<double> {
        return a && b && *b > 0 ? std::optional(*a / *b) : std::nullopt;
    };
    // The limit itself still counts as met. A missing value gets no verdict, so it is never
    // printed as MISSED.
    const auto atMost = [](std::optional<double> value, double limit) -> std::optional<bool> {
        return value ? std::optional(*value <= limit) : std::nullopt;
    };
    std::printf("\nGoals (medians; memory after %d lookups)\n", kMemoryPoints.back());
    // Needs both bindings measured, else n/a. Medians of 60 and 40 ms give 1.5 and just meet the
    // goal.
    const std::optional<double> heavyVsWebEngine = ratio(median("chromium", "heavy"), median("webengine", "heavy"));
    printGoal("Chromium heavy / WebEngine heavy", heavyVsWebEngine, "<= 1.5", atMost(heavyVsWebEngine, 1.5));
    for (const QString &binding : bindings) {
        // Kept in a named array because printGoal() takes a bare pointer, which must outlive the
        // call.
        const QByteArray what = (binding + QStringLiteral(" heavy / ") + binding + QStringLiteral(" floor")).toUtf8();
        const std::optional<double> heavyVsFloor = ratio(median(qPrintable(binding), "heavy"), median(qPrintable(binding), "floor"));
        printGoal(what.constData(), heavyVsFloor, "<= 1.1", atMost(heavyVsFloor, 1.1));
    }
    for (const QString &binding : bindings) {
        for (const char *page : {"heavy", "floor", "heavy-row", "floor-row"}) {
            const Report::Latency l = reports.value(binding).latency.value(page);
            // A p95 of 50 ms over a median of 40 gives 1.25 and misses the goal of 1.2. The median
            // is checked first, as it is the divisor.
            const std::optional<double> tail = l.runs > 0 && l.median > 0 ? std::optional(l.p95 / l.median) : std::nullopt;
            const QByteArray what = QStringLiteral("%1 %2 p95 / median").arg(binding, QString::fromLatin1(page)).toUtf8();
            const QByteArray goal = QStringLiteral("<= %1").arg(kTailGoal, 0, 'f', 1).toUtf8();
            printGoal(what.constData(), tail, goal.constData(), atMost(tail, kTailGoal));
        }
    }
    for (const QString &binding : bindings) {
        const std::optional<double> peak = totalAt(binding, kMemoryPoints.back());
        // A binding without an entry gives 0 and with it a goal of 0, so a new binding needs its
        // figure in kPeakBefore.
        const double before = kPeakBefore.value(binding);
        const QByteArray what = (binding + QStringLiteral(" total PSS after %1 lookups, MiB").arg(kMemoryPoints.back())).toUtf8();
        const QByteArray goal = QStringLiteral("<= %1").arg(before, 0, 'f', 1).toUtf8();
        printGoal(what.constData(), peak, goal.constData(), atMost(peak, before));
    }
    const std::optional<double> memoryRatio = ratio(totalAt(QStringLiteral("chromium"), kMemoryPoints.back()),
                                                    totalAt(QStringLiteral("webengine"), kMemoryPoints.back()));
    printGoal("Chromium total PSS / WebEngine total PSS", memoryRatio, "<= 1.2", atMost(memoryRatio, 1.2));
    for (const QString &binding : bindings) {
        // The 50 is written out and must stay among kMemoryPoints, or this row shows n/a.
        const std::optional<double> from = totalAt(binding, 50), to = totalAt(binding, kMemoryPoints.back());
        const QByteArray what = QStringLiteral("%1 growth 50 -> %2 lookups, MiB").arg(binding).arg(kMemoryPoints.back()).toUtf8();
        if (!from || !to) {
            printGoal(what.constData(), std::nullopt, "none beyond noise", std::nullopt);
            continue;
        }
        // Printed directly, as the signed growth has no verdict. From 200 to 206 MiB it shows +6.0
        // and +3.0 %, the share being of the total after 50 lookups.
        std::printf("  %-52s %+8.1f   (goal none beyond noise) %+.1f %% of the total\n", what.constData(), *to - *from,
                    100.0 * (*to - *from) / *from);
    }
    for (const QString &binding : bindings) {
        const Report report = reports.value(binding);
        // Without a reading after the release the binding's remaining goals are passed over, not
        // shown as n/a.
        if (!report.memory.contains(kIdlePoint))
            continue;
        const Report::Memory idle = report.memory.value(kIdlePoint);
        // Built by a lambda called on the spot, so the joined names can be const. They are empty
        // when no process was left.
        const QByteArray kinds = [&] {
            QStringList names;
            for (const auto &[kind, figures] : idle.kinds)
                names.append(QString::fromUtf8(kind));
            return names.join(u' ').toUtf8();
        }();
        // The two are held to different goals: with Chromium no browser process may remain, while
        // WebEngine may keep others as long as none is a renderer.
        if (binding == QLatin1String("chromium")) {
            printGoal("chromium let go: browser processes left", double(idle.processes), "0", idle.processes == 0);
            // The program's PSS from before the first browser is the divisor: 66 MiB against 60
            // gives 1.1, within the goal.
            const std::optional<double> kept = ratio(double(idle.total), double(report.programBefore));
            printGoal("chromium let go: tree PSS / program before any browser", kept, "<= 1.2", atMost(kept, 1.2));
        } else {
            std::printf("  %-52s %8s   (goal no renderer) %s\n", "webengine let go: processes left", kinds.isEmpty() ? "none" : kinds.constData(),
                        kinds.contains("renderer") ? "MISSED" : "met");
        }
        const QByteArray what = (binding + QStringLiteral(" first after let go / first of a fresh browser")).toUtf8();
        // A browser brought back may take no longer than a fresh one, judged by the medians of the
        // eleven cycles.
        const std::optional<double> again = ratio(median(qPrintable(binding), "idle-first"), median(qPrintable(binding), "fresh-first"));
        printGoal(what.constData(), again, "<= 1.0", atMost(again, 1.0));
        const QByteArray pause = (binding + QStringLiteral(" let go: longest pause of the event loop, ms")).toUtf8();
        // Takes the maximum, not the median: one long freeze in eleven cycles is enough to miss
        // the goal.
        const std::optional<double> paused = report.latency.contains("release-pause")
            ? std::optional<double>(report.latency.value("release-pause").max)
            : std::nullopt;
        printGoal(pause.constData(), paused, "<= 50", atMost(paused, 50.0));
    }
    // Fails when a binding gave no report. A missed goal is just printed and does not change the
    // exit code.
    return reports.size() == bindings.size() ? EXIT_SUCCESS : EXIT_FAILURE;
}

} // namespace

int main(int argc, char *argv[])
{
    // The parent starts its children with exactly this one argument; any other command line takes
    // the comparing path.
    if (argc == 2 && qstrcmp(argv[1], "--one") == 0)
        return measureOne(argc, argv);
    return compare(argc, argv);
}
