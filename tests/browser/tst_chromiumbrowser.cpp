// The Chromium binding against the system's Chromium, loading the search
// address from a local server: what only this binding has (finding the
// browser, its private folder and pipe, the browser dying) and how it tells
// loads apart and ends failed ones.

#include "ChromiumBrowser.h"
#include "ChromiumLocator.h"
#include "BrowserFactory.h"
#include "ChromiumProcess.h"
#include "ProcessTree.h"
#include "EngineTestTimes.h"
#include "FixturePages.h"
#include "QueryRules.h"
#include "ResultCapture.h"
#include "TestServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPluginLoader>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <memory>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

using lookup::LoadFailure;

Q_DECLARE_METATYPE(TestServer::Reply)
Q_DECLARE_METATYPE(std::optional<LoadFailure>)

namespace {

using namespace enginetimes;
using namespace fixture;

bool processExists(qint64 pid)
{
    return pid > 0 && QFile::exists(QStringLiteral("/proc/%1").arg(pid));
}

// Everything in a folder, hidden entries, sockets and links included.
QStringList entriesOf(const QString &path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

// Inodes of the sockets listening on TCP, over IPv4 and IPv6.
QSet<QByteArray> listeningSocketInodes()
{
    QSet<QByteArray> inodes;
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        file.readLine(); // header
        while (!file.atEnd()) {
            const QList<QByteArray> fields = file.readLine().simplified().split(' ');
            if (fields.size() > 9 && fields.at(3) == "0A") // TCP_LISTEN
                inodes.insert(fields.at(9));
        }
    }
    return inodes;
}

// How many of the processes' open descriptors are listening TCP sockets.
int listeningSockets(const QList<qint64> &processes)
{
    const QSet<QByteArray> listening = listeningSocketInodes();
    int found = 0;
    for (const qint64 pid : processes) {
        const QString fdFolder = QStringLiteral("/proc/%1/fd").arg(pid);
        for (const QString &fd : QDir(fdFolder).entryList(QDir::Files | QDir::System)) {
            const QByteArray link = QFile::symLinkTarget(fdFolder + '/' + fd).toLatin1();
            // QFile resolves "socket:[INODE]" against the folder.
            const qsizetype open = link.lastIndexOf("socket:[");
            if (open >= 0 && listening.contains(link.mid(open + 8).chopped(1)))
                ++found;
        }
    }
    return found;
}

// Whether any process runs with the text in its command line.
bool anyProcessMentions(const QString &text)
{
    const QByteArray wanted = QFile::encodeName(text);
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (commandLine.open(QIODevice::ReadOnly) && commandLine.readAll().contains(wanted))
            return true;
    }
    return false;
}

// The module as the window loads it.
BrowserFactory *moduleFactory()
{
    static QPluginLoader loader(QStringLiteral(QUORVANE_CHROMIUM_MODULE));
    return qobject_cast<BrowserFactory *>(loader.instance());
}

// Sets an environment variable for the scope, then puts back what was there.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char *name, const QByteArray &value)
        : m_name(name)
        , m_wasSet(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    // Unset for the scope.
    explicit ScopedEnvironment(const char *name)
        : m_name(name)
        , m_wasSet(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        qunsetenv(name);
    }
    ~ScopedEnvironment()
    {
        if (m_wasSet)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_wasSet;
    QByteArray m_old;
};

} // namespace

class tst_ChromiumBrowser : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void executableSearch_data();
    void executableSearch();
    void dataFolder();
    void abandonedFolders();
    void noListeningSocket();
    void noChromiumOnPath();
    void killedMidLookup();
    void unansweringBrowser_data();
    void unansweringBrowser();
    void staleLoadNeverReported();
    void loadFailures_data();
    void loadFailures();
    void folderPlace_data();
    void folderPlace();
    void fullFolders_data();
    void fullFolders();

private:
    void makeBrowser(const lookup::BrowserTimes &times = kRoomyTimes);
    void query(const QString &number) { lookup::SubmitQuery(number.toStdU16String(), *m_browser); }
    bool requested(const QByteArray &target) const;
    QString pageText();

    TestServer m_server{TestServer::Transport::Tls};
    std::unique_ptr<ChromiumBrowser> m_browser;
    int m_finished = 0; // "完成" reports
};

