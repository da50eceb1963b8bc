#include "ChromiumLocator.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

QStringList ChromiumLocator::executableNames()
{
    return {QStringLiteral("chromium"), QStringLiteral("chromium-browser"), QStringLiteral("google-chrome-stable"),
            QStringLiteral("google-chrome"), QStringLiteral("microsoft-edge-stable")};
}

QString ChromiumLocator::findExecutable()
{
    for (const QString &name : executableNames()) {
        QString path = QStandardPaths::findExecutable(name);
        if (!path.isEmpty())
            return path;
    }
    return {};
}

// Debian's chromium is a shell script that sources /etc/chromium.d, probes
// the processor and the shared memory and then execs LIBDIR/APPNAME with
// switches of its own (extensions to load, GPU rasterisation), none of which
// a headless lookup browser wants. Started directly, the browser is up some
// 40 ms sooner. A script that names no such program is run as it is.
QString ChromiumLocator::programBehind(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.peek(2) != "#!")
        return path;
    const QString script = QString::fromUtf8(file.read(qint64(64) * 1024));
    const auto assigned = [&script](const QString &name) {
        const QRegularExpression assignment(QStringLiteral("^%1=([^\\s\"'$]*(?:\\$%2)?)$")
                                                .arg(name, QStringLiteral("APPNAME")),
                                            QRegularExpression::MultilineOption);
        return assignment.match(script).captured(1);
    };
    const QString appName = assigned(QStringLiteral("APPNAME"));
    QString libDir = assigned(QStringLiteral("LIBDIR"));
    libDir.replace(QStringLiteral("$APPNAME"), appName);
    if (appName.isEmpty() || !libDir.startsWith(u'/')
        || !script.contains(QStringLiteral("exec $LIBDIR/$APPNAME ")))
        return path;
    QString program = libDir + u'/' + appName;
    const QFileInfo info(program);
    if (!info.isFile() || !info.isExecutable())
        return path;
    QFile binary(program);
    if (!binary.open(QIODevice::ReadOnly) || binary.peek(4) != "\x7f" "ELF")
        return path;
    return program;
}

QString ChromiumLocator::notFoundMessage()
{
    return QStringLiteral("找不到 Chromium 浏览器。请安装 chromium（或 %1）后再查询。")
        .arg(executableNames().mid(1).join(QStringLiteral("、")));
}
