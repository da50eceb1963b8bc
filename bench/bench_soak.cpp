// Many lookups in one run of the real window against the local server:
// prints the resident memory of the program and of its engine processes
// after the first few and after all of them, and the lookups per second.
// Exits non-zero unless the list ends up holding exactly the distinct results.

#include "EngineArguments.h"
#include "EngineSetup.h"
#include "FixturePages.h"
#include "ProcessMemory.h"
#include "TestServer.h"
#include "Unit1.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kLookups = 500;
constexpr int kDistinct = 100;
constexpr int kEarlyReport = 50;
constexpr int kTimeout = 30000;

// Runs the event loop until the condition holds or the time is up.
bool WaitUntil(const std::function<bool()> &condition, int timeoutMs = kTimeout)
{
    if (condition())
        return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    poll.start(2);
    loop.exec();
    return condition();
}

QString Number(int i)
{
    return QStringLiteral("1390000%1").arg(i % kDistinct, 4, 10, QLatin1Char('0'));
}

void ReportMemory(int lookups)
{
    using namespace processmemory;
    long engine = 0;
    QStringList parts;
    for (const qint64 pid : engineProcesses()) {
        const long rss = rssKiB(pid);
        engine += rss;
        parts.append(QStringLiteral("pid %1: %2").arg(pid).arg(mebibytes(rss), 0, 'f', 1));
    }
    std::printf("after %3d lookups: program %.1f MiB, engine processes %.1f MiB (%s MiB)\n", lookups,
                mebibytes(rssKiB(QCoreApplication::applicationPid())), mebibytes(engine),
                qPrintable(parts.join(QStringLiteral(", "))));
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

    // No box may wait for a click nobody makes: close it and count it.
    QStringList boxes;
    QTimer modalWatch;
    QObject::connect(&modalWatch, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            boxes.append(box->text());
            box->done(0);
        }
    });
    modalWatch.start(50);

    TForm1 form;
    form.show();
    QWebEngineView *view = nullptr;
    if (!WaitUntil([&] { return (view = form.findChild<QWebEngineView *>()) != nullptr; })) {
        std::fprintf(stderr, "the browser module did not load\n");
        return 2;
    }
    auto *box = form.findChild<QComboBox *>(QStringLiteral("ComboBox_Url"));
    auto *button = form.findChild<QPushButton *>(QStringLiteral("Button3"));
    auto *memo = form.findChild<QPlainTextEdit *>(QStringLiteral("Memo1"));
    const auto lines = [memo] {
        const QString text = memo->toPlainText();
        return text.isEmpty() ? QStringList() : text.split(u'\n');
    };

    QUrl ended; // the address of the last load that ended
    QObject::connect(view->page(), &QWebEnginePage::loadingChanged, [&](const QWebEngineLoadingInfo &info) {
        if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus)
            ended = info.url();
    });

    QElapsedTimer clock;
    clock.start();
    double early = 0;
    for (int i = 0; i < kLookups; ++i) {
        const QString number = Number(i);
        const QUrl address(QStringLiteral("https://www.baidu.com/s?wd=") + number);
        const qsizetype before = lines().size();
        ended.clear();
        box->lineEdit()->setText(number);
        button->click();
        bool settled = false;
        if (i < kDistinct) {
            // The next query goes in as soon as the line appears, often while
            // the program's own blank page is still loading.
            settled = WaitUntil([&] { return lines().size() == before + 1; });
        } else {
            // A repeat leaves the list and the browser as they are: wait for
            // the load's end, then for a read queued behind the program's own.
            bool read = false;
            settled = WaitUntil([&] { return ended == address; });
            if (settled) {
                view->page()->runJavaScript(QStringLiteral("0"), QWebEngineScript::ApplicationWorld,
                                            [&](const QVariant &) { read = true; });
                settled = WaitUntil([&] { return read; });
                QCoreApplication::processEvents();
            }
        }
        if (!settled) {
            std::fprintf(stderr, "lookup %d (%s) did not settle: list [%s], browser at %s, %lld requests\n", i + 1,
                         qPrintable(number), qPrintable(lines().join(u'|')), qPrintable(view->url().toString()),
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
    std::printf("lookups per second: %.1f (first %d: %.1f, the other %d: %.1f)\n",
                kLookups * 1000.0 / (early + rest), kEarlyReport, kEarlyReport * 1000.0 / early,
                kLookups - kEarlyReport, (kLookups - kEarlyReport) * 1000.0 / rest);
    std::printf("requests served: %lld\n", static_cast<long long>(server.requestsFor("/s").size()));

    QEventLoop settle;
    QTimer::singleShot(500, &settle, &QEventLoop::quit);
    settle.exec();
    const QStringList listed = lines();
    const bool ok = listed == expected && boxes.isEmpty()
        && server.requestsFor("/s").size() == kLookups;
    std::printf("list: %lld lines, %s; message boxes: %lld\n", static_cast<long long>(listed.size()),
                listed == expected ? "exactly the distinct results" : "NOT the distinct results",
                static_cast<long long>(boxes.size()));
    return ok ? 0 : 1;
}
