#pragma once

#include "OfflineGeocoder.h"

#include <memory>

namespace i18n::phonenumbers {
class PhoneNumberOfflineGeocoder;
}

// Places a number with the prefix tables built into libphonenumber's
// geocoding library: nothing is read from disk and nothing is asked of
// the network.
class PhoneGeocoder : public lookup::OfflineGeocoder {
public:
    PhoneGeocoder();
    ~PhoneGeocoder() override;

    // A number without a country code is read as a Chinese one.
    std::u16string Describe(std::u16string_view number) const override;

private:
    std::unique_ptr<i18n::phonenumbers::PhoneNumberOfflineGeocoder> m_geocoder;
};
