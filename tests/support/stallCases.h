#pragma once

#include "FixturePages.h"
#include "ResultsBox.h"
#include "TestServer.h"
#include "windowDriver.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QList>
#include <QPlainTextEdit>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

// The inputs and pages that once froze the window or wedged its browser,
// for the test that holds the window to answering throughout and for the
// benchmark that prints how long it waited.
namespace stall {

constexpr int kProbeMs = 10;
// Past the program's time limit of 20 s, and the next lookup's end.
constexpr int kCaseTimeoutMs = 60000;

// The longest the event loop kept a probe posted every kProbeMs waiting
// since the last reset.
class Probe : public QObject {
public:
    Probe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] { m_longest = std::max(m_longest, m_since.restart()); });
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

// The test server on a thread of its own: sending a 50 MB page over TLS is
// its work, not the window's.
class ServerThread {
public:
    ServerThread()
        : m_server(new TestServer(TestServer::Transport::Tls))
    {
        m_thread.start();
        m_server->moveToThread(&m_thread);
    }
    ~ServerThread()
    {
        inServer([this] { delete m_server; });
        m_thread.quit();
        m_thread.wait();
    }

    bool listen(quint16 port)
    {
        bool listening = false;
        inServer([&] { listening = m_server->listen(port); });
        return listening;
    }
    void route(const QByteArray &target, const TestServer::Reply &reply)
    {
        inServer([&] { m_server->route(target, reply); });
    }
    // Anything not routed: a page without a location. The pages of the
    // cases before are forgotten, or the server's copies of them would
    // count as the program's memory.
    void routeOnlyDefault()
    {
        inServer([this] {
            m_server->clearRoutes();
            m_server->route("/s", TestServer::Reply::html(fixture::page("<p>没有找到相关结果</p>")));
        });
    }

private:
    void inServer(const std::function<void()> &call)
    {
        QMetaObject::invokeMethod(m_server, call, Qt::BlockingQueuedConnection);
    }

    QThread m_thread;
    TestServer *m_server;
};

// Queries the text as typed or pasted, and waits for the lookup's end.
inline bool lookUp(const WindowDriver &window, const QString &text, WindowDriver::Entry entry)
{
    window.query(text, entry);
    return WindowDriver::waitUntil([&window] { return !window.status().startsWith(QStringLiteral("正在查询")); },
                                   kCaseTimeoutMs);
}

inline QString repeated(const QString &unit, qsizetype length)
{
    return unit.repeated(length / unit.size() + 1).left(length);
}

inline QByteArray pageOfSize(qsizetype bytes, const QString &number)
{
    const QByteArray line = QByteArray(1023, 'x') + '\n';
    return fixture::page("<pre>" + line.repeated(bytes / 1024) + "</pre>" + fixture::blockParagraph(number));
}

struct Case {
    QString name;
    // Routes the pages it needs and sets the window up; not timed, since
    // building a 50 MB page is the test's own work.
    std::function<void(const WindowDriver &, ServerThread &)> prepare;
    // Does it through the window, and says whether it ended.
    std::function<bool(const WindowDriver &)> run;
};

