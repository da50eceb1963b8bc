#include "PhoneGeocoder.h"
#include "Utf.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct Case {
    std::u16string number;
    std::u16string place;
};

// Each case's number, so a failure names it.
void PrintTo(const Case &c, std::ostream *out)
{
    *out << '"' << lookup::ToUtf8(c.number) << '"';
}

class PhoneGeocoderTest : public testing::TestWithParam<Case> {};

TEST_P(PhoneGeocoderTest, Describes)
{
    static const PhoneGeocoder geocoder;
    EXPECT_EQ(lookup::ToUtf8(geocoder.Describe(GetParam().number)), lookup::ToUtf8(GetParam().place));
}

INSTANTIATE_TEST_SUITE_P(Placed, PhoneGeocoderTest, testing::Values(
    Case{u"13800138000", u"北京市"},
    Case{u"13500000000", u"广东省广州市"},
    Case{u"15000000000", u"上海市"},
    // A newer mobile range the tables give no closer place for.
    Case{u"16600000000", u"中国"},
    // As people write it: country code, spaces, dashes, full-width digits.
    Case{u"+86 138 0013 8000", u"北京市"},
    Case{u"008613800138000", u"北京市"},
    Case{u"138-0013-8000", u"北京市"},
    Case{u"１３８００１３８０００", u"北京市"},
    // A Beijing landline is placed too.
    Case{u"01062345678", u"北京市"},
    // A country code other than China's is placed by its country.
    Case{u"+12025550123", u"美国"}));

INSTANTIATE_TEST_SUITE_P(NotANumber, PhoneGeocoderTest, testing::Values(
    Case{u"", u""},
    Case{u"123", u""},
    Case{u"abc", u""},
    Case{u"13.5", u""},
    // One digit too many, and far too many.
    Case{u"138001380001", u""},
    Case{u"1234567890123456789012", u""},
    // Eleven digits that no range starts with.
    Case{u"12345678901", u""},
    Case{u"13800138000abc", u""}));

// A text as long as a written number can be is still read; one unit more is
// no number, however it goes on, and is turned away before it is parsed.
INSTANTIATE_TEST_SUITE_P(Length, PhoneGeocoderTest, testing::Values(
    Case{u"13800138000" + std::u16string(PhoneGeocoder::kLongestNumberText - 11, u' '), u"北京市"},
    Case{std::u16string(PhoneGeocoder::kLongestNumberText - 11, u' ') + u"13800138000", u"北京市"},
    Case{u"13800138000" + std::u16string(PhoneGeocoder::kLongestNumberText - 10, u' '), u""},
    Case{std::u16string(32767, u'8'), u""},
    Case{std::u16string(1 << 20, u'8'), u""},
    Case{u"13800138000" + std::u16string(32756, u'手'), u""}));

} // namespace
