// How fast a lookup gives its line, and what it costs in memory, on the
// real engine against the local test server. Prints figures; sets no goals.
//
// The results page references 40 pictures, fonts and media files that the
// server answers only after 500 ms each. It is compared with the same page
// without them (the floor: one page fetch and parse) and with the same
// engine without the request blocker and with pictures and media loading
// (what a plain embedded browser does).

#include "EngineSetup.h"
#include "HiddenBrowser.h"
#include "PlainProfile.h"
#include "ProcessMemory.h"
#include "QueryRules.h"
#include "ResultCapture.h"
#include "ResultLines.h"
#include "TestServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWebEngineProfile>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>


namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kResourceDelay{500};
constexpr int kLookupTimeout = 60000;
constexpr int kLatencyRuns = 20;

const QString kNumber = QStringLiteral("13800138000");
const QString kBare = QStringLiteral("13800138001");

QByteArray resultsPage(const QString &number, bool withResources)
{
    QByteArray head = "<meta charset=utf-8><title>" + number.toUtf8() + "_百度搜索</title>"
                      "<link rel=stylesheet href=/static/results.css>"
                      "<script src=/static/results.js></script>";
    QByteArray body = "<div id=head><form><input name=wd value=" + number.toUtf8() + "></form></div>";
    if (withResources) {
        head += "<link rel=icon href=/favicon.ico><style>";
        for (int i = 0; i < 4; ++i) {
            const QByteArray n = QByteArray::number(i);
            head += "@font-face { font-family: F" + n + "; src: url(/static/font" + n + ".woff2) } .f" + n
                + " { font-family: F" + n + " } ";
        }
        head += "</style>";
        for (int i = 0; i < 4; ++i)
            body += "<span class=f" + QByteArray::number(i) + ">字</span>";
        for (int i = 0; i < 32; ++i)
            body += "<img src=/img/" + QByteArray::number(i) + ".png width=16 height=16>";
        body += "<video src=/media/0.mp4 preload=auto></video><video src=/media/1.mp4 preload=auto></video>"
                "<audio src=/media/2.mp3 preload=auto></audio><audio src=/media/3.mp3 preload=auto></audio>";
    }
    body += "<div class=result><h3>" + number.toUtf8() + " 手机归属地</h3><table><tr><td>手机号码 "
        + number.toUtf8() + "</td></tr><tr><td>甲地 移动 全球通</td></tr></table>"
        "<a href=#>查看更多</a></div>";
    for (int i = 0; i < 10; ++i)
        body += "<div class=result><h3><a href=#>相关结果 " + QByteArray::number(i)
            + "</a></h3><p>一段摘要文字，说明这个结果的内容。</p></div>";
    return "<!DOCTYPE html><html><head>" + head + "</head><body>" + body + "</body></html>";
}

void routeFixtures(TestServer &server)
{
    server.route("/s?wd=" + kNumber.toUtf8(), TestServer::Reply::html(resultsPage(kNumber, true)));
    server.route("/s?wd=" + kBare.toUtf8(), TestServer::Reply::html(resultsPage(kBare, false)));
    server.route("/static/results.css",
                 TestServer::Reply::content("text/css", "body { margin: 0 } .result { margin: 8px }"));
    server.route("/static/results.js",
                 TestServer::Reply::content("text/javascript", "document.documentElement.className = 'js';"));
    const QByteArray slow(2048, 'x');
    for (int i = 0; i < 32; ++i)
        server.route("/img/" + QByteArray::number(i) + ".png",
                     TestServer::Reply::content("image/png", slow).delayed(kResourceDelay));
    for (int i = 0; i < 4; ++i) {
        server.route("/static/font" + QByteArray::number(i) + ".woff2",
                     TestServer::Reply::content("font/woff2", slow).delayed(kResourceDelay));
        server.route("/media/" + QByteArray::number(i) + (i < 2 ? ".mp4" : ".mp3"),
                     TestServer::Reply::content(i < 2 ? "video/mp4" : "audio/mpeg", slow).delayed(kResourceDelay));
    }
    server.route("/favicon.ico", TestServer::Reply::content("image/x-icon", slow).delayed(kResourceDelay));
}

// One browser with the capture on it, as the window wires them.
class Lookups {
public:
    explicit Lookups(QWidget *window)
        : m_browser(new HiddenBrowser(window))
        , m_capture(*m_browser, m_results, ResultLines::sameLine)
    {
        m_browser->show();
        m_browser->SetStatusTextHandler([this](std::u16string_view text) {
            if (m_capture.StatusTextChange(text) == lookup::CaptureOutcome::Appended)
                m_appended = Clock::now();
            else if (m_appended)
                m_loop.quit(); // the blank page after the line
        });
    }

    ~Lookups() { delete m_browser; }
    Lookups(const Lookups &) = delete;
    Lookups &operator=(const Lookups &) = delete;

    HiddenBrowser *browser() const { return m_browser; }

    // Milliseconds from the query to the line; the reset that follows is not counted.
    double run(const QString &number)
    {
        m_capture.Clear();
        m_appended.reset();
        const Clock::time_point start = Clock::now();
        lookup::SubmitQuery(number.toStdU16String(), *m_browser);
        QTimer::singleShot(kLookupTimeout, &m_loop, [this] { m_loop.exit(1); });
        if (m_loop.exec() != 0 || !m_appended) {
            std::fprintf(stderr, "lookup of %s gave no line in time\n", qPrintable(number));
            std::exit(EXIT_FAILURE);
        }
        return std::chrono::duration<double, std::milli>(*m_appended - start).count();
    }