inline QList<Case> cases()
{
    using Entry = WindowDriver::Entry;
    const auto nothing = [](const WindowDriver &, ServerThread &) {};
    const auto routed = [](const QString &number, const std::function<QByteArray()> &page) {
        return [number, page](const WindowDriver &, ServerThread &server) {
            server.route(fixture::target(number), TestServer::Reply::html(page()));
        };
    };
    const auto lookUpOf = [](const QString &number) {
        return [number](const WindowDriver &window) { return lookUp(window, number, Entry::Typed); };
    };
    const auto paste = [](const QString &unit) {
        return [unit](const WindowDriver &window) {
            return lookUp(window, repeated(unit, window.numberBox()->maxLength()), Entry::Pasted);
        };
    };

    QList<Case> all;
    all.append({QStringLiteral("paste of 32,767 digits"), nothing, paste(QStringLiteral("8"))});
    all.append({QStringLiteral("paste of 32,767 mixed characters"), nothing,
                paste(QStringLiteral("+86 138-0013 abc.8000；"))});
    all.append({QStringLiteral("paste of 32,767 CJK characters"), nothing, paste(QStringLiteral("手机号码"))});

    for (const int megabytes : {1, 20, 50}) {
        const QString number = QStringLiteral("1370137%1").arg(megabytes, 4, 10, QLatin1Char('0'));
        all.append({QStringLiteral("%1 MB page").arg(megabytes), routed(number, [megabytes, number] {
            return pageOfSize(qsizetype(megabytes) * 1024 * 1024, number);
        }), lookUpOf(number)});
    }

    const QString longNumber = QStringLiteral("13601360001");
    all.append({QStringLiteral("2,000,000-character location"), routed(longNumber, [] {
        return fixture::page("<p>手机归属地 手机号码 " + QByteArray(2000000, 'y') + " 查询</p>");
    }), lookUpOf(longNumber)});
    // The results box at its limits: one line with nowhere to break, the
    // most a paste can give it to lay out at once, and the most it holds.
    const QString full(ResultsBox::kLongestLine, u'y');
    const QString resultLine = QStringLiteral("手机号码 13800138000 广东 广州 移动\n");
    const QString fullOfLines = resultLine.repeated(ResultsBox::kLongestText / resultLine.size());
    const auto holding = [](const QString &text, const QString &clipboard) {
        return [text, clipboard](const WindowDriver &window, ServerThread &) {
            QGuiApplication::clipboard()->setText(clipboard);
            window.list()->setPlainText(text);
            window.list()->moveCursor(QTextCursor::End);
        };
    };
    const auto thenEmpty = [](const WindowDriver &window, bool done) {
        window.list()->clear();
        return done;
    };
    all.append({QStringLiteral("paste of 2,000,000 characters into the list"),
                holding(QString(), QString(2000000, u'y')), [thenEmpty](const WindowDriver &window) {
        window.list()->paste();
        return thenEmpty(window, window.list()->document()->isEmpty());
    }});
    all.append({QStringLiteral("paste of a full list's one line"), holding(QString(), full),
                [thenEmpty, full](const WindowDriver &window) {
        window.list()->paste();
        return thenEmpty(window, window.list()->toPlainText() == full);
    }});
    all.append({QStringLiteral("paste of a full list of results"), holding(QString(), fullOfLines),
                [thenEmpty, fullOfLines](const WindowDriver &window) {
        window.list()->paste();
        return thenEmpty(window, window.list()->toPlainText() == fullOfLines);
    }});
    all.append({QStringLiteral("a key typed into a full list's one line"), holding(full.chopped(1), QString()),
                [thenEmpty, full](const WindowDriver &window) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Y, Qt::NoModifier, QStringLiteral("y"));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Y, Qt::NoModifier, QStringLiteral("y"));
        QCoreApplication::sendEvent(window.list(), &press);
        QCoreApplication::sendEvent(window.list(), &release);
        return thenEmpty(window, window.list()->toPlainText() == full);
    }});
    all.append({QStringLiteral("copy of a full list's one line"), holding(full, QString()),
                [thenEmpty, full](const WindowDriver &window) {
        QPlainTextEdit *memo = window.list();
        memo->selectAll();
        memo->copy();
        // As another program pasting it would ask for it.
        return thenEmpty(window, QGuiApplication::clipboard()->text() == full);
    }});

    const std::pair<const char *, QByteArray> scripts[] = {
        {"script loops once loaded", "<script>onload = () => setTimeout(() => { for (;;) {} }, 0)</script>"},
        {"script loops as it is parsed", "<script>for (;;) {}</script>"},
        // The line is read first, whatever the machine's speed: the loop
        // starts only as the browser leaves the page for the blank one.
        {"script loops as the page is left", "<script>onbeforeunload = () => { for (;;) {} }</script>"},
        {"script loops as the page is hidden", "<script>onpagehide = () => { for (;;) {} }</script>"},
        {"100,000 alert dialogs", "<script>for (let i = 0; i < 100000; ++i) alert(i)</script>"},
        {"100,000 confirm dialogs", "<script>for (let i = 0; i < 100000; ++i) confirm(i)</script>"},
        {"100,000 prompt dialogs", "<script>for (let i = 0; i < 100000; ++i) prompt(i)</script>"},
    };
    int script = 0;
    for (const auto &[name, body] : scripts) {
        const QString number = QStringLiteral("1350135%1").arg(++script, 4, 10, QLatin1Char('0'));
        all.append({QString::fromLatin1(name), routed(number, [number, body = body] {
            return fixture::page(fixture::blockParagraph(number) + body);
        }), lookUpOf(number)});
    }
    return all;
}

// After each case a normal lookup, which must give its line.
inline bool nextLookupGivesItsLine(const WindowDriver &window, ServerThread &server, int index)
{
    const QString number = QStringLiteral("1390139%1").arg(index, 4, 10, QLatin1Char('0'));
    server.route(fixture::target(number), TestServer::Reply::html(fixture::blockPage(number)));
    return lookUp(window, number, WindowDriver::Entry::Typed)
        && window.status() == QStringLiteral("已添加：") + fixture::blockLine(number);
}

} // namespace stall
