// The window's share of a lookup: the real window, from the press of 查询
// to the line's pixels handed to the window system, against the binding
// alone (driven through its module, as bench_lookup does), on the floor
// and the heavy page, taken alternating and back to back, on a quiet
// machine and with a busy loop beside it. Then one lookup through the
// window traced hop by hop on the window's thread, and, in a process of
// its own, the window's memory after one lookup and the time of its first
// offline answer. Prints figures; it fails on nothing but a lookup that
// gives no line.
//
// The binding is the one QUORVANE_BROWSER names (chromium or webengine),
// for the window and the binding alone alike; without it, the one the
// window picks. The hop trace needs Chromium's DevTools log.

#include "EngineArguments.h"
#include "EngineSetup.h"
#include "BrowserRig.h"
#include "LookupStatus.h"
#include "ProcessMemory.h"
#include "TestServer.h"
#include "Unit1.h"
#include "benchPages.h"
#include "timedLookups.h"

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QFile>
#include <QLoggingCategory>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QWindow>

#include <sched.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Mark = std::optional<Clock::time_point>;

constexpr int kDefaultRuns = 30;
constexpr int kTraceRuns = 15;
constexpr int kLookupTimeout = 60000;
// Between two lookups, at a user's pace: the blank page after a line has
// loaded by then, and the next query meets an idle browser.
constexpr int kPauseMs = 150;
// A page without a location block: the lookup ends with the offline answer.
const QString kNoLine = QStringLiteral("13700137001");
constexpr auto kDevToolsCategory = "quorvane.devtools";

