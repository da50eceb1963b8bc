/*
 * Gets the module's entry object from ModuleLoader and casts it; a null stays null.
 */
#include "GeocoderLoader.h"

#include "GeocoderFactory.h"
#include "ModuleLoader.h"

GeocoderFactory *GeocoderLoader::Load(QString &error)
{
    return qobject_cast<GeocoderFactory *>(
        ModuleLoader::Load(QStringLiteral("quorvane-geocoder"), GeocoderFactory_iid, error));
}
