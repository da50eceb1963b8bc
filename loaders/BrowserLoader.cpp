/*
 * Tries the browser modules in order and returns the first factory that reports itself available.
 * If none does, the last one that loaded is returned, so callers may get an unavailable factory;
 * null means no module loaded.
 */
#include "BrowserLoader.h"

#include "BrowserFactory.h"
#include "BrowserModules.h"
#include "ModuleLoader.h"

#include <QStringList>

BrowserFactory *BrowserLoader::Load()
{
    // QUORVANE_BROWSER names one binding (chromium or webengine) to use.
    const QString chosen = qEnvironmentVariable("QUORVANE_BROWSER");
    // A chosen binding is the only one tried, with no fallback: webengine gives just
    // quorvane-webengine.
    const QStringList modules = chosen.isEmpty() ? QString::fromLatin1(kBrowserModules).split(u',')
                                                 : QStringList{QStringLiteral("quorvane-") + chosen};
    BrowserFactory *found = nullptr;
    QStringList failures;
    for (const QString &module : modules) {
        QString error;
        auto *factory = qobject_cast<BrowserFactory *>(ModuleLoader::Load(module, BrowserFactory_iid, error));
        if (!factory) {
            failures.append(error);
            continue;
        }
        found = factory;
        if (factory->IsAvailable())
            return factory;
    }
    if (!found)
        qWarning("No browser module could be loaded:\n%s", qPrintable(failures.join(u'\n')));
    return found;
}
