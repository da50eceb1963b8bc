#include "PhoneGeocoder.h"

#include "Utf.h"

#include <phonenumbers/geocoding/phonenumber_offline_geocoder.h>
#include <phonenumbers/phonenumberutil.h>
#include <unicode/locid.h>

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberOfflineGeocoder;
using i18n::phonenumbers::PhoneNumberUtil;

PhoneGeocoder::PhoneGeocoder()
    : m_geocoder(std::make_unique<PhoneNumberOfflineGeocoder>())
{
}

PhoneGeocoder::~PhoneGeocoder() = default;

std::u16string PhoneGeocoder::Describe(std::u16string_view number) const
{
    if (number.size() > kLongestNumberText)
        return {};
    const PhoneNumberUtil &util = *PhoneNumberUtil::GetInstance();
    PhoneNumber parsed;
    if (util.Parse(lookup::ToUtf8(number), "CN", &parsed) != PhoneNumberUtil::NO_PARSING_ERROR)
        return {};
    // Parsing accepts any run of digits; only a number the numbering plan
    // knows has a place.
    if (!util.IsValidNumber(parsed))
        return {};
    // Simplified Chinese; the tables fall back to the country's name when
    // they know no closer place.
    return lookup::FromUtf8(m_geocoder->GetDescriptionForNumber(parsed, icu::Locale::getChinese()));
}