void tst_ChromiumBrowser::initTestCase()
{
    QVERIFY(m_server.listen());
    // The program's own search address, answered by the local server.
    m_server.answerSearchHost();
}

void tst_ChromiumBrowser::init()
{
    m_finished = 0;
    m_server.clearRequests();
}

void tst_ChromiumBrowser::cleanup()
{
    m_browser.reset();
}

void tst_ChromiumBrowser::makeBrowser(const lookup::BrowserTimes &times)
{
    m_browser = std::make_unique<ChromiumBrowser>(times);
    m_browser->SetStatusTextHandler([this](std::u16string_view text) {
        QVERIFY(text == lookup::kCompletedStatus);
        ++m_finished;
    });
}

bool tst_ChromiumBrowser::requested(const QByteArray &target) const
{
    const QList<TestServer::Request> requests = m_server.requests();
    return std::any_of(requests.begin(), requests.end(),
                       [&](const TestServer::Request &request) { return request.target == target; });
}

// The text of the finished page, or the reason it has none.
QString tst_ChromiumBrowser::pageText()
{
    try {
        return QString::fromStdU16String(m_browser->PageText());
    } catch (const lookup::PageTextError &error) {
        return QStringLiteral("error: ") + QString::fromUtf8(error.what());
    }
}

void tst_ChromiumBrowser::executableSearch_data()
{
    // Each entry: a PATH folder's scripts, "-" for one that may not run.
    QTest::addColumn<QList<QStringList>>("folders");
    QTest::addColumn<QString>("found"); // "FOLDER/NAME", empty for none

    QTest::newRow("none") << QList<QStringList>{{"firefox"}, {}} << QString();
    QTest::newRow("each name alone: Edge")
        << QList<QStringList>{{"microsoft-edge-stable"}} << "0/microsoft-edge-stable";
    QTest::newRow("each name alone: Chrome") << QList<QStringList>{{"google-chrome"}} << "0/google-chrome";
    QTest::newRow("name order wins over folder order")
        << QList<QStringList>{{"google-chrome", "microsoft-edge-stable"}, {"chromium-browser"}, {"chromium"}}
        << "2/chromium";
    QTest::newRow("stable Chrome before Chrome")
        << QList<QStringList>{{"google-chrome"}, {"google-chrome-stable"}} << "1/google-chrome-stable";
    QTest::newRow("the first folder holding the name")
        << QList<QStringList>{{}, {"chromium-browser"}, {"chromium-browser"}} << "1/chromium-browser";
    QTest::newRow("one that may not run is passed over")
        << QList<QStringList>{{"-chromium"}, {"chromium-browser"}} << "1/chromium-browser";
}

void tst_ChromiumBrowser::executableSearch()
{
    QFETCH(QList<QStringList>, folders);
    QFETCH(QString, found);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    QStringList path;
    for (qsizetype i = 0; i < folders.size(); ++i) {
        const QString folder = root.filePath(QString::number(i));
        QVERIFY(QDir().mkpath(folder));
        path.append(folder);
        for (QString name : folders.at(i)) {
            const bool runnable = !name.startsWith('-');
            if (!runnable)
                name.remove(0, 1);
            QFile script(folder + '/' + name);
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write("#!/bin/sh\nexit 0\n");
            script.close();
            QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
            if (runnable)
                permissions |= QFile::ExeOwner;
            QVERIFY(script.setPermissions(permissions));
        }
    }
    const ScopedEnvironment environment("PATH", path.join(':').toLocal8Bit());

    const QString expected = found.isEmpty() ? QString() : root.filePath(found);
    QCOMPARE(ChromiumLocator::findExecutable(), expected);
    QVERIFY(moduleFactory());
    QCOMPARE(moduleFactory()->IsAvailable(), !found.isEmpty());
}

