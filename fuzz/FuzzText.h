#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace fuzz {

using Bytes = std::span<const std::uint8_t>;

// Turns fuzzer bytes into UTF-16 code units the way a lenient UTF-8 reader
// would, so seeds can be written as plain text. Nothing is rejected: three
// byte forms give any 16-bit unit (lone surrogates included), four byte forms
// give surrogate pairs, and a byte that starts no valid form becomes a low
// surrogate of its own (U+DC80 and up), so every unit stays reachable.
inline std::u16string DecodeUnits(Bytes bytes, std::size_t maxUnits)
{
    std::u16string units;
    std::size_t i = 0;
    auto continuation = [&](std::size_t at) { return at < bytes.size() && (bytes[at] & 0xC0) == 0x80; };
    while (i < bytes.size() && units.size() < maxUnits) {
        const std::uint8_t lead = bytes[i];
        std::size_t length = 1;
        std::uint32_t value = lead;
        if (lead >= 0xC0 && lead < 0xE0) {
            length = 2;
            value = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead < 0xF0) {
            length = 3;
            value = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead < 0xF8) {
            length = 4;
            value = lead & 0x07u;
        }
        bool whole = lead < 0x80 || length > 1;
        for (std::size_t k = 1; whole && k < length; ++k) {
            whole = continuation(i + k);
            if (whole)
                value = (value << 6) | (bytes[i + k] & 0x3F);
        }
        if (!whole) {
            units.push_back(static_cast<char16_t>(0xDC00 | lead));
            i += 1;
            continue;
        }
        i += length;
        if (length < 4) {
            units.push_back(static_cast<char16_t>(value));
            continue;
        }
        const std::uint32_t above = (value - 0x10000) & 0xFFFFF;
        units.push_back(static_cast<char16_t>(0xD800 | (above >> 10)));
        if (units.size() < maxUnits)
            units.push_back(static_cast<char16_t>(0xDC00 | (above & 0x3FF)));
    }
    return units;
}

} // namespace fuzz
