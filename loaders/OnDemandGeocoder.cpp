/*
 * Loads the geocoder module inside the first Describe, then passes each number to it.
 */
#include "OnDemandGeocoder.h"

#include "GeocoderFactory.h"
#include "GeocoderLoader.h"

std::u16string OnDemandGeocoder::Describe(std::u16string_view number) const
{
    if (!m_loaded) {
        // Set before the attempt, so a failed load is neither retried nor logged again.
        m_loaded = true;
        QString error;
        if (GeocoderFactory *geocoders = GeocoderLoader::Load(error))
            m_geocoder = geocoders->Create();
        else
            qWarning("No offline geocoder: %s", qPrintable(error));
    }
    return m_geocoder ? m_geocoder->Describe(number) : std::u16string();
}
