// The offline geocoder over any text, as a paste leaves it in the number box:
// run with libFuzzer's per-input time limit, so a text it takes long over is
// a failure like a crash. Aborts when a text too long for any number gets a
// place, or one text gets two different answers.
// Input: the text, read as lenient UTF-8.
#include "FuzzText.h"
#include "PhoneGeocoder.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Past the geocoder's bound of 250 units, so both sides of it are tried.
constexpr std::size_t kMaxUnits = 1024;

const PhoneGeocoder &Geocoder()
{
    static const PhoneGeocoder geocoder;
    return geocoder;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The library's tables and singletons are made once, not in the first input.
    Geocoder().Describe(u"13800138000");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::u16string text = fuzz::DecodeUnits(fuzz::Bytes(data, size), kMaxUnits);
    const std::u16string place = Geocoder().Describe(text);
    if (text.size() > PhoneGeocoder::kLongestNumberText && !place.empty()) {
        std::fprintf(stderr, "a text of %zu units got a place\n", text.size());
        std::abort();
    }
    if (Geocoder().Describe(text) != place) {
        std::fprintf(stderr, "the same text got two answers\n");
        std::abort();
    }
    return 0;
}
