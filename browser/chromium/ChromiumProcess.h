#pragma once

#include <QObject>
#include <QString>

#include <memory>

class DevToolsPipe;
class QProcess;
class QTemporaryDir;

// One run of the Chromium browser: the child process, its DevTools pipe and
// the private folder it keeps its data in. The folder, and with it every
// store the browser writes, goes when this object goes, after the browser;
// one left by a program that was killed goes when the next browser starts.
//
// The browser dies with the program, even when the program is killed.
class ChromiumProcess : public QObject {
    Q_OBJECT

public:
    explicit ChromiumProcess(QObject *parent = nullptr);
    // Asks the browser to close, waits a moment, then kills it if it must.
    ~ChromiumProcess() override;

    // The same end without waiting: the object deletes itself once the
    // browser is gone. It reports nothing more.
    void end();

    // Finds the browser and starts it. Whatever goes wrong, now or later, is
    // reported through failed(), always from the event loop.
    void start();

    // Commands go here; valid once start() was called.
    DevToolsPipe *pipe() const { return m_pipe; }
    // Its private folder; empty before start().
    QString dataFolder() const;
    // The browser's process id; 0 when it is not running.
    qint64 processId() const;

    // What the user is told when the browser went away.
    static QString quitMessage();

signals:
    // The browser could not be found or started, it exited, or its pipe
    // broke. Emitted once; the object is of no further use.
    void failed(const QString &message);

private:
    void fail(const QString &message);
    bool makeDataFolder();
    bool lockDataFolder();

    std::unique_ptr<QTemporaryDir> m_folder;
    int m_ownerLock = -1; // held while the folder lives
    qint64 m_group = 0; // the browser's process group
    QProcess *m_process = nullptr;
    DevToolsPipe *m_pipe = nullptr;
    bool m_failed = false;
};
