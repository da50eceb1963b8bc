#pragma once

#include <QString>

class GeocoderFactory;

// Loads the geocoder module, which brings in the geocoding tables: beside
// the program in a build, under the library folder once installed.
class GeocoderLoader {
public:
    // Null, with the reason in error, when no module can be loaded.
    static GeocoderFactory *Load(QString &error);
};
