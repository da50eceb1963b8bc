#pragma once

#include "OfflineGeocoder.h"

#include <cstddef>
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

    // libphonenumber refuses a text of more than 250 UTF-8 bytes, but only
    // after its first regular expression has run over all of it, which for a
    // pasted 30,000 digits takes half a minute. A text of more UTF-16 units
    // has at least as many bytes, so refusing it first gives the library's
    // own answer, at once. Written out in full, with country code, spaces
    // and dashes, a number (at most 15 digits) takes a tenth of that.
    static constexpr std::size_t kLongestNumberText = 250;

    // A number without a country code is read as a Chinese one; a text
    // longer than kLongestNumberText is no number.
    std::u16string Describe(std::u16string_view number) const override;

private:
    std::unique_ptr<i18n::phonenumbers::PhoneNumberOfflineGeocoder> m_geocoder;
};
