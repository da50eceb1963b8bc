#pragma once

#include <string>
#include <string_view>

namespace lookup {

// Where a number is registered according to data kept on this machine,
// without asking anyone.
class OfflineGeocoder {
public:
    virtual ~OfflineGeocoder() = default;

    // A place in Chinese («北京市», «中国»); empty when the text is not a
    // valid phone number.
    virtual std::u16string Describe(std::u16string_view number) const = 0;
};

} // namespace lookup
