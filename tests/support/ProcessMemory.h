#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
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

// Resident memory shared out among the processes that map it.
inline long pssKiB(qint64 pid)
{
    return fieldValue(QStringLiteral("/proc/%1/smaps_rollup").arg(pid), "Pss");
}

// The engine's processes: every descendant of this one (the zygote's
// renderers are its grandchildren).
inline std::vector<qint64> engineProcesses()
{
    std::vector<std::pair<qint64, qint64>> parents; // pid, ppid
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (numeric)
            parents.emplace_back(pid, fieldValue(QStringLiteral("/proc/%1/status").arg(pid), "PPid"));
    }
    std::vector<qint64> found{QCoreApplication::applicationPid()};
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

// The words a process was started with.
inline QByteArrayList commandLine(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArrayList words = file.readAll().split('\0');
    if (!words.isEmpty() && words.last().isEmpty())
        words.removeLast();
    return words;
}

// Whether a process was started with the word. Chromium rewrites its
// children's command lines into one string of words.
inline bool startedWith(qint64 pid, const QByteArray &word)
{
    for (const QByteArray &words : commandLine(pid)) {
        if (words.split(' ').contains(word))
            return true;
    }
    return false;
}

// The engine's page renderers among its processes. Chromium names them by
// type; Qt's engine leaves a renderer its zygote's words, so there it is a
// zygote's child that is a zygote too.
inline std::vector<qint64> rendererProcesses()
{
    const auto isZygote = [](qint64 pid) { return startedWith(pid, "--type=zygote"); };
    std::vector<qint64> renderers;
    for (const qint64 pid : engineProcesses()) {
        const qint64 parent = fieldValue(QStringLiteral("/proc/%1/status").arg(pid), "PPid");
        if (startedWith(pid, "--type=renderer") || (isZygote(pid) && isZygote(parent)))
            renderers.push_back(pid);
    }
    return renderers;
}

inline double mebibytes(long kibibytes)
{
    return static_cast<double>(kibibytes) / 1024.0;
}

} // namespace processmemory
