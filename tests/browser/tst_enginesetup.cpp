// The whole lookup as a separate process, watched from outside: what it
// leaves on disk, and how it starts as root.

#include "EngineSetup.h"
#include "QueryRules.h"
#include "TestServer.h"

#include <QApplication>
#include <QDirIterator>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <unistd.h>

namespace {

constexpr int kProcessTimeout = 90000;
const QString kNumber = QStringLiteral("13800138000");
const QByteArray kPage = "<!DOCTYPE html><html><head><meta charset=utf-8></head><body>"
                         "<p>手机归属地 手机号码 13800138000 甲地 移动 查询</p></body></html>";
const QString kLine = QStringLiteral("手机号码 13800138000 甲地 移动");

// Everything under root, as paths relative to it.
QStringList filesUnder(const QString &root)
{
    QStringList files;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(root).relativeFilePath(it.next()));
    files.sort();
    return files;
}

// The engine's certificate store holds no user data and cannot be turned off.
bool isCertificateStore(const QString &path)
{
    return path == ".pki" || path == ".pki/nssdb" || path.startsWith(".pki/nssdb/");
}

} // namespace

class tst_EngineSetup : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void leavesNoFiles_data();
    void leavesNoFiles();
    void refusesRootWithoutOptOut();

private:
    QProcessEnvironment lookupEnvironment(const QString &home) const;
    bool run(QProcess &process);

    TestServer m_server{TestServer::Transport::Tls};
};

void tst_EngineSetup::initTestCase()
{
    QVERIFY(m_server.listen());
    m_server.route("/s?wd=" + kNumber.toUtf8(), TestServer::Reply::html(kPage));
}

QProcessEnvironment tst_EngineSetup::lookupEnvironment(const QString &home) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME",
                             "XDG_RUNTIME_DIR"})
        environment.insert(name, home);
    const QByteArray mapping = m_server.engineSwitchesMapping();
    environment.insert("QTWEBENGINE_CHROMIUM_FLAGS",
                       environment.value("QTWEBENGINE_CHROMIUM_FLAGS") + ' ' + QString::fromLatin1(mapping));
    return environment;
}

// Waits with the event loop running: the server answering the child lives in it.
bool tst_EngineSetup::run(QProcess &process)
{
    QSignalSpy finished(&process, &QProcess::finished);
    // A group of its own: xvfb-run's display and the engine's helpers go with it.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    process.start();
    if (!process.waitForStarted())
        return false;
    if (!finished.wait(kProcessTimeout)) {
        ::kill(-pid_t(process.processId()), SIGKILL);
        process.waitForFinished();
        return false;
    }
    return true;
}

void tst_EngineSetup::leavesNoFiles_data()
{
    QTest::addColumn<bool>("display");
    QTest::newRow("offscreen") << false;
    // A real display brings the GL stack and its shader caches.
    QTest::newRow("virtual X display") << true;
}

void tst_EngineSetup::leavesNoFiles()
{
    QFETCH(bool, display);
    QTemporaryDir home;
    QVERIFY(home.isValid());

    QStringList command;
    QProcessEnvironment environment = lookupEnvironment(home.path());
    if (display) {
        const QString xvfbRun = QStandardPaths::findExecutable("xvfb-run");
        if (xvfbRun.isEmpty())
            QSKIP("xvfb-run is not installed (tools/deps.sh installs it)");
        environment.remove("QT_QPA_PLATFORM");
        command = QStringList{xvfbRun, "-a", "-s", "-screen 0 1024x768x24"};
    }
    command += QStringList{QUORVANE_LOOKUP_ONCE, kNumber};
    // A desktop session always has a bus. Without one, libdbus launches
    // its own for the display and notes its address under HOME.
    const QString busSession = QStandardPaths::findExecutable("dbus-run-session");
    if (!busSession.isEmpty())
        command = QStringList{busSession, "--"} + command;

    QProcess process;
    process.setProgram(command.takeFirst());
    process.setArguments(command);
    process.setProcessEnvironment(environment);
    QVERIFY(run(process));

    const QByteArray errors = process.readAllStandardError();
    QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0, errors.constData());
    QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()).trimmed(), kLine);

    QStringList written = filesUnder(home.path());
    written.removeIf(isCertificateStore);
    QCOMPARE(written, QStringList());
}

void tst_EngineSetup::refusesRootWithoutOptOut()
{
    if (::geteuid() != 0)
        QSKIP("only a process running as root needs the opt-out");
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcessEnvironment environment = lookupEnvironment(home.path());
    environment.remove("QTWEBENGINE_DISABLE_SANDBOX");

    QProcess process;
    process.setProgram(QUORVANE_LOOKUP_ONCE);
    process.setArguments({kNumber});
    process.setProcessEnvironment(environment);
    m_server.clearRequests();
    QVERIFY(run(process));

    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), EXIT_FAILURE);
    QCOMPARE(QString::fromUtf8(process.readAllStandardError()).trimmed(), EngineSetup::sandboxMessage());
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
    QCOMPARE(m_server.requests().size(), 0);
}

int main(int argc, char *argv[])
{
    EngineSetup::prepare();
    QApplication app(argc, argv);
    tst_EngineSetup test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_enginesetup.moc"
