#include "PhoneGeocoder.h"

#include "Utf.h"

#include <cstddef>

#include <phonenumbers/geocoding/phonenumber_offline_geocoder.h>
#include <phonenumbers/phonenumberutil.h>
#include <unicode/locid.h>

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberOfflineGeocoder;
using i18n::phonenumbers::PhoneNumberUtil;

namespace {

// libphonenumber refuses a text of more than 250 UTF-8 bytes, but only after
// its first regular expression has run over all of it, which for a pasted
// 30,000 digits takes half a minute. A text of more UTF-16 units has at least
// as many bytes, so refusing it here gives the library's own answer, at once.
// Written out in full, with country code, spaces and dashes, a number (at
// most 15 digits) takes a tenth of that.
constexpr std::size_t kLongestNumberText = 250;

} // namespace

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
