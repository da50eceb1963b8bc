#pragma once

#include "OfflineGeocoder.h"

#include <memory>

// The offline geocoder, its module (the geocoding tables with it) loaded
// the first time a lookup asks for an offline answer: most lookups give
// their line and never do. Without the module it answers nothing, and says
// why in the log once.
class OnDemandGeocoder : public lookup::OfflineGeocoder {
public:
    std::u16string Describe(std::u16string_view number) const override;

private:
    mutable bool m_loaded = false;
    mutable std::unique_ptr<lookup::OfflineGeocoder> m_geocoder;
};
