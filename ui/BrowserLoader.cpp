/*
 * Tries the browser modules listed at build time in order and returns the factory of the first
 * that reports itself available, else the last one that loaded, else null.
 */
#include "BrowserLoader.h"

#include "BrowserFactory.h"

#include <QCoreApplication>
#include <QDir>
#include <QPluginLoader>

namespace {

BrowserFactory *LoadModule(const QString &name, QStringList &failures)
{
    const QDir programDir(QCoreApplication::applicationDirPath());
    const QStringList places = {programDir.path(), programDir.filePath(QStringLiteral(QUORVANE_MODULE_RELATIVE_DIR))};
    for (const QString &place : places) {
        // The loader adds the platform's suffix.
        QPluginLoader loader(QDir(place).filePath(name));
        // Destroying the loader does not unload its module, so the factory outlives this scope.
        if (auto *factory = qobject_cast<BrowserFactory *>(loader.instance()))
            return factory;
        failures.append(loader.errorString());
    }
    return nullptr;
}

} // namespace

BrowserFactory *BrowserLoader::Load()
{
    static const QStringList kModules = QStringLiteral(QUORVANE_BROWSER_MODULES).split(u';');
    BrowserFactory *found = nullptr;
    QStringList failures;
    for (const QString &module : kModules) {
        if (BrowserFactory *factory = LoadModule(module, failures)) {
            // Kept even if unavailable, while later modules are tried; a later one that loads
            // replaces it.
            found = factory;
            if (factory->IsAvailable())
                return factory;
        }
    }
    if (!found)
        qWarning("No browser module could be loaded:\n%s", qPrintable(failures.join(u'\n')));
    return found;
}
