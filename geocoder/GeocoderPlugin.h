/*
 * Declares the object Qt's plugin loader creates, with the interface id that lets qobject_cast
 * reach GeocoderFactory.
 */
#pragma once

#include "GeocoderFactory.h"

#include <QObject>

// The geocoder module's entry point.
class GeocoderPlugin : public QObject, public GeocoderFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID GeocoderFactory_iid)
    Q_INTERFACES(GeocoderFactory)

public:
    std::unique_ptr<lookup::OfflineGeocoder> Create() override;
};
