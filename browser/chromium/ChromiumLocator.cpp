#include "ChromiumLocator.h"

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

QString ChromiumLocator::notFoundMessage()
{
    return QStringLiteral("找不到 Chromium 浏览器。请安装 chromium（或 %1）后再查询。")
        .arg(executableNames().mid(1).join(QStringLiteral("、")));
}