double ms(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

void pause(int milliseconds)
{
    QEventLoop idle;
    QTimer::singleShot(milliseconds, &idle, &QEventLoop::quit);
    idle.exec();
}

// What one lookup through the window went through, as seen on its thread.
struct Marks {
    Mark press;      // before the press is sent
    Mark handler;    // the release reaches 查询, whose click runs the handler
    Mark command;    // the first DevTools command written after it
    Mark loading;    // the query's status line: the core is done with the query
    Mark handlerEnd; // the release's dispatch returns
    Mark answer;     // the DevTools answer holding the page's text read
    Mark capture;    // the event whose dispatch captured the line began
    Mark added;      // the line went into the list's document
    Mark status;     // the outcome's status line
    Mark ended;      // the event whose dispatch showed it began: the lookup's end reached the window
    Mark statusPaint; // the painting of the outcome's status line began
    Mark paint;      // the painting of what was waited for began
    bool paintInCapture = false; // in the capture's own dispatch: a synchronous repaint
    int paintedRows = 0;  // pixel rows of the list's paint, of...
    int viewportRows = 0; // ...the list's visible rows
    Mark flushed;    // the flush that painted it returned
};

// Milliseconds from one mark to the other; NaN when either is missing.
double between(const Mark &from, const Mark &to)
{
    return from && to ? ms(*from, *to) : std::nan("");
}

// The application, watching the window's events as they are dispatched.
class TracingApplication : public QApplication {
public:
    using QApplication::QApplication;

    enum class Awaited { Line, StatusLine };

    void watch(TForm1 &form)
    {
        m_form = &form;
        m_button = form.findChild<QPushButton *>(QStringLiteral("Button3"));
        m_bar = form.findChild<QStatusBar *>(QStringLiteral("StatusBar1"));
        auto *memo = form.findChild<QPlainTextEdit *>(QStringLiteral("Memo1"));
        m_viewport = memo->viewport();
        QObject::connect(memo->document(), &QTextDocument::contentsChange, m_form, [this](int, int, int added) {
            if (added > 0 && m_armed && !m_marks.added) {
                m_marks.added = Clock::now();
                m_marks.capture = m_dispatchStart;
            }
        });
        QObject::connect(m_bar, &QStatusBar::messageChanged, m_form, [this](const QString &message) {
            if (!m_armed)
                return;
            if (message.startsWith(u"正在查询")) {
                if (!m_marks.loading)
                    m_marks.loading = Clock::now();
            } else if (!m_marks.status) {
                m_marks.status = Clock::now();
                m_marks.ended = m_dispatchStart;
                m_statusText = message;
            }
        });
    }

    // Presses 查询 and waits for the pixels of what is awaited; false when
    // none came.
    bool press(Awaited awaited)
    {
        m_marks = {};
        m_statusText.clear();
        m_awaited = awaited;
        m_armed = true;
        m_marks.press = Clock::now();
        QTest::mousePress(m_button, Qt::LeftButton);
        QTest::mouseRelease(m_button, Qt::LeftButton);
        if (!m_marks.flushed) {
            QEventLoop loop;
            m_waiting = &loop;
            QTimer::singleShot(kLookupTimeout, &loop, [&loop] { loop.exit(1); });
            loop.exec();
            m_waiting = nullptr;
        }
        m_armed = false;
        return m_marks.flushed.has_value();
    }

    const Marks &marks() const { return m_marks; }
    const QString &statusText() const { return m_statusText; }

    // The DevTools traffic, for the trace: written commands, and the answer
    // with the page's text («手机归属地», which the browser may send escaped).
    void devToolsMessage(const QString &message)
    {
        if (!m_armed)
            return;
        if (message.contains(u" -> ") && m_marks.handler && !m_marks.command)
            m_marks.command = Clock::now();
        else if (message.contains(u" <- ") && !m_marks.answer
                 && (message.contains(u"手机归属地") || message.contains(u"\\u624b\\u673a\\u5f52", Qt::CaseInsensitive)))
            m_marks.answer = Clock::now();
    }

    bool notify(QObject *receiver, QEvent *event) override
    {
        const Clock::time_point start = Clock::now();
        if (m_depth == 0)
            m_dispatchStart = start;
        const bool release = receiver == m_button && event->type() == QEvent::MouseButtonRelease;
        if (m_armed) {
            if (release && !m_marks.handler)
                m_marks.handler = start;
            const Mark &after = m_awaited == Awaited::Line ? m_marks.added : m_marks.status;
            const QObject *target = m_awaited == Awaited::Line ? m_viewport : m_bar;
            if (receiver == target && event->type() == QEvent::Paint && after && !m_marks.paint) {
                m_marks.paint = start;
                m_marks.paintInCapture = m_marks.capture && m_dispatchStart == *m_marks.capture;
                m_marks.paintedRows = static_cast<QPaintEvent *>(event)->region().boundingRect().height();
                m_marks.viewportRows = m_viewport->height();
            }
            if (receiver == m_bar && event->type() == QEvent::Paint && m_marks.status && !m_marks.statusPaint)
                m_marks.statusPaint = start;
        }
        const bool update = m_form && event->type() == QEvent::UpdateRequest
            && (receiver == m_form || receiver == m_form->windowHandle());
        const bool paintedBefore = m_marks.paint.has_value();
        ++m_depth;
        const bool result = QApplication::notify(receiver, event);
        --m_depth;
        if (m_armed) {
            if (release && !m_marks.handlerEnd)
                m_marks.handlerEnd = Clock::now();
            // The outermost flush that holds the paint: its end is the pixels'.
            if (update && !paintedBefore && m_marks.paint) {
                m_marks.flushed = Clock::now();
                if (m_waiting)
                    m_waiting->quit();
            }
        }
        return result;
    }

private:
    TForm1 *m_form = nullptr;
    QPushButton *m_button = nullptr;
    QStatusBar *m_bar = nullptr;
    QWidget *m_viewport = nullptr;
    bool m_armed = false;
    Awaited m_awaited = Awaited::Line;
    Marks m_marks;
    QString m_statusText;
    int m_depth = 0;
    Clock::time_point m_dispatchStart;
    QEventLoop *m_waiting = nullptr;
};

TracingApplication *tracing = nullptr;
QtMessageHandler previousHandler = nullptr;

void logHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (context.category && qstrcmp(context.category, kDevToolsCategory) == 0) {
        if (tracing)
            tracing->devToolsMessage(message);
        return;
    }
    if (previousHandler)
        previousHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

// The window as its user drives it: the number typed, the list emptied
// before each lookup so that each one adds its line.
class WindowLookups {
public:
    explicit WindowLookups(TracingApplication &app)
        : m_app(app)
    {
        m_form.show();
        m_app.watch(m_form);
        m_box = m_form.findChild<QComboBox *>(QStringLiteral("ComboBox_Url"));
        m_clear = m_form.findChild<QPushButton *>(QStringLiteral("Button4"));
    }

    // Milliseconds from the press to the line's pixels; the list emptied
    // first unless it is to grow.
    double run(const QString &number, bool emptied = true)
    {
        lookUp(number, TracingApplication::Awaited::Line, emptied);
        return between(m_app.marks().press, m_app.marks().flushed);
    }

    // Milliseconds from the press, and from the lookup's end reaching the
    // window, to the status line's pixels, the lookup ending without a line.
    std::pair<double, double> runWithoutLine(const QString &number)
    {
        lookUp(number, TracingApplication::Awaited::StatusLine, true);
        if (!m_app.statusText().contains(QString::fromStdU16String(std::u16string(lookup::kOfflineLabel)))) {
            std::fprintf(stderr, "the lookup of %s gave no offline answer: «%s»\n", qPrintable(number),
                         qPrintable(m_app.statusText()));
            std::exit(EXIT_FAILURE);
        }
        const Marks &marks = m_app.marks();
        return {between(marks.press, marks.flushed), between(marks.ended, marks.flushed)};
    }

private:
    void lookUp(const QString &number, TracingApplication::Awaited awaited, bool emptied)
    {
        if (emptied)
            m_clear->click();
        m_box->setEditText(number);
        pause(kPauseMs);
        if (!m_app.press(awaited)) {
            std::fprintf(stderr, "window: the lookup of %s showed nothing in time\n", qPrintable(number));
            std::exit(EXIT_FAILURE);
        }
    }

    TracingApplication &m_app;
    TForm1 m_form;
    QComboBox *m_box = nullptr;
    QPushButton *m_clear = nullptr;
};

// The binding alone, through its module: from the query to the capture's
// line, after the same pause as the window's lookups.
class BindingLookups {
public:
    double run(const QString &number)
    {
        pause(kPauseMs);
        return m_timed.run(number);
    }

private:
    TimedLookups m_timed;
};

struct Figures {
    double median = 0, p95 = 0;
};

Figures figuresOf(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    const auto rank = [&](double q) {
        const auto index = std::size_t(std::ceil(q * double(samples.size()))) - 1;
        return samples[std::min(index, samples.size() - 1)];
    };
    return {rank(0.5), rank(0.95)};
}

// Both sides on one page, in one order; returns the window's and the binding's samples.
std::pair<std::vector<double>, std::vector<double>> measure(WindowLookups &window, BindingLookups &binding,
                                                            const QString &number, bool alternating, int runs)
{
    std::vector<double> inWindow, alone;
    if (alternating) {
        for (int i = 0; i < runs; ++i) {
            inWindow.push_back(window.run(number));
            alone.push_back(binding.run(number));
        }
    } else {
        for (int i = 0; i < runs; ++i)
            inWindow.push_back(window.run(number));
        for (int i = 0; i < runs; ++i)
            alone.push_back(binding.run(number));
    }
    return {inWindow, alone};
}

// The last core this process may run on, for the busy loop beside it.
int lastAllowedCore()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return 0;
    int last = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &allowed))
            last = cpu;
    }
    return last;
}

