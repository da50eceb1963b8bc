// The connection over a real pair of pipes, the test at the browser's end:
// replies by id, events by session, and how it ends.

#include "DevToolsConnection.h"
#include "JoinedThreads.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <memory>
#include <thread>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Long enough for anything already queued to come through.
constexpr int kSettleMs = 100;

// The answer limit of the rows that test it: nothing there waits for the
// browser's start, and the verdicts rest on the order of events, not on it.
constexpr std::chrono::milliseconds kAnswerLimit{200};

// What waits in a pipe, unread; either end will tell.
int bytesInPipe(int fd)
{
    int unread = 0;
    return ::ioctl(fd, FIONREAD, &unread) == 0 ? unread : -1;
}

struct Call {
    QString name;
    QJsonObject result;
    DevToolsError error;
};

} // namespace

class tst_DevToolsConnection : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void repliesAndEvents();
    void lost_data();
    void lost();
    void closedOnHearingOfIt();
    void replyClosesIt();
    void detachedSession();
    void closeBrowser();
    void largeMessageKeepsItsPlace_data();
    void largeMessageKeepsItsPlace();
    void answerLimit_data();
    void answerLimit();
    void garbled_data();
    void garbled();

private:
    // What the connection wrote, each message without its end.
    QList<QJsonObject> written();
    void answer(const QJsonObject &message);
    void answerRaw(const QByteArray &bytes);
    DevToolsConnection::Reply recorder(const QString &name);

    int m_commands = -1; // read here: what the connection wrote
    int m_answers = -1;  // written here: what the connection reads
    QPointer<DevToolsConnection> m_connection;
    QList<Call> m_calls;
    QByteArray m_unread;
};

void tst_DevToolsConnection::init()
{
    // A write to the connection's closed end fails instead of ending the test.
    ::signal(SIGPIPE, SIG_IGN);
    int commands[2];
    int answers[2];
    QCOMPARE(::pipe2(commands, O_CLOEXEC | O_NONBLOCK), 0);
    QCOMPARE(::pipe2(answers, O_CLOEXEC), 0);
    m_commands = commands[0];
    m_answers = answers[1];
    m_connection = new DevToolsConnection(answers[0], commands[1]);
    m_calls.clear();
    m_unread.clear();
}

void tst_DevToolsConnection::cleanup()
{
    delete m_connection;
    if (m_commands >= 0)
        ::close(m_commands);
    if (m_answers >= 0)
        ::close(m_answers);
    m_commands = m_answers = -1;
}

QList<QJsonObject> tst_DevToolsConnection::written()
{
    char buffer[4096];
    for (ssize_t got; (got = ::read(m_commands, buffer, sizeof buffer)) > 0;)
        m_unread.append(buffer, got);
    QList<QJsonObject> messages;
    for (qsizetype end; (end = m_unread.indexOf('\0')) >= 0;) {
        messages.append(QJsonDocument::fromJson(m_unread.left(end)).object());
        m_unread.remove(0, end + 1);
    }
    return messages;
}

