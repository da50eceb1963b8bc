#include "ProcessMemory.h"

#include <QProcess>
#include <QTest>

#include <csignal>
#include <unistd.h>

// The engine tests find the engines' renderers by the words of their
// processes. Stand-ins carry the words of each kind under a parent with a
// zygote's words, and hold them: among them the moment that once passed
// for a renderer, a child of Chromium's zygote that has not named its type.
class tst_ProcessMemory : public QObject {
    Q_OBJECT

private slots:
    void renderers_data();
    void renderers();
};

void tst_ProcessMemory::renderers_data()
{
    QTest::addColumn<QStringList>("parent");
    QTest::addColumn<QStringList>("child");
    QTest::addColumn<bool>("renderer");

    const QString chromium = QStringLiteral("/usr/lib/chromium/chromium");
    const QString qtEngine = QStringLiteral("/usr/lib/qt6/libexec/QtWebEngineProcess");
    const QString zygote = QStringLiteral("--type=zygote");
    QTest::newRow("Chromium's renderer") << QStringList{chromium, zygote}
                                         << QStringList{chromium, "--type=renderer"} << true;
    QTest::newRow("Chromium's child before it names its type")
        << QStringList{chromium, zygote} << QStringList{chromium, zygote} << false;
    QTest::newRow("Chromium's GPU process") << QStringList{chromium, zygote}
                                            << QStringList{chromium, "--type=gpu-process"} << false;
    QTest::newRow("Qt's renderer, a zygote's child with its words")
        << QStringList{qtEngine, zygote} << QStringList{qtEngine, zygote} << true;
    QTest::newRow("Qt's zygote under another program") << QStringList{chromium, "--type=utility"}
                                                       << QStringList{qtEngine, zygote} << false;
}

void tst_ProcessMemory::renderers()
{
    QFETCH(QStringList, parent);
    QFETCH(QStringList, child);
    QFETCH(bool, renderer);

    // bash's exec -a names a process; its -c words after the script stay
    // in its command line. The parent waits on the child, the child on a
    // sleep of its own, so both keep their words until they are killed.
    QProcess standIn;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PARENT_NAME", parent.first());
    environment.insert("PARENT_WORDS", parent.mid(1).join(u' '));
    environment.insert("CHILD_NAME", child.first());
    environment.insert("CHILD_WORDS", child.mid(1).join(u' '));
    environment.insert("PARENT_SCRIPT", R"(exec -a "$CHILD_NAME" bash -c 'sleep 600; :' $CHILD_WORDS & wait)");
    standIn.setProcessEnvironment(environment);
    standIn.setChildProcessModifier([] { ::setpgid(0, 0); });
    standIn.start("bash", {"-c", R"(exec -a "$PARENT_NAME" bash -c "$PARENT_SCRIPT" $PARENT_WORDS)"});
    QVERIFY(standIn.waitForStarted());
    const qint64 parentPid = standIn.processId();
    const auto killStandIns = qScopeGuard([&] {
        ::kill(-pid_t(parentPid), SIGKILL);
        standIn.waitForFinished();
    });

    const auto childPid = [&]() -> qint64 {
        for (const qint64 pid : processmemory::engineProcesses()) {
            const QByteArrayList words = processmemory::commandLine(pid);
            if (processmemory::parentOf(pid) == parentPid
                && !words.isEmpty() && words.first() == child.first().toUtf8()
                && words.contains(child.last().toUtf8()))
                return pid;
        }
        return 0;
    };
    // Started at once, but a loaded machine may take seconds to run them.
    constexpr int kStarted = 60000;
    QTRY_VERIFY_WITH_TIMEOUT(childPid() != 0, kStarted);
    QTRY_VERIFY_WITH_TIMEOUT(processmemory::commandLine(parentPid).value(0) == parent.first().toUtf8(), kStarted);
    // The child forks its sleep, and until the fork runs sleep it has the
    // child's words under the child: a renderer under a zygote, to look at.
    const auto sleeping = [&] {
        const qint64 child = childPid();
        for (const qint64 pid : processmemory::engineProcesses()) {
            if (processmemory::parentOf(pid) == child && processmemory::commandLine(pid).value(0) == "sleep")
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(sleeping(), kStarted);

    const std::vector<qint64> expected = renderer ? std::vector<qint64>{childPid()} : std::vector<qint64>{};
    QCOMPARE(processmemory::rendererProcesses(), expected);
}

QTEST_GUILESS_MAIN(tst_ProcessMemory)
#include "tst_processmemory.moc"