    // Waits until the warm-up page is loaded and the renderer runs.
    void waitUntilWarm()
    {
        QElapsedTimer waited;
        waited.start();
        while ((m_browser->page()->renderProcessPid() <= 0 || m_browser->page()->isLoading())
               && waited.elapsed() < kLookupTimeout) {
            QEventLoop idle;
            QTimer::singleShot(10, &idle, &QEventLoop::quit);
            idle.exec();
        }
    }

private:
    HiddenBrowser *m_browser;
    ResultLines m_results;
    lookup::ResultCapture m_capture;
    std::optional<Clock::time_point> m_appended;
    QEventLoop m_loop;
};

struct Figures {
    double min, median, max;
};

Figures figures(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return {samples.front(), samples[samples.size() / 2], samples.back()};
}

Figures measure(Lookups &lookups, const QString &number, int runs)
{
    std::vector<double> samples;
    samples.reserve(static_cast<std::size_t>(runs));
    for (int i = 0; i < runs; ++i)
        samples.push_back(lookups.run(number));
    return figures(samples);
}

void printRow(const char *name, int runs, const Figures &f)
{
    std::printf("  %-46s %5d %9.1f %9.1f %9.1f\n", name, runs, f.min, f.median, f.max);
}

void printMemory(const char *when)
{
    using namespace processmemory;
    const qint64 self = QCoreApplication::applicationPid();
    long engineRss = 0;
    long totalPss = pssKiB(self);
    const std::vector<qint64> helpers = engineProcesses();
    for (const qint64 pid : helpers) {
        engineRss += rssKiB(pid);
        totalPss += pssKiB(pid);
    }
    std::printf("  %-20s program RSS %7.1f MiB   engine RSS %7.1f MiB (%zu processes)   total PSS %7.1f MiB\n",
                when, mebibytes(rssKiB(self)), mebibytes(engineRss), helpers.size(), mebibytes(totalPss));
}

void settle(int ms)
{
    QEventLoop idle;
    QTimer::singleShot(ms, &idle, &QEventLoop::quit);
    idle.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    const Clock::time_point processStart = Clock::now();
    EngineSetup::prepare();
    QApplication app(argc, argv);

    TestServer server(TestServer::Transport::Tls);
    if (!server.listen()) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1\n");
        return EXIT_FAILURE;
    }
    routeFixtures(server);
    server.answerSearchHost();

    QWidget window;
    window.resize(400, 300);
    window.show();

    std::printf("Start-up, milliseconds to the line (page without the slow references)\n");
    {
        Lookups first(&window);
        const double toQuery = std::chrono::duration<double, std::milli>(Clock::now() - processStart).count();
        const double firstLine = toQuery + first.run(kBare);
        std::printf("  %-58s %9.1f\n", "process start -> first line, query issued at once", firstLine);
        Lookups fresh(&window);
        std::printf("  %-58s %9.1f\n", "new browser, query issued at once", fresh.run(kBare));
        Lookups warm(&window);
        warm.waitUntilWarm();
        std::printf("  %-58s %9.1f\n", "new browser, query after the idle renderer start", warm.run(kBare));
    }

    std::printf("\nLookup latency, query to line, ms; 40 pictures, fonts and media delayed %lld ms each\n",
                static_cast<long long>(kResourceDelay.count()));
    std::printf("  %-46s %5s %9s %9s %9s\n", "variant", "runs", "min", "median", "max");
    Figures shipped{}, floor{}, plain{};
    {
        // Taken in turns, so a slow moment of the machine hits both alike.
        Lookups withReferences(&window);
        Lookups without(&window);
        withReferences.waitUntilWarm();
        without.waitUntilWarm();
        withReferences.run(kNumber); // not counted: first TLS handshake and code paths
        without.run(kBare);
        std::vector<double> shippedSamples, floorSamples;
        for (int i = 0; i < kLatencyRuns; ++i) {
            shippedSamples.push_back(withReferences.run(kNumber));
            floorSamples.push_back(without.run(kBare));
        }
        shipped = figures(shippedSamples);
        floor = figures(floorSamples);
        printRow("as shipped", kLatencyRuns, shipped);
        printRow("(a) floor: same page without the references", kLatencyRuns, floor);
    }
    {
        Lookups lookups(&window);
        QWebEngineProfile *profile = lookups.browser()->page()->profile();
        profile->setUrlRequestInterceptor(nullptr);
        LoadEverything(profile);
        lookups.waitUntilWarm();
        lookups.run(kNumber);
        plain = measure(lookups, kNumber, 5);
        printRow("(b) same engine, no blocker, pictures, media on", 5, plain);
    }
    std::printf("  median ratios: shipped/(a) %.2f   shipped/(b) %.3f\n", shipped.median / floor.median,
                shipped.median / plain.median);

    std::printf("\nMemory of the program and its engine processes, one browser\n");
    settle(1000); // let the engine end the renderers of the browsers above
    {
        Lookups lookups(&window);
        lookups.waitUntilWarm();
        lookups.run(kNumber);
        settle(2000);
        printMemory("after 1 lookup:");
        for (int i = 1; i < 50; ++i)
            lookups.run(kNumber);
        settle(2000);
        printMemory("after 50 lookups:");
        for (int i = 50; i < 200; ++i)
            lookups.run(kNumber);
        settle(2000);
        printMemory("after 200 lookups:");
        for (int i = 200; i < 400; ++i)
            lookups.run(kNumber);
        settle(2000);
        printMemory("after 400 lookups:"); // growth that goes on would show here
    }
    return 0;
}
