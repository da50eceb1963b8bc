#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QString>

#include <algorithm>
#include <utility>
#include <vector>

// What the benchmarks and engine tests read of processes from /proc;
// memory in KiB.
namespace processmemory {

// The number after "NAME:" in a /proc file of "NAME: value [unit]" lines.
inline long fieldValue(const QString &path, const QByteArray &name)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

inline long rssKiB(qint64 pid)
{
    return fieldValue(QStringLiteral("/proc/%1/status").arg(pid), "VmRSS");
}

inline qint64 parentOf(qint64 pid)
{
    return fieldValue(QStringLiteral("/proc/%1/status").arg(pid), "PPid");
}

// Resident memory shared out among the processes that map it.
inline long pssKiB(qint64 pid)
{
    return fieldValue(QStringLiteral("/proc/%1/smaps_rollup").arg(pid), "Pss");
}

// The part of pssKiB() that is no file's: heaps, stacks and shared memory.
// A file's pages, the browser's program among them, are shared out among
// every process on the machine that maps them, and with them pssKiB()
// moves with whatever else runs there; this part does not.
inline long anonymousPssKiB(qint64 pid)
{
    const QString rollup = QStringLiteral("/proc/%1/smaps_rollup").arg(pid);
    return fieldValue(rollup, "Pss_Anon") + fieldValue(rollup, "Pss_Shmem");
}

// Resident memory no other process maps: what a process's own heaps cost,
// whatever else runs on the machine beside it.
inline long privateKiB(qint64 pid)
{
    const QString rollup = QStringLiteral("/proc/%1/smaps_rollup").arg(pid);
    return fieldValue(rollup, "Private_Clean") + fieldValue(rollup, "Private_Dirty");
}

// The engine's processes: every descendant of root, this process unless
// another is named (the zygote's renderers are its grandchildren).
inline std::vector<qint64> engineProcesses(qint64 root = QCoreApplication::applicationPid())
{
    std::vector<std::pair<qint64, qint64>> parents; // pid, ppid
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (numeric)
            parents.emplace_back(pid, parentOf(pid));
    }
    std::vector<qint64> found{root};
    const auto known = [&found](qint64 pid) { return std::find(found.begin(), found.end(), pid) != found.end(); };
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto &[pid, ppid] : parents) {
            if (!known(pid) && known(ppid)) {
                found.push_back(pid);
                grew = true;
            }
        }
    }
    found.erase(found.begin());
    return found;
}

// The words a process was started with. Chromium rewrites its children's
// command lines into one string of words joined by spaces.
inline QByteArrayList commandLine(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A rewritten line may be padded with NULs to the old one's length.
    QByteArrayList words;
    for (const QByteArray &word : file.readAll().split('\0')) {
        if (word.contains(" --"))
            words += word.split(' ');
        else if (!word.isEmpty())
            words.append(word);
    }
    return words;
}

// Whether a process is a renderer of Qt's engine, which keeps the words of
// the zygote it was forked from. A child Chromium's zygote forks has them too
// until it names its type, and may turn out to be its GPU process.
inline bool isQtEngineRenderer(qint64 pid)
{
    const auto isZygote = [](const QByteArrayList &words) {
        return !words.isEmpty() && words.first().endsWith("QtWebEngineProcess") && words.contains("--type=zygote");
    };
    const qint64 parent = parentOf(pid);
    return isZygote(commandLine(pid)) && isZygote(commandLine(parent));
}

// The engine's page renderers among its processes: Chromium names them by
// type, Qt's engine by their place under its zygote.
inline std::vector<qint64> rendererProcesses()
{
    std::vector<qint64> renderers;
    for (const qint64 pid : engineProcesses()) {
        if (commandLine(pid).contains("--type=renderer") || isQtEngineRenderer(pid))
            renderers.push_back(pid);
    }
    return renderers;
}

// What a process is to the figures: Chromium's type switch (with a
// utility's service), a renderer of Qt's engine, or its program's name.
inline QByteArray processKind(qint64 pid)
{
    const QByteArrayList words = commandLine(pid);
    QByteArray type, service;
    for (const QByteArray &word : words) {
        if (word.startsWith("--type="))
            type = word.mid(7);
        else if (word.startsWith("--utility-sub-type="))
            service = word.mid(19).split('.').last();
    }
    if (type.isEmpty())
        return words.isEmpty() ? QByteArray("?") : QFileInfo(QString::fromLocal8Bit(words.first())).fileName().toUtf8();
    if (isQtEngineRenderer(pid))
        return "renderer";
    return service.isEmpty() ? type : type + ':' + service;
}

// PSS and count of the engine's processes, by kind; those of root's, and
// none of this process's own, when another is named.
inline QMap<QByteArray, std::pair<long, int>> pssByKind(qint64 root = QCoreApplication::applicationPid())
{
    const qint64 self = QCoreApplication::applicationPid();
    const std::vector<qint64> own = root == self ? std::vector<qint64>{} : engineProcesses(self);
    QMap<QByteArray, std::pair<long, int>> kinds;
    for (const qint64 pid : engineProcesses(root)) {
        if (pid == self || std::find(own.begin(), own.end(), pid) != own.end())
            continue;
        auto &[pss, count] = kinds[processKind(pid)];
        pss += pssKiB(pid);
        ++count;
    }
    return kinds;
}

inline double mebibytes(long kibibytes)
{
    return static_cast<double>(kibibytes) / 1024.0;
}

} // namespace processmemory