// The browser keeps its data, and Chromium's own stores, in a private
// folder of the runtime folder that goes with the browser.
void tst_ChromiumBrowser::dataFolder()
{
    QTemporaryDir runtime;
    QTemporaryDir temporary;
    QVERIFY(runtime.isValid() && temporary.isValid());
    QString folder;
    qint64 pid = 0;
    {
        const ScopedEnvironment environment("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        const ScopedEnvironment temporaryFolder("TMPDIR", temporary.path().toLocal8Bit());
        makeBrowser();
        QTRY_VERIFY_WITH_TIMEOUT(m_browser->isReady(), kLoadTimeout);
        folder = m_browser->dataFolder();
        pid = m_browser->browserProcessId();
    }
    QCOMPARE(QFileInfo(folder).absolutePath(), runtime.path());
    struct stat status {};
    QCOMPARE(::stat(QFile::encodeName(folder).constData(), &status), 0);
    QCOMPARE(status.st_mode & 07777, mode_t(0700));
    QVERIFY(processExists(pid));
    // The browser writes its profile there, and its HOME points there.
    QVERIFY(!QDir(folder + "/profile").isEmpty());
    QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
    QVERIFY(environ.open(QIODevice::ReadOnly));
    const QList<QByteArray> variables = environ.readAll().split('\0');
    QVERIFY(variables.contains("HOME=" + QFile::encodeName(folder) + "/home"));

    const QString number = "13800138000";
    m_server.route(target(number), TestServer::Reply::html(blockPage(number)));
    query(number);
    QTRY_COMPARE_WITH_TIMEOUT(m_finished, 1, kLoadTimeout);
    QVERIFY(pageText().contains(blockLine(number)));
    // Nor does it keep anything in the program's temporary folder, where a
    // browser killed with the program would leave it (its singleton socket's).
    QCOMPARE(entriesOf(temporary.path()), QStringList());

    m_browser.reset();
    QVERIFY(!QFileInfo::exists(folder));
    QVERIFY(!processExists(pid));
    QCOMPARE(entriesOf(runtime.path()), QStringList());
}

// A program killed with SIGKILL leaves its browser's folder behind. The
// next browser to start removes it, and nothing else: not the folder of a
// program still running, nor anything that only looks like such a folder.
void tst_ChromiumBrowser::abandonedFolders()
{
    QTemporaryDir runtime;
    QTemporaryDir elsewhere;
    QVERIFY(runtime.isValid() && elsewhere.isValid());
    const QString number = "13700137000";
    m_server.route(target(number), TestServer::Reply::neverAnswer());

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("QUORVANE_TEST_BROWSER"), QStringLiteral("chromium"));
    environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"),
                       environment.value(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS")) + u' '
                           + QString::fromLatin1(m_server.engineSwitchesMapping()));
    const auto folders = [&runtime] {
        return QDir(runtime.path()).entryList({QStringLiteral("quorvane-chromium-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    };
    // Two programs, each with its browser and folder; the first is killed.
    QProcess killed;
    QProcess running;
    QStringList owned;
    for (QProcess *program : {&killed, &running}) {
        program->setProcessEnvironment(environment);
        program->setProgram(QStringLiteral(QUORVANE_LOOKUP_ONCE));
        program->setArguments({number});
        program->start();
        QVERIFY(program->waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(folders().size(), owned.size() + 1, kLoadTimeout);
        const QStringList now = folders();
        for (const QString &folder : now) {
            if (!owned.contains(folder))
                owned.append(folder);
        }
    }
    const QString killedFolder = runtime.filePath(owned.at(0));
    const QString runningFolder = runtime.filePath(owned.at(1));
    QCOMPARE(::kill(pid_t(killed.processId()), SIGKILL), 0);
    QVERIFY(killed.waitForFinished());
    // Its browser dies with it.
    QTRY_VERIFY_WITH_TIMEOUT(!anyProcessMentions(killedFolder), kLoadTimeout);
    QVERIFY(QFileInfo::exists(killedFolder));

    // What only looks like a folder left behind: one with no lock (still
    // being made), a plain file, a link to a folder with a lock nobody
    // holds, and another name.
    const QStringList lookAlikes = {QStringLiteral("quorvane-chromium-nolock"), QStringLiteral("quorvane-chromium-afile1"),
                                    QStringLiteral("quorvane-chromium-linked"), QStringLiteral("quorvane-chromium-longername")};
    QVERIFY(QDir(runtime.path()).mkdir(lookAlikes.at(0)));
    QFile file(runtime.filePath(lookAlikes.at(1)));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QFile unheld(elsewhere.filePath(QStringLiteral("owner.lock")));
    QVERIFY(unheld.open(QIODevice::WriteOnly));
    unheld.close();
    QVERIFY(QFile::link(elsewhere.path(), runtime.filePath(lookAlikes.at(2))));
    QVERIFY(QDir(runtime.path()).mkdir(lookAlikes.at(3)));
    QVERIFY(QFile::copy(unheld.fileName(), runtime.filePath(lookAlikes.at(3) + QStringLiteral("/owner.lock"))));

    {
        const ScopedEnvironment scoped("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        makeBrowser();
        QTRY_VERIFY_WITH_TIMEOUT(m_browser->isReady(), kLoadTimeout);
    }
    QVERIFY(!QFileInfo::exists(killedFolder));
    QVERIFY(QFileInfo::exists(runningFolder + QStringLiteral("/owner.lock")));
    for (const QString &name : lookAlikes)
        QVERIFY2(QFileInfo::exists(runtime.filePath(name)), qPrintable(name));
    QVERIFY(QFileInfo::exists(unheld.fileName()));

    running.kill();
    QVERIFY(running.waitForFinished());
    QTRY_VERIFY_WITH_TIMEOUT(!anyProcessMentions(runningFolder), kLoadTimeout);
}

void tst_ChromiumBrowser::noListeningSocket()
{
    // The check finds this test's own server.
    QVERIFY(listeningSockets({QCoreApplication::applicationPid()}) > 0);

    makeBrowser();
    const QString number = "13900139000";
    m_server.route(target(number), TestServer::Reply::html(blockPage(number)));
    query(number);
    QTRY_COMPARE_WITH_TIMEOUT(m_finished, 1, kLoadTimeout);
    QVERIFY(m_browser->browserProcessId() > 0);
    const QList<qint64> processes = processTree(m_browser->browserProcessId());
    QVERIFY2(processes.size() > 2, "the browser, its helpers and the page's renderer");
    QCOMPARE(listeningSockets(processes), 0);
}

void tst_ChromiumBrowser::noChromiumOnPath()
{
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    {
        const ScopedEnvironment environment("PATH", empty.path().toLocal8Bit());
        makeBrowser();
        QCOMPARE(m_browser->browserProcessId(), 0);
        query("13700137000");
        QTRY_COMPARE_WITH_TIMEOUT(m_finished, 1, kLoadTimeout);
        QVERIFY_THROWS_EXCEPTION(lookup::BrowserError, m_browser->PageText());
        QCOMPARE(pageText(), "error: " + ChromiumLocator::notFoundMessage());
        QVERIFY(pageText().contains(QStringLiteral("找不到 Chromium 浏览器")));
    }

    // Installed meanwhile: the next query finds it.
    const QString number = "13700137001";
    m_server.route(target(number), TestServer::Reply::html(blockPage(number)));
    query(number);
    QTRY_COMPARE_WITH_TIMEOUT(m_finished, 2, kLoadTimeout);
    QVERIFY(pageText().contains(blockLine(number)));
}

void tst_ChromiumBrowser::killedMidLookup()
{
    makeBrowser();
    const QString number = "13600136000";
    m_server.route(target(number), TestServer::Reply::neverAnswer());
    query(number);
    QTRY_VERIFY_WITH_TIMEOUT(requested(target(number)), kLoadTimeout);
    const qint64 pid = m_browser->browserProcessId();
    const QString folder = m_browser->dataFolder();
    QVERIFY(processExists(pid));

    QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_finished, 1, kLoadTimeout);
    QVERIFY_THROWS_EXCEPTION(lookup::BrowserError, m_browser->PageText());
    QCOMPARE(pageText(), "error: " + ChromiumProcess::quitMessage());
    QCOMPARE(m_browser->PageLoadFailure(), std::nullopt);
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(folder), kLoadTimeout);

    // A new browser in a new folder answers the next query.
    const QString next = "13600136001";
    m_server.route(target(next), TestServer::Reply::html(blockPage(next)));
    query(next);
    QTRY_COMPARE_WITH_TIMEOUT(m_finished, 2, kLoadTimeout);
    QVERIFY(pageText().contains(blockLine(next)));
    QVERIFY(m_browser->browserProcessId() != pid);
    QVERIFY(m_browser->dataFolder() != folder);
    QTest::qWait(kLateSettle);
    QCOMPARE(m_finished, 2);
}

void tst_ChromiumBrowser::unansweringBrowser_data()
{
    QTest::addColumn<QByteArray>("start");  // what the stand-in does before it only reads its pipe
    QTest::addColumn<bool>("queried");      // a lookup waits for it
    QTest::addColumn<QString>("message");

    QTest::newRow("never answers, a lookup waiting") << QByteArray() << true << ChromiumProcess::noAnswerMessage();
    QTest::newRow("never answers, no lookup") << QByteArray() << false << QString();
    QTest::newRow("answers what is no JSON")
        << QByteArray("printf 'Segmentation fault\\000' >&4\n") << true << ChromiumProcess::oddAnswerMessage();
    QTest::newRow("answers JSON that is no protocol message")
        << QByteArray("printf '{\"ready\": true}\\000' >&4\n") << true << ChromiumProcess::oddAnswerMessage();
}

// A program started as the browser that keeps its pipe open but is no
// browser there: it is ended like one that died, at its first message that
// is none or at the answer limit, whether or not a lookup waits; the next
// lookup starts the real one.
void tst_ChromiumBrowser::unansweringBrowser()
{
    QFETCH(QByteArray, start);
    QFETCH(bool, queried);
    QFETCH(QString, message);

    QTemporaryDir standIn;
    QVERIFY(standIn.isValid());
    QFile chromium(standIn.filePath(QStringLiteral("chromium")));
    QVERIFY(chromium.open(QIODevice::WriteOnly));
    // The browser's PATH is an empty folder: each program by its full path.
    chromium.write("#!/bin/sh\n" + start + "exec /bin/cat <&3 >/dev/null\n");
    chromium.close();
    QVERIFY(chromium.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    {
        const ScopedEnvironment environment("PATH", standIn.path().toLocal8Bit());
        makeBrowser(lookup::BrowserTimes{.loadTimeLimit = kRoomyTimeLimit,
                                         .rendererCheck = kRoomyTimes.rendererCheck,
                                         .answerLimit = kShortAnswerLimit});
    }
    const qint64 pid = m_browser->browserProcessId();
    QVERIFY(processExists(pid));
    if (queried) {
        query("13700137100");
        QTRY_COMPARE_WITH_TIMEOUT(m_finished, 1, kLoadTimeout);
        QVERIFY_THROWS_EXCEPTION(lookup::BrowserError, m_browser->PageText());
        QCOMPARE(pageText(), "error: " + message);
        QCOMPARE(m_browser->PageLoadFailure(), std::nullopt);
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_browser->browserProcessId(), 0, kLoadTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(!processExists(pid), kLoadTimeout);
    QCOMPARE(m_finished, queried ? 1 : 0);

    const QString next = "13700137101";
    m_server.route(target(next), TestServer::Reply::html(blockPage(next)));
    query(next);
    QTRY_COMPARE_WITH_TIMEOUT(m_finished, queried ? 2 : 1, kLoadTimeout);
    QVERIFY(pageText().contains(blockLine(next)));
    QVERIFY(m_browser->browserProcessId() != pid);
}

// The first query's answer comes after the second query was made: its load
// ends in the browser, but only the second page is read and reported.
void tst_ChromiumBrowser::staleLoadNeverReported()
{
    makeBrowser();
    QTRY_VERIFY_WITH_TIMEOUT(m_browser->isReady(), kLoadTimeout);
    const QString first = "13500135000";
    const QString second = "13500135001";
    constexpr std::chrono::milliseconds delay{1500};
    m_server.route(target(first), TestServer::Reply::html(blockPage(first)).delayed(delay));
    m_server.route(target(second), TestServer::Reply::html(blockPage(second)));

    query(first);
    QTRY_VERIFY_WITH_TIMEOUT(requested(target(first)), kLoadTimeout);
    query(second);
    QTRY_COMPARE_WITH_TIMEOUT(m_finished, 1, kLoadTimeout);
    QVERIFY(pageText().contains(blockLine(second)));
    QTest::qWait(int(delay.count()) + kLateSettle);
    QCOMPARE(m_finished, 1);
    QVERIFY(pageText().contains(blockLine(second)));
    QVERIFY(!pageText().contains(first));
}

void tst_ChromiumBrowser::loadFailures_data()
{
    QTest::addColumn<TestServer::Reply>("reply"); // for the search address; none: a closed port
    QTest::addColumn<bool>("closedPort");
    QTest::addColumn<std::optional<LoadFailure>>("failure");
    QTest::addColumn<QString>("text"); // part of the page text; empty: the text is empty

    using Kind = LoadFailure::Kind;
    TestServer::Reply unavailable = TestServer::Reply::html(page("<h1>服务暂停</h1><p>请稍后再试</p>"));
    unavailable.status = 503;
    TestServer::Reply emptyError = TestServer::Reply::html({});
    emptyError.status = 500;

    QTest::newRow("loads") << TestServer::Reply::html(page("<p>正文</p>")) << false
                           << std::optional<LoadFailure>() << "正文";
    QTest::newRow("connection refused") << TestServer::Reply() << true
                                        << std::optional<LoadFailure>(LoadFailure{Kind::Refused, 0}) << QString();
    QTest::newRow("HTTP 503: the body is read all the same")
        << unavailable << false << std::optional<LoadFailure>(LoadFailure{Kind::HttpStatus, 503}) << "服务暂停";
    QTest::newRow("HTTP 500 without a body")
        << emptyError << false << std::optional<LoadFailure>(LoadFailure{Kind::HttpStatus, 500}) << QString();
    QTest::newRow("server never answers: stopped at the time limit")
        << TestServer::Reply::neverAnswer() << false << std::optional<LoadFailure>(LoadFailure{Kind::TimedOut, 0})
        << QString();
}

void tst_ChromiumBrowser::loadFailures()
{
    QFETCH(TestServer::Reply, reply);
    QFETCH(bool, closedPort);
    QFETCH(std::optional<LoadFailure>, failure);
    QFETCH(QString, text);

    // Only the row that ends at the limit meets one.
    const bool timesOut = failure && failure->kind == LoadFailure::Kind::TimedOut;
    const lookup::BrowserTimes times = timesOut
        ? lookup::BrowserTimes{.loadTimeLimit = kShortTimeLimit, .answerLimit = kRoomyTimeLimit}
        : kRoomyTimes;
    makeBrowser(times);
    const QString number = QStringLiteral("1550155%1").arg(QTest::currentDataTag() ? qHash(QByteArray(QTest::currentDataTag())) % 10000 : 0, 4, 10, QLatin1Char('0'));
    if (closedPort) {
        m_browser->Navigate(
            TestServer::elsewhereUrl(TestServer::freeLoopbackPort(), target(number)).toString().toStdString());
    } else {
        m_server.route(target(number), reply);
        query(number);
    }

    const int limit = int(times.loadTimeLimit.count());
    QTRY_COMPARE_WITH_TIMEOUT(m_finished, 1, limit + kLoadTimeout);
    QCOMPARE(m_browser->PageLoadFailure(), failure);
    if (text.isEmpty())
        QCOMPARE(pageText(), QString());
    else
        QVERIFY2(pageText().contains(text), qPrintable(pageText()));
    QTest::qWait(kLateSettle);
    QCOMPARE(m_finished, 1); // one row, whatever the browser does after

    // The next query works.
    const QString next = "15601560000";
    m_server.route(target(next), TestServer::Reply::html(blockPage(next)));
    query(next);
    QTRY_COMPARE_WITH_TIMEOUT(m_finished, 2, kLoadTimeout);
    QVERIFY(pageText().contains(blockLine(next)));
    QCOMPARE(m_browser->PageLoadFailure(), std::nullopt);
}

// The private folder is made only in a folder that exists and is this
// user's own, the runtime folder first, else the temporary folder, never
// in the root folder.
void tst_ChromiumBrowser::folderPlace_data()
{
    QTest::addColumn<QString>("runtime");   // XDG_RUNTIME_DIR: "own", "unset", or what stands there
    QTest::addColumn<bool>("temporary");    // TMPDIR names a folder that exists
    QTest::addColumn<QString>("madeIn");    // "runtime", "temporary" or "/tmp"

    QTest::newRow("the runtime folder") << "own" << true << "runtime";
    QTest::newRow("runtime folder missing") << "missing" << true << "temporary";
    QTest::newRow("runtime folder is a file") << "file" << true << "temporary";
    QTest::newRow("runtime folder relative") << "relative" << true << "temporary";
    QTest::newRow("runtime folder another user's") << "another user's" << true << "temporary";
    QTest::newRow("nothing can be made in the runtime folder") << "/proc" << true << "temporary";
    QTest::newRow("runtime folder the root folder") << "/" << true << "temporary";
    QTest::newRow("runtime folder unset, temporary folder missing") << "unset" << false << "/tmp";
}

void tst_ChromiumBrowser::folderPlace()
{
    QFETCH(QString, runtime);
    QFETCH(bool, temporary);
    QFETCH(QString, madeIn);

    // Short: the browser's socket path inside must stay under the system's limit.
    QTemporaryDir base(QDir::tempPath() + QStringLiteral("/qv-XXXXXX"));
    QVERIFY(base.isValid());
    const QString temporaryFolder = base.filePath(temporary ? "t" : "no-t");
    if (temporary)
        QVERIFY(QDir(base.path()).mkdir("t"));
    QString runtimeFolder = base.filePath("r");
    if (runtime == "own" || runtime == "another user's") {
        QVERIFY(QDir(base.path()).mkdir("r"));
        if (runtime == "another user's") {
            if (::geteuid() != 0)
                QSKIP("only root can give a folder to another user");
            QCOMPARE(::chown(QFile::encodeName(runtimeFolder).constData(), 65534, 65534), 0);
        }
    } else if (runtime == "file") {
        QFile file(runtimeFolder);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (runtime == "relative") {
        runtimeFolder = "r";
    } else if (runtime != "missing") {
        runtimeFolder = runtime;
    }
    const std::optional<ScopedEnvironment> runtimeVariable =
        runtime == "unset" ? std::optional<ScopedEnvironment>(std::in_place, "XDG_RUNTIME_DIR")
                           : std::optional<ScopedEnvironment>(std::in_place, "XDG_RUNTIME_DIR", runtimeFolder.toLocal8Bit());
    const ScopedEnvironment temporaryVariable("TMPDIR", temporaryFolder.toLocal8Bit());

    makeBrowser();
    QTRY_VERIFY_WITH_TIMEOUT(m_browser->isReady(), kLoadTimeout);
    const QString folder = m_browser->dataFolder();
    const QString expected = madeIn == "runtime" ? runtimeFolder : madeIn == "temporary" ? temporaryFolder : madeIn;
    QCOMPARE(QFileInfo(folder).absolutePath(), expected);
    m_browser.reset();
    QVERIFY(!QFileInfo::exists(folder));
}

// A folder with no room for a profile is passed over; with none left the
// user is told the disk is full. Each row runs one lookup in a mount
// namespace of its own, with a small file system over each full folder.
void tst_ChromiumBrowser::fullFolders_data()
{
    QTest::addColumn<QStringList>("full"); // "runtime", "temporary", "/tmp"
    QTest::addColumn<QString>("madeIn");   // where the browser's folder is, as its page is asked for
    QTest::addColumn<QString>("error");    // what the lookup ends with, empty for its line

    QTest::newRow("runtime folder full") << QStringList{"runtime"} << "temporary" << QString();
    QTest::newRow("runtime and temporary folders full") << QStringList{"runtime", "temporary"} << "/tmp" << QString();
    QTest::newRow("every folder full") << QStringList{"runtime", "temporary", "/tmp"} << QString()
                                       << ChromiumProcess::diskFullMessage();
}

void tst_ChromiumBrowser::fullFolders()
{
    QFETCH(QStringList, full);
    QFETCH(QString, madeIn);
    QFETCH(QString, error);
    if (QProcess::execute(QStringLiteral("unshare"), {"--mount", "--propagation", "private", "true"}) != 0)
        QSKIP("needs a mount namespace of its own (unshare --mount, as root)");

    // Not in /tmp, which a row covers, and short as above.
    QTemporaryDir base(QStringLiteral("/var/tmp/qv-XXXXXX"));
    QVERIFY(base.isValid());
    QVERIFY(QDir(base.path()).mkdir("runtime") && QDir(base.path()).mkdir("temporary"));
    QStringList mounts;
    for (const QString &folder : full)
        mounts.append(folder.startsWith(u'/') ? folder : base.filePath(folder));

    const QString number = QStringLiteral("13800138101");
    m_server.route(target(number), TestServer::Reply::html(blockPage(number)));
    QProcess lookup;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", base.filePath("runtime"));
    environment.insert("TMPDIR", base.filePath("temporary"));
    environment.insert("QUORVANE_FULL", mounts.join(u':'));
    environment.insert("QUORVANE_TEST_BROWSER", "chromium");
    lookup.setProcessEnvironment(environment);
    // Read while the browser waits for the answer: its profile folder.
    QString profile;
    connect(&m_server, &TestServer::requestReceived, &lookup, [&lookup, &profile] {
        for (const qint64 pid : processTree(lookup.processId())) {
            QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (!commandLine.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray &word : commandLine.readAll().split('\0')) {
                if (word.startsWith("--user-data-dir="))
                    profile = QFile::decodeName(word.mid(16));
            }
        }
    });
    // Each as it was: a private folder, or /tmp shared with its sticky bit.
    // A build tree below a covered folder (a clone in /tmp) is bound back
    // into place, or the lookup and its browser module would be hidden.
    QVERIFY(QDir(base.path()).mkdir("keep"));
    environment.insert("QUORVANE_BUILD", QStringLiteral(QUORVANE_BINARY_DIR));
    environment.insert("QUORVANE_KEEP", base.filePath("keep"));
    lookup.setProcessEnvironment(environment);
    const QString mountThenLookUp = QStringLiteral(
        "IFS=:; for d in $QUORVANE_FULL; do m=0700; [ \"$d\" = /tmp ] && m=1777; kept=;"
        " case \"$QUORVANE_BUILD/\" in \"$d\"/*) mount --bind \"$QUORVANE_BUILD\" \"$QUORVANE_KEEP\" || exit 97;"
        " kept=1;; esac;"
        " mount -t tmpfs -o size=64k,mode=$m quorvane-full \"$d\" || exit 97;"
        " if [ -n \"$kept\" ]; then mkdir -p \"$QUORVANE_BUILD\" &&"
        " mount --bind \"$QUORVANE_KEEP\" \"$QUORVANE_BUILD\" || exit 97; fi; done;"
        " exec \"$0\" \"$@\"");
    lookup.start(QStringLiteral("unshare"), {"--mount", "--propagation", "private", "sh", "-c", mountThenLookUp,
                                             QStringLiteral(QUORVANE_LOOKUP_ONCE), number});
    // The server answers from this event loop.
    QTRY_COMPARE_WITH_TIMEOUT(lookup.state(), QProcess::NotRunning, 2 * kLoadTimeout);
    const QString out = QString::fromUtf8(lookup.readAllStandardOutput()).trimmed();
    const QString err = QString::fromUtf8(lookup.readAllStandardError());
    if (error.isEmpty()) {
        QCOMPARE(lookup.exitCode(), 0);
        QCOMPARE(out, blockLine(number));
        // PARENT/quorvane-chromium-XXXXXX/profile
        QCOMPARE(QFileInfo(QFileInfo(profile).absolutePath()).absolutePath(),
                 madeIn.startsWith(u'/') ? madeIn : base.filePath(madeIn));
    } else {
        QCOMPARE(lookup.exitCode(), 3);
        QVERIFY2(err.contains(error), qPrintable(err));
    }
    // Nothing is left behind where it could be made.
    QCOMPARE(entriesOf(base.filePath("runtime")), QStringList());
    QCOMPARE(entriesOf(base.filePath("temporary")), QStringList());
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    tst_ChromiumBrowser test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_chromiumbrowser.moc"
