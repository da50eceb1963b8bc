/*
 * Gives each caller a new PhoneGeocoder, which the caller then owns.
 */
#include "GeocoderPlugin.h"

#include "PhoneGeocoder.h"

std::unique_ptr<lookup::OfflineGeocoder> GeocoderPlugin::Create()
{
    return std::make_unique<PhoneGeocoder>();
}