void tst_DevToolsConnection::answerRaw(const QByteArray &bytes)
{
    QCOMPARE(::write(m_answers, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
}

void tst_DevToolsConnection::answer(const QJsonObject &message)
{
    answerRaw(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\0');
}

DevToolsConnection::Reply tst_DevToolsConnection::recorder(const QString &name)
{
    return [this, name](const QJsonObject &result, const DevToolsError &error) {
        m_calls.append({name, result, error});
    };
}

void tst_DevToolsConnection::repliesAndEvents()
{
    QSignalSpy browserEvents(m_connection, &DevToolsConnection::eventReceived);
    DevToolsSession *page = m_connection->session("S1");
    QSignalSpy pageEvents(page, &DevToolsSession::eventReceived);
    m_connection->send("Target.getTargets", {}, recorder("browser"));
    page->send("Page.navigate", {{"url", "about:blank"}}, recorder("page"));
    const QList<QJsonObject> sent = written();
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent[0].value("method").toString(), "Target.getTargets");
    QVERIFY(!sent[0].contains("sessionId"));
    QCOMPARE(sent[1].value("sessionId").toString(), "S1");
    QCOMPARE(sent[1].value("params").toObject().value("url").toString(), "about:blank");

    // Answered the other way round, with events between and one for nobody.
    answer({{"id", sent[1].value("id")}, {"result", QJsonObject{{"loaderId", "L1"}}}, {"sessionId", "S1"}});
    answer({{"method", "Page.lifecycleEvent"}, {"params", QJsonObject{{"name", "load"}}}, {"sessionId", "S1"}});
    answer({{"method", "Page.lifecycleEvent"}, {"params", QJsonObject{{"name", "load"}}}, {"sessionId", "S9"}});
    answer({{"method", "Target.targetCreated"}, {"params", QJsonObject{}}});
    answer({{"id", sent[0].value("id")}, {"error", QJsonObject{{"code", -32601}, {"message", "no"}}}});
    QTRY_COMPARE(m_calls.size(), 2);
    QCOMPARE(m_calls[0].name, "page");
    QCOMPARE(m_calls[0].result.value("loaderId").toString(), "L1");
    QCOMPARE(m_calls[1].name, "browser");
    QCOMPARE(m_calls[1].error.code, -32601);
    QCOMPARE(m_calls[1].error.message, "no");
    QVERIFY(m_calls[1].error.kind == DevToolsError::Kind::Answered);
    QCOMPARE(pageEvents.size(), 1);
    QCOMPARE(browserEvents.size(), 1);
    QCOMPARE(browserEvents[0][0].toString(), "Target.targetCreated");

    // An id answered twice is answered once.
    answer({{"id", sent[1].value("id")}, {"result", QJsonObject{}}, {"sessionId", "S1"}});
    answer({{"method", "Page.frameNavigated"}, {"params", QJsonObject{}}, {"sessionId", "S1"}});
    QTRY_COMPARE(pageEvents.size(), 2);
    QCOMPARE(m_calls.size(), 2);
}

void tst_DevToolsConnection::lost_data()
{
    QTest::addColumn<bool>("pipeBreaks"); // or the owner says the browser went
    QTest::newRow("the browser closed its end") << true;
    QTest::newRow("the owner saw the process go") << false;
}

// Lost: disconnected once, then every pending reply failed once; nothing
// after, whatever the pipe still brings.
void tst_DevToolsConnection::lost()
{
    QFETCH(bool, pipeBreaks);
    QSignalSpy disconnected(m_connection, &DevToolsConnection::disconnected);
    QSignalSpy events(m_connection, &DevToolsConnection::eventReceived);
    int failedBeforeDisconnected = -1;
    connect(m_connection, &DevToolsConnection::disconnected, this,
            [&] { failedBeforeDisconnected = int(m_calls.size()); });
    DevToolsSession *page = m_connection->session("S1");
    m_connection->send("Browser.getVersion", {}, recorder("one"));
    m_connection->send("Target.getTargets", {}, recorder("two"));
    page->send("Runtime.evaluate", {}, recorder("page"));
    QCOMPARE(written().size(), 3);

    if (pipeBreaks) {
        ::close(m_answers);
        m_answers = -1;
    } else {
        answer({{"method", "Target.targetCreated"}, {"params", QJsonObject{}}});
        QTRY_COMPARE(events.size(), 1);
        // Already on its way when the process went.
        answer({{"id", 1}, {"result", QJsonObject{}}});
        m_connection->lose();
    }
    QTRY_COMPARE(disconnected.size(), 1);
    QCOMPARE(failedBeforeDisconnected, 0);
    QCOMPARE(m_calls.size(), 3);
    QStringList names;
    for (const Call &call : std::as_const(m_calls)) {
        names << call.name;
        QVERIFY(call.error.kind == DevToolsError::Kind::ConnectionClosed);
    }
    names.sort();
    QCOMPARE(names, (QStringList{"one", "page", "two"}));
    QVERIFY(!m_connection->isOpen());

    m_connection->lose();
    m_connection->send("Browser.getVersion", {}, recorder("after"));
    QCOMPARE(written().size(), 0);
    QTest::qWait(50);
    QCOMPARE(disconnected.size(), 1);
    QCOMPARE(m_calls.size(), 3);
    QCOMPARE(events.size(), pipeBreaks ? 0 : 1);
}

// An owner that closes on hearing of the loss hears nothing more.
void tst_DevToolsConnection::closedOnHearingOfIt()
{
    connect(m_connection, &DevToolsConnection::disconnected, this, [this] { m_connection->closeBrowser(); });
    m_connection->send("Browser.getVersion", {}, recorder("one"));
    m_connection->session("S1")->send("Runtime.evaluate", {}, recorder("page"));
    m_connection->lose();
    QVERIFY(m_calls.isEmpty());
    QTRY_VERIFY(m_connection.isNull()); // gone later
}

// Several answers in one read: the one whose reply ends the connection is
// the last delivered.
void tst_DevToolsConnection::replyClosesIt()
{
    m_connection->send("Target.createTarget", {}, [this](const QJsonObject &, const DevToolsError &) {
        m_calls.append({"first", {}, {}});
        m_connection->closeBrowser();
    });
    m_connection->send("Target.getTargets", {}, recorder("second"));
    QCOMPARE(written().size(), 2);
    QSignalSpy events(m_connection, &DevToolsConnection::eventReceived);
    const QByteArray both = QJsonDocument(QJsonObject{{"id", 1}, {"result", QJsonObject{}}}).toJson() + '\0'
        + QJsonDocument(QJsonObject{{"method", "Target.targetCreated"}}).toJson() + '\0'
        + QJsonDocument(QJsonObject{{"id", 2}, {"result", QJsonObject{}}}).toJson() + '\0';
    answerRaw(both);
    QTRY_COMPARE(m_calls.size(), 1);
    QTRY_VERIFY(m_connection.isNull());
    QCOMPARE(m_calls.size(), 1);
    QCOMPARE(events.size(), 0);
    const QList<QJsonObject> last = written();
    QCOMPARE(last.size(), 1);
    QCOMPARE(last[0].value("method").toString(), "Browser.close");
}

// A detached session hears neither its answers nor its events; the rest go on.
void tst_DevToolsConnection::detachedSession()
{
    DevToolsSession *old = m_connection->session("S1");
    QSignalSpy oldEvents(old, &DevToolsSession::eventReceived);
    old->send("Runtime.evaluate", {}, recorder("old"));
    DevToolsSession *fresh = m_connection->session("S2");
    QSignalSpy freshEvents(fresh, &DevToolsSession::eventReceived);
    fresh->send("Runtime.evaluate", {}, recorder("fresh"));
    QCOMPARE(written().size(), 2);
    old->detach();
    old->send("Page.navigate", {}, recorder("old again"));
    QCOMPARE(written().size(), 0);

    answer({{"id", 1}, {"result", QJsonObject{}}, {"sessionId", "S1"}});
    answer({{"method", "Page.frameNavigated"}, {"sessionId", "S1"}});
    answer({{"method", "Page.frameNavigated"}, {"sessionId", "S2"}});
    answer({{"id", 2}, {"result", QJsonObject{}}, {"sessionId", "S2"}});
    QTRY_COMPARE(m_calls.size(), 1);
    QCOMPARE(m_calls[0].name, "fresh");
    QCOMPARE(freshEvents.size(), 1);
    QCOMPARE(oldEvents.size(), 0);

    // Nor is it failed when the connection is lost.
    old = m_connection->session("S3");
    old->send("Runtime.evaluate", {}, recorder("detached before the loss"));
    old->detach();
    m_connection->session("S2")->send("Runtime.evaluate", {}, recorder("lost"));
    m_connection->lose();
    QCOMPARE(m_calls.size(), 2);
    QCOMPARE(m_calls[1].name, "lost");
}

// Asked to close, the browser gets Browser.close and then the pipe's end.
void tst_DevToolsConnection::closeBrowser()
{
    m_connection->send("Browser.getVersion", {}, recorder("pending"));
    QCOMPARE(written().size(), 1);
    m_connection->closeBrowser(1000);
    const QList<QJsonObject> last = written();
    QCOMPARE(last.size(), 1);
    QCOMPARE(last[0].value("method").toString(), "Browser.close");
    answer({{"id", 1}, {"result", QJsonObject{}}});
    QTRY_VERIFY(m_connection.isNull());
    QVERIFY(m_calls.isEmpty());
    char byte = 0;
    QCOMPARE(::read(m_commands, &byte, 1), ssize_t(0)); // the end of the pipe
}

void tst_DevToolsConnection::largeMessageKeepsItsPlace_data()
{
    QTest::addColumn<QString>("after"); // what follows the large answer in the same write
    QTest::newRow("an event") << "event";
    QTest::newRow("the pipe's end") << "end";
    QTest::newRow("the owner closing it") << "close";
}

// A huge answer is parsed apart, and neither what follows it nor the pipe's
// end overtakes it; closed meanwhile, it is never delivered.
void tst_DevToolsConnection::largeMessageKeepsItsPlace()
{
    QFETCH(QString, after);
    QStringList seen;
    connect(m_connection, &DevToolsConnection::eventReceived, this,
            [&](const QString &method) { seen << method; });
    connect(m_connection, &DevToolsConnection::disconnected, this, [&] { seen << "disconnected"; });
    m_connection->send("Runtime.evaluate", {}, [&](const QJsonObject &result, const DevToolsError &error) {
        seen << (!error.failed() ? QStringLiteral("text of %1").arg(result.value("value").toString().size())
                                 : QStringLiteral("failed"));
    });
    QCOMPARE(written().size(), 1);

    const QString text(3 << 20, u'x');
    QByteArray bytes = QJsonDocument(QJsonObject{{"method", "Page.before"}}).toJson() + '\0'
        + QJsonDocument(QJsonObject{{"id", 1}, {"result", QJsonObject{{"value", text}}}}).toJson() + '\0';
    if (after == QLatin1String("event"))
        bytes += QJsonDocument(QJsonObject{{"method", "Page.after"}}).toJson() + '\0';
    // The owner closes it while the answer waits for its parse: the parse's
    // thread is held until then, so the parse cannot come first. The hold
    // outlives the row, for a thread still on its way out of it.
    const auto held = std::make_shared<QSemaphore>();
    if (after == QLatin1String("close"))
        setBeforeWork([held] { held->acquire(); });
    // Also when a check fails and leaves early.
    const auto release = qScopeGuard([held] {
        setBeforeWork({});
        held->release(1000);
    });
    // Written from a thread of its own: the pipe holds less than the answer.
    std::atomic<bool> written = false;
    std::jthread writer([this, bytes, &written, end = after == QLatin1String("end")] {
        for (qsizetype done = 0; done < bytes.size();) {
            const ssize_t wrote = ::write(m_answers, bytes.constData() + done, size_t(bytes.size() - done));
            if (wrote < 0 && errno != EINTR)
                break; // closed at the other end
            done += std::max<ssize_t>(wrote, 0);
        }
        if (end) {
            ::close(m_answers);
            m_answers = -1;
        }
        written = true;
    });
    if (after == QLatin1String("close")) {
        // All of it written and read, so the answer is whole and waits for the pool.
        QTRY_VERIFY(written);
        QTRY_COMPARE(bytesInPipe(m_answers), 0);
        QCOMPARE(seen, QStringList{"Page.before"});
        m_connection->closeBrowser();
        QTRY_VERIFY(m_connection.isNull());
        held->release(1000);
        QTest::qWait(kSettleMs);
        QCOMPARE(seen, QStringList{"Page.before"});
        return;
    }
    const QStringList expected = after == QLatin1String("event")
        ? QStringList{"Page.before", "text of 3145728", "Page.after"}
        : QStringList{"Page.before", "text of 3145728", "disconnected"};
    QTRY_COMPARE(seen, expected);
    writer.join();
}

void tst_DevToolsConnection::answerLimit_data()
{
    QTest::addColumn<QString>("how");       // what the browser's end does after the command
    QTest::addColumn<bool>("unanswered");

    QTest::newRow("the browser's own command, never answered") << "nothing" << true;
    QTest::newRow("answered") << "answer" << false;
    QTest::newRow("only a session's command unanswered") << "session" << false;
    // The window's thread held past the limit with the answer in the pipe:
    // the limit's check and the read are due together, the check first.
    QTest::newRow("answered, not yet read when the limit passed") << "answerHeld" << false;
    // A part of a long message, then nothing: the limit runs from that part.
    QTest::newRow("part of a long message came") << "part" << true;
}

void tst_DevToolsConnection::answerLimit()
{
    QFETCH(QString, how);
    QFETCH(bool, unanswered);
    m_connection->setAnswerLimit(kAnswerLimit);
    QSignalSpy said(m_connection, &DevToolsConnection::unanswered);
    if (how == QLatin1String("session"))
        m_connection->session("S1")->send("Runtime.evaluate", {{"expression", "0"}}, recorder("page"));
    else
        m_connection->send("Target.getTargets", {}, recorder("browser"));
    const QList<QJsonObject> sent = written();
    QCOMPARE(sent.size(), 1);
    const qint64 id = sent[0].value("id").toInteger();
    if (how == QLatin1String("answer")) {
        answer({{"id", id}, {"result", QJsonObject()}});
    } else if (how == QLatin1String("answerHeld")) {
        // The pipe's read has no turn until the limit's check has had its own.
        const QList<QSocketNotifier *> notifiers = m_connection->findChildren<QSocketNotifier *>();
        const auto reads = std::find_if(notifiers.begin(), notifiers.end(), [](const QSocketNotifier *notifier) {
            return notifier->type() == QSocketNotifier::Read;
        });
        QVERIFY(reads != notifiers.end());
        (*reads)->setEnabled(false);
        answer({{"id", id}, {"result", QJsonObject()}});
        QTest::qWait(int(3 * kAnswerLimit.count()));
        QVERIFY(m_calls.isEmpty());
        (*reads)->setEnabled(true);
    } else if (how == QLatin1String("part")) {
        answerRaw(R"({"method":"Page.loadEventFired","params":{"text":")" + QByteArray(1000, 'x'));
    }
    if (unanswered) {
        QTRY_COMPARE(said.size(), 1);
        // Said once, with nothing more to say.
        QTest::qWait(int(3 * kAnswerLimit.count()));
        QCOMPARE(said.size(), 1);
        QVERIFY(m_calls.isEmpty());
    } else {
        QTest::qWait(int(3 * kAnswerLimit.count()));
        QCOMPARE(said.size(), 0);
    }
}

void tst_DevToolsConnection::garbled_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<bool>("garbled");

    QTest::newRow("an event") << QByteArray(R"({"method":"Target.targetCreated","params":{}})") << false;
    QTest::newRow("an answer") << QByteArray(R"({"id":1,"result":{}})") << false;
    QTest::newRow("no JSON") << QByteArray("Segmentation fault") << true;
    QTest::newRow("cut short") << QByteArray(R"({"id":1,"result":)") << true;
    QTest::newRow("a JSON array") << QByteArray(R"([{"id":1,"result":{}}])") << true;
    QTest::newRow("an object neither answer nor event") << QByteArray(R"({"ready":true})") << true;
    // Parsed off the window's thread.
    QTest::newRow("a large text that is no JSON") << QByteArray(qsizetype(2) << 20, 'x') << true;
}

void tst_DevToolsConnection::garbled()
{
    QFETCH(QByteArray, message);
    QFETCH(bool, garbled);
    QSignalSpy said(m_connection, &DevToolsConnection::garbled);
    QSignalSpy events(m_connection, &DevToolsConnection::eventReceived);
    m_connection->send("Target.getTargets", {}, recorder("browser"));
    // An event after it: delivered in its turn, whatever came before.
    const QByteArray bytes = message + '\0'
        + QJsonDocument(QJsonObject{{"method", "Target.targetDestroyed"}, {"params", QJsonObject()}})
              .toJson(QJsonDocument::Compact)
        + '\0';
    // From a thread of its own: the pipe holds less than the large one.
    const std::jthread writer([this, bytes] {
        for (qsizetype done = 0; done < bytes.size();) {
            const ssize_t wrote = ::write(m_answers, bytes.constData() + done, size_t(bytes.size() - done));
            if (wrote < 0 && errno != EINTR)
                break;
            done += std::max<ssize_t>(wrote, 0);
        }
    });
    QTRY_VERIFY(!events.isEmpty() && events.last().at(0).toString() == QLatin1String("Target.targetDestroyed"));
    QCOMPARE(said.size(), garbled ? 1 : 0);
}

QTEST_GUILESS_MAIN(tst_DevToolsConnection)

#include "tst_devtoolsconnection.moc"
