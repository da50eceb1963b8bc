#include "ChromiumProcess.h"

#include "ChromiumLocator.h"
#include "ChromiumSwitches.h"
#include "JoinedThreads.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Where the browser reads commands and writes answers, as --remote-debugging-pipe has it.
constexpr int kChildCommandFd = 3;
constexpr int kChildAnswerFd = 4;

// Each run's private folder in the runtime folder: the prefix, then six
// characters QTemporaryDir picks.
const QString kFolderPrefix = QStringLiteral("quorvane-chromium-");
// Held locked by the program for as long as its folder lives, and let go
// by the system when the program goes, however it goes.
const QString kOwnerLock = QStringLiteral("owner.lock");
// The on-device models' manifest the browser reads instead of asking for it.
const QString kModelManifest = QStringLiteral("model-manifest.json");

// A profile takes a few MB; a folder with less room than this would leave
// the browser to fail as it starts writing it.
constexpr qint64 kLeastFreeSpace = qint64(16) << 20;

// A folder to make the private folder in: an absolute path to a folder this
// user may write in, and the user's own, or (shared) one whose sticky bit
// keeps every other user from removing what is made there. Never the root
// folder, which is root's own.
bool isFolderFor(const QString &path, bool shared)
{
    if (!path.startsWith(u'/') || QDir::cleanPath(path) == QLatin1String("/"))
        return false;
    const QByteArray encoded = QFile::encodeName(path);
    struct stat status {};
    if (::stat(encoded.constData(), &status) != 0 || !S_ISDIR(status.st_mode))
        return false;
    if (status.st_uid != ::getuid() && !(shared && (status.st_mode & S_ISVTX) != 0))
        return false;
    return ::access(encoded.constData(), W_OK | X_OK) == 0;
}

bool isFull(const QString &folder)
{
    const QStorageInfo storage(folder);
    return storage.isValid() && storage.bytesAvailable() < kLeastFreeSpace;
}

// In the child between fork and exec: only async-signal-safe calls.
void placeAt(int fd, int target)
{
    if (fd == target)
        ::fcntl(fd, F_SETFD, 0); // keeps it across exec
    else
        ::dup2(fd, target);      // the copy is kept across exec
}

// A program killed with SIGKILL leaves its folder behind (its browser dies
// with it). A folder is taken for abandoned only when it is a folder of
// this user's, not a link, and its owner's lock can be had: a folder still
// being made has no lock yet and is left alone.
void removeAbandonedFolders(const QString &runtime)
{
    const QStringList names = QDir(runtime).entryList({kFolderPrefix + QStringLiteral("??????")},
                                                      QDir::Dirs | QDir::NoSymLinks | QDir::Hidden);
    for (const QString &name : names) {
        const QString folder = runtime + u'/' + name;
        struct stat status {};
        if (::lstat(QFile::encodeName(folder).constData(), &status) != 0 || !S_ISDIR(status.st_mode)
            || status.st_uid != ::getuid())
            continue;
        const int lock = ::open(QFile::encodeName(folder + u'/' + kOwnerLock).constData(),
                                O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (lock < 0)
            continue;
        if (::flock(lock, LOCK_EX | LOCK_NB) == 0)
            QDir(folder).removeRecursively();
        ::close(lock);
    }
}

} // namespace

ChromiumProcess::ChromiumProcess(QObject *parent)
    : QObject(parent)
{
}

ChromiumProcess::~ChromiumProcess()
{
    if (m_process) {
        m_process->disconnect(this);
        if (m_process->state() != QProcess::NotRunning && !m_process->waitForFinished(kCloseWaitMs)) {
            m_process->kill();
            m_process->waitForFinished(kKilledWaitMs);
        }
        delete m_process;
    }
    // A profile is hundreds of files, and helpers of a browser that was
    // killed may still be writing them: a browser let go while the window
    // stays is cleared away off the window's thread. The program's end
    // waits for that; the folder's lock is held until it is gone.
    if (m_folder)
        m_folder->setAutoRemove(false);
    const auto clearAway = [group = m_group, folder = dataFolder(), lock = m_ownerLock] {
        if (group > 0)
            ::kill(-pid_t(group), SIGKILL);
        for (int tries = 0; !folder.isEmpty() && QFileInfo::exists(folder) && tries < 40; ++tries) {
            if (!QDir(folder).removeRecursively())
                ::usleep(50 * 1000);
        }
        if (lock >= 0)
            ::close(lock);
    };
    // On a thread of its own, so that no lookup waits behind it.
    if (m_letGo)
        runJoined("quorvane-clear", clearAway);
    else
        clearAway();
}