// A shell's busy loop on one core, in a session of its own, for as long as it lives.
class BusyLoop {
public:
    explicit BusyLoop(int core)
    {
        // It goes with this process however that ends: a failed lookup
        // exits at once, past every destructor.
        m_loop.setChildProcessModifier([] {
            ::setsid();
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        });
        m_loop.start(QStringLiteral("taskset"), {QStringLiteral("-c"), QString::number(core), QStringLiteral("sh"),
                                                 QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
        if (!m_loop.waitForStarted()) {
            std::fprintf(stderr, "cannot start the busy loop: %s\n", qPrintable(m_loop.errorString()));
            std::exit(EXIT_FAILURE);
        }
    }
    ~BusyLoop()
    {
        m_loop.kill();
        m_loop.waitForFinished();
    }
    BusyLoop(const BusyLoop &) = delete;
    BusyLoop &operator=(const BusyLoop &) = delete;

private:
    QProcess m_loop;
};

void printComparison(int runs)
{
    std::printf("Press of 查询 to the line's pixels (window) against query to line (binding alone), ms,\n"
                "%d lookups each, %d ms apart\n", runs, kPauseMs);
    std::printf("  %-7s %-6s %-12s | %8s %8s | %8s %8s | %8s %8s\n", "machine", "page", "order", "window", "p95",
                "binding", "p95", "+median", "+p95");
}

void printRow(const char *machine, const char *page, const char *order, const Figures &window, const Figures &alone)
{
    std::printf("  %-7s %-6s %-12s | %8.1f %8.1f | %8.1f %8.1f | %8.1f %8.1f  (goal <= 5) %s\n", machine, page, order,
                window.median, window.p95, alone.median, alone.p95, window.median - alone.median,
                window.p95 - alone.p95,
                window.median - alone.median <= 5 && window.p95 - alone.p95 <= 5 ? "met" : "MISSED");
    std::fflush(stdout);
}

// Each hop of lookups through the window, with the DevTools log on.
// Distinct numbers on the floor page, for a list that grows.
QString traceNumber(int i)
{
    return QStringLiteral("1380013%1").arg(8100 + i);
}

void printTrace(WindowLookups &window)
{
    QLoggingCategory::setFilterRules(QStringLiteral("quorvane.devtools.debug=true"));
    struct Hop {
        const char *name;
        Mark Marks::*from;
        Mark Marks::*to;
        std::vector<double> samples;
    };
    std::vector<Hop> hops = {
        {"press -> handler (release reaches 查询)", &Marks::press, &Marks::handler, {}},
        {"handler -> first DevTools command", &Marks::handler, &Marks::command, {}},
        {"first command -> query's status line", &Marks::command, &Marks::loading, {}},
        {"status line -> handler returns", &Marks::loading, &Marks::handlerEnd, {}},
        {"page text's answer -> its capture begins", &Marks::answer, &Marks::capture, {}},
        {"capture begins -> MemoLines::Add", &Marks::capture, &Marks::added, {}},
        {"MemoLines::Add -> outcome's status line", &Marks::added, &Marks::status, {}},
        {"outcome's status line -> its paint begins", &Marks::status, &Marks::statusPaint, {}},
        {"MemoLines::Add -> line's paint begins", &Marks::added, &Marks::paint, {}},
        {"paint begins -> flush returns", &Marks::paint, &Marks::flushed, {}},
        {"page text's answer -> pixels", &Marks::answer, &Marks::flushed, {}},
        {"press -> pixels", &Marks::press, &Marks::flushed, {}},
    };
    int inCapture = 0;
    std::vector<double> paintedShare;
    window.run(traceNumber(kTraceRuns)); // the list emptied once, then grows
    for (int i = 0; i < kTraceRuns; ++i) {
        window.run(traceNumber(i), false);
        const Marks &marks = tracing->marks();
        inCapture += marks.paintInCapture ? 1 : 0;
        paintedShare.push_back(100.0 * marks.paintedRows / std::max(1, marks.viewportRows));
        for (Hop &hop : hops) {
            const Mark &from = marks.*hop.from;
            const Mark &to = marks.*hop.to;
            if (from && to)
                hop.samples.push_back(ms(*from, *to));
        }
    }
    QLoggingCategory::setFilterRules(QStringLiteral("quorvane.devtools.debug=false"));
    std::printf("\nOne lookup through the window, hop by hop on its thread (floor page, %d lookups adding their lines, DevTools log on), ms\n",
                kTraceRuns);
    std::sort(paintedShare.begin(), paintedShare.end());
    std::printf("  (the list growing to %d lines; its paint covered %.0f-%.0f %% of its visible height, median %.0f %%;\n"
                "   the line painted within its capture's own event in %d of %d)\n",
                kTraceRuns + 1, paintedShare.front(), paintedShare.back(), paintedShare[paintedShare.size() / 2],
                inCapture, kTraceRuns);
    std::printf("  %-44s %6s %8s %8s %8s\n", "hop", "seen", "min", "median", "max");
    for (Hop &hop : hops) {
        if (hop.samples.empty()) {
            std::printf("  %-44s %6s\n", hop.name, "-");
            continue;
        }
        std::sort(hop.samples.begin(), hop.samples.end());
        // A negative hop: the later mark came first (the status line before the paint, say).
        std::printf("  %-44s %6zu %8.3f %8.3f %8.3f\n", hop.name, hop.samples.size(), hop.samples.front(),
                    hop.samples[hop.samples.size() / 2], hop.samples.back());
    }
    std::fflush(stdout);
}

bool geocoderMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("quorvane-geocoder");
}

void printMemory(const char *when)
{
    const qint64 self = QCoreApplication::applicationPid();
    std::printf("  %-44s program PSS %6.1f MiB, RSS %6.1f MiB, geocoder module %s\n", when,
                processmemory::mebibytes(processmemory::pssKiB(self)),
                processmemory::mebibytes(processmemory::rssKiB(self)), geocoderMapped() ? "loaded" : "not loaded");
    std::fflush(stdout);
}

// The window alone in this process: its memory after a lookup with a line,
// and the time of its first offline answer.
int firstOffline(TracingApplication &app, TestServer &server)
{
    server.route("/s?wd=" + kNoLine.toUtf8(), TestServer::Reply::html("<!doctype html><p>没有找到相关结果</p>"));
    WindowLookups window(app);
    std::printf("\nThe window alone, in a process of its own\n");
    window.run(benchpages::kFloor);
    pause(2000); // what loads after the first paint has loaded
    printMemory("after 1 lookup with a line:");
    const auto [first, firstFromEnd] = window.runWithoutLine(kNoLine);
    pause(2000);
    printMemory("after the first lookup without a line:");
    const auto [second, secondFromEnd] = window.runWithoutLine(kNoLine);
    std::printf("  %-44s first %6.1f ms, the next %6.1f ms\n", "press to the offline answer's pixels:", first, second);
    std::printf("  %-44s first %6.1f ms, the next %6.1f ms  (goal first <= 100) %s\n",
                "the lookup's end to the offline answer's pixels:", firstFromEnd, secondFromEnd,
                firstFromEnd <= 100 ? "met" : "MISSED");
    return EXIT_SUCCESS;
}

} // namespace

