#include "BrowserLoader.h"

#include "BrowserFactory.h"

#include <QCoreApplication>
#include <QDir>
#include <QPluginLoader>

BrowserFactory *BrowserLoader::Load(QString &error)
{
    const QDir programDir(QCoreApplication::applicationDirPath());
    const QStringList places = {programDir.path(), programDir.filePath(QStringLiteral(QUORVANE_MODULE_RELATIVE_DIR))};
    QStringList failures;
    for (const QString &place : places) {
        // The loader adds the platform's suffix.
        QPluginLoader loader(QDir(place).filePath(QStringLiteral("quorvane-browser")));
        if (auto *factory = qobject_cast<BrowserFactory *>(loader.instance()))
            return factory;
        failures.append(loader.errorString());
    }
    error = failures.join(u'\n');
    return nullptr;
}