void ChromiumProcess::end()
{
    m_letGo = true;
    disconnect(this, &ChromiumProcess::failed, nullptr, nullptr);
    if (!m_process || m_process->state() == QProcess::NotRunning) {
        deleteLater();
        return;
    }
    connect(m_process, &QProcess::finished, this, &QObject::deleteLater);
    QTimer::singleShot(kCloseWaitMs, m_process, &QProcess::kill);
}

QString ChromiumProcess::quitMessage()
{
    return QStringLiteral("Chromium 浏览器意外退出了。请再查询一次，程序会重新启动它。");
}

QString ChromiumProcess::diskFullMessage()
{
    return QStringLiteral("磁盘空间不足，Chromium 浏览器无法保存它的临时文件。请腾出一些空间后再查询。");
}

QString ChromiumProcess::oddAnswerMessage()
{
    return QStringLiteral("Chromium 浏览器没有按预期应答。请再查询一次，程序会重新启动它。");
}

QString ChromiumProcess::noAnswerMessage()
{
    return QStringLiteral("Chromium 浏览器没有应答。请再查询一次，程序会重新启动它。");
}

QString ChromiumProcess::dataFolder() const
{
    return m_folder ? m_folder->path() : QString();
}

qint64 ChromiumProcess::processId() const
{
    return m_process ? m_process->processId() : 0;
}