int main(int argc, char **argv)
{
    EngineSetup::prepare();
    const quint16 port = TestServer::freeLoopbackPort();
    // The program's own search host, answered by the local server, for the
    // window and the binding alone alike.
    EngineArguments appArgs(argc, argv, port);
    TracingApplication app(appArgs.argc(), appArgs.argv());
    tracing = &app;
    previousHandler = qInstallMessageHandler(logHandler);
    const QStringList args = QCoreApplication::arguments();
    const bool offlineOnly = args.contains(QStringLiteral("--first-offline"));
    const qsizetype runsAt = args.indexOf(QStringLiteral("--runs"));
    const int runs = runsAt >= 0 ? std::max(2, args.value(runsAt + 1).toInt()) : kDefaultRuns;
    if (!qEnvironmentVariableIsEmpty("QUORVANE_BROWSER"))
        qputenv("QUORVANE_TEST_BROWSER", qgetenv("QUORVANE_BROWSER"));

    TestServer server(TestServer::Transport::Tls);
    if (!server.listen(port)) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%u\n", port);
        return EXIT_FAILURE;
    }
    benchpages::routeFixtures(server);
    if (offlineOnly)
        return firstOffline(app, server);

    std::printf("browser: %s\n", qPrintable(BrowserRig::binding()));
    WindowLookups window(app);
    BindingLookups binding;
    // Not counted: each browser's start, the first TLS handshakes.
    for (const QString &number : {benchpages::kFloor, benchpages::kHeavy}) {
        window.run(number);
        binding.run(number);
    }
    printComparison(runs);
    const int busyCore = lastAllowedCore();
    for (const bool busy : {false, true}) {
        std::optional<BusyLoop> loop;
        if (busy)
            loop.emplace(busyCore);
        const char *machine = busy ? "busy" : "quiet";
        for (const bool alternating : {true, false}) {
            for (const auto &[number, page] : {std::pair{benchpages::kFloor, "floor"}, std::pair{benchpages::kHeavy, "heavy"}}) {
                const auto [inWindow, alone] = measure(window, binding, number, alternating, runs);
                printRow(machine, page, alternating ? "alternating" : "back to back", figuresOf(inWindow),
                         figuresOf(alone));
            }
        }
    }
    std::printf("  (busy: `while :; do :; done` on core %d, in a session of its own)\n", busyCore);

    if (BrowserRig::binding() == QLatin1String("chromium")) {
        for (int i = 0; i <= kTraceRuns; ++i)
            server.route("/s?wd=" + traceNumber(i).toUtf8(), TestServer::Reply::html(benchpages::resultsPage(traceNumber(i), false)));
        printTrace(window);
    }

    // The first offline answer in a window nothing else has loaded anything for.
    std::fflush(stdout);
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--first-offline")});
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        std::fprintf(stderr, "the window's own process failed\n");
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
