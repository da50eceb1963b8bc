#pragma once

#include "OfflineGeocoder.h"

#include <QtPlugin>

#include <memory>

// What the geocoder module offers the window. Its tables are larger than
// the rest of the program, so the window links none of it and loads the
// module when a lookup first needs an offline answer.
class GeocoderFactory {
public:
    virtual ~GeocoderFactory() = default;

    // A geocoder of its own for each caller; it may be used from any thread.
    virtual std::unique_ptr<lookup::OfflineGeocoder> Create() = 0;
};

#define GeocoderFactory_iid "example.quorvane.GeocoderFactory/1"
Q_DECLARE_INTERFACE(GeocoderFactory, GeocoderFactory_iid)