QStringList ChromiumProcess::parentFolders()
{
    QStringList folders;
    if (const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR"); isFolderFor(runtime, false))
        folders.append(runtime);
    for (const QString &temporary : {qEnvironmentVariable("TMPDIR"), QStringLiteral("/tmp")}) {
        if (isFolderFor(temporary, true) && !folders.contains(temporary))
            folders.append(temporary);
    }
    return folders;
}

// In the first of the parent folders where it can be made whole; one too
// full for a profile is passed over.
std::optional<QString> ChromiumProcess::makeDataFolder()
{
    bool full = false;
    for (const QString &parent : parentFolders()) {
        removeAbandonedFolders(parent);
        if (isFull(parent)) {
            full = true;
            continue;
        }
        if (makeDataFolderIn(parent))
            return std::nullopt;
        full = full || isFull(parent);
        if (m_ownerLock >= 0)
            ::close(std::exchange(m_ownerLock, -1));
        m_folder.reset();
    }
    return full ? diskFullMessage() : QStringLiteral("无法为 Chromium 浏览器建立临时文件夹：运行时文件夹（XDG_RUNTIME_DIR）和临时文件夹都不存在或不可写入。");
}

bool ChromiumProcess::makeDataFolderIn(const QString &parent)
{
    // QTemporaryDir makes it readable by its owner only.
    m_folder = std::make_unique<QTemporaryDir>(parent + u'/' + kFolderPrefix + QStringLiteral("XXXXXX"));
    if (!m_folder->isValid() || !lockDataFolder())
        return false;
    const QDir root(m_folder->path());
    const auto write = [this](const QString &name, const char *text) {
        QFile file(m_folder->filePath(name));
        return file.open(QIODevice::WriteOnly) && file.write(text) == qint64(qstrlen(text)) && file.flush();
    };
    return root.mkpath(QStringLiteral("profile/Default")) && root.mkpath(QStringLiteral("runtime"))
        && root.mkpath(QStringLiteral("bin")) && root.mkpath(QStringLiteral("tmp"))
        && root.mkpath(QStringLiteral("home/.config"))
        && root.mkpath(QStringLiteral("home/.cache")) && root.mkpath(QStringLiteral("home/.local/share"))
        && write(kModelManifest, ChromiumSwitches::kEmptyModelManifest)
        && write(QStringLiteral("profile/Default/Preferences"), ChromiumSwitches::kPreferences);
}

// The lock is made under another name and locked before it takes its own,
// so that no other program can find it unlocked. Not inherited by the browser.
bool ChromiumProcess::lockDataFolder()
{
    const QByteArray making = QFile::encodeName(m_folder->filePath(kOwnerLock + QStringLiteral(".new")));
    m_ownerLock = ::open(making.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_ownerLock < 0)
        return false;
    return ::flock(m_ownerLock, LOCK_EX | LOCK_NB) == 0
        && ::rename(making.constData(), QFile::encodeName(m_folder->filePath(kOwnerLock)).constData()) == 0;
}

std::optional<ChromiumProcess::PipeEnds> ChromiumProcess::start()
{
    const QString found = ChromiumLocator::findExecutable();
    if (found.isEmpty()) {
        fail(ChromiumLocator::notFoundMessage());
        return std::nullopt;
    }
    const QString program = ChromiumLocator::programBehind(found);
    if (const std::optional<QString> error = makeDataFolder()) {
        fail(*error);
        return std::nullopt;
    }

    // commands[1] and answers[0] are the child's; all four close on exec,
    // so only the copies at 3 and 4 reach the browser.
    int commands[2];
    int answers[2];
    if (::pipe2(commands, O_CLOEXEC) != 0) {
        fail(QStringLiteral("无法启动 Chromium 浏览器：无法建立与它通信的管道。"));
        return std::nullopt;
    }
    if (::pipe2(answers, O_CLOEXEC) != 0) {
        ::close(commands[0]);
        ::close(commands[1]);
        fail(QStringLiteral("无法启动 Chromium 浏览器：无法建立与它通信的管道。"));
        return std::nullopt;
    }
    const int childCommands = commands[0];
    const int childAnswers = answers[1];

    // Chromium's own stores (its key database, caches) follow HOME and the
    // XDG folders, and the settings library it links writes its own files
    // to the runtime folder: pointed inside the private folder, all of
    // them go with it.
    const QString home = m_folder->filePath(QStringLiteral("home"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_folder->filePath(QStringLiteral("runtime")));
    // Its temporary folders too: the one for its singleton socket is removed
    // only by a browser that closes, not by one killed with the program.
    environment.insert(QStringLiteral("TMPDIR"), m_folder->filePath(QStringLiteral("tmp")));
    // Chromium hands a page's mailto:, tel: and other schemes it does not
    // load to the desktop, through xdg-email or xdg-open on PATH (mailto:
    // without asking anyone), and the desktop opens a mail or phone program the user never
    // asked for. No protocol command or switch turns that off; with an empty
    // folder for PATH there is nothing to hand them to. The browser starts
    // every process of its own by its full path.
    environment.insert(QStringLiteral("PATH"), m_folder->filePath(QStringLiteral("bin")));

    m_process = new QProcess(this);
    m_process->setProcessEnvironment(environment);
    m_process->setStandardInputFile(QProcess::nullDevice());
    if (qEnvironmentVariable("QUORVANE_BROWSER_LOG") == QLatin1String("1")) {
        m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process->setStandardOutputFile(QProcess::nullDevice());
    } else {
        m_process->setStandardOutputFile(QProcess::nullDevice());
        m_process->setStandardErrorFile(QProcess::nullDevice());
    }
    const pid_t parent = ::getpid();
    m_process->setChildProcessModifier([parent, childCommands, childAnswers] {
        // Killed with the program, also when the program is killed; if the
        // program went before this took effect, nobody is left to drive it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        // A group of its own, so that every helper it leaves (the crash
        // handler is handed to init) can be ended with it.
        ::setpgid(0, 0);
        int answersFd = childAnswers;
        if (answersFd == kChildCommandFd)
            answersFd = ::fcntl(answersFd, F_DUPFD_CLOEXEC, kChildAnswerFd + 1);
        placeAt(childCommands, kChildCommandFd);
        placeAt(answersFd, kChildAnswerFd);
    });
    connect(m_process, &QProcess::errorOccurred, this, [this, program](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            fail(QStringLiteral("无法启动 Chromium 浏览器（%1）。").arg(program));
    });
    // A browser that cannot write its profile exits as it starts.
    connect(m_process, &QProcess::finished, this,
            [this] { fail(isFull(m_folder->path()) ? diskFullMessage() : quitMessage()); });

    m_process->start(program, ChromiumSwitches::arguments(m_folder->filePath(QStringLiteral("profile")),
                                                          m_folder->filePath(kModelManifest)));
    m_group = m_process->processId();
    // The parent keeps only its own ends.
    ::close(childCommands);
    ::close(childAnswers);
    return PipeEnds{answers[0], commands[1]};
}

void ChromiumProcess::fail(const QString &message)
{
    if (m_failed)
        return;
    m_failed = true;
    // From the event loop, never from inside start() or a pipe callback.
    QTimer::singleShot(0, this, [this, message] { emit failed(message); });
}
