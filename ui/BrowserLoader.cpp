#include "BrowserLoader.h"

#include "BrowserFactory.h"
#include "ModuleLoader.h"

BrowserFactory *BrowserLoader::Load(QString &error)
{
    return qobject_cast<BrowserFactory *>(
        ModuleLoader::Load(QStringLiteral("quorvane-browser"), BrowserFactory_iid, error));
}
