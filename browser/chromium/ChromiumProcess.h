#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QProcess;
class QTemporaryDir;

// One run of the Chromium browser: the child process and the private folder
// it keeps its data in. It launches the browser, ends it, and says when it
// went; what goes over its pipe is the connection's. The folder, and with it every
// store the browser writes, goes when this object goes, after the browser;
// one left by a program that was killed goes when the next browser starts.
//
// The browser dies with the program, even when the program is killed.
class ChromiumProcess : public QObject {
    Q_OBJECT

public:
    // The ends of the browser's DevTools pipe that stay with the program.
    struct PipeEnds {
        int answers = -1;  // read from
        int commands = -1; // written to
    };

    // How long a browser asked to close gets before it is killed.
    static constexpr int kCloseWaitMs = 3000;
    // How long a killed browser gets to be gone. It cannot refuse, but it
    // goes only once the kernel is done with what it was in the middle of,
    // such as flushing its profile to a busy disk; as long as Qt gives a
    // process it destroys.
    static constexpr int kKilledWaitMs = 30000;

    explicit ChromiumProcess(QObject *parent = nullptr);
    // Waits a moment for a browser asked to close, then kills it if it must.
    ~ChromiumProcess() override;

    // The same end without waiting: the object deletes itself once the
    // browser is gone. It reports nothing more.
    void end();

    // Finds the browser and starts it, and hands over the pipe's ends;
    // none when it could not. Whatever goes wrong, now or later, is
    // reported through failed(), always from the event loop.
    std::optional<PipeEnds> start();
    // Its private folder; empty before start().
    QString dataFolder() const;
    // The browser's process id; 0 when it is not running.
    qint64 processId() const;

    // What the user is told when the browser went away.
    static QString quitMessage();
    // And when there is no room for the browser's folder, or the browser
    // exited for want of it.
    static QString diskFullMessage();
    // And when it runs but said what it was not asked, or not as the
    // protocol has it; or did not answer at all.
    static QString oddAnswerMessage();
    static QString noAnswerMessage();

    // Where the private folder may be made, best first: the runtime folder
    // when it is the user's own, then the temporary folder ($TMPDIR, then
    // /tmp). Only folders that exist and that this user may write in.
    static QStringList parentFolders();

signals:
    // The browser could not be found or started, or it exited. Emitted
    // once; the object is of no further use.
    void failed(const QString &message);

private:
    void fail(const QString &message);
    // Nothing, or what the user is told.
    std::optional<QString> makeDataFolder();
    bool makeDataFolderIn(const QString &parent);
    bool lockDataFolder();

    std::unique_ptr<QTemporaryDir> m_folder;
    int m_ownerLock = -1; // held while the folder lives
    qint64 m_group = 0; // the browser's process group
    QProcess *m_process = nullptr;
    bool m_failed = false;
    bool m_letGo = false; // ended without waiting: its folder goes off the window's thread
};
