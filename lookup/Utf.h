#pragma once

#include <string>
#include <string_view>

namespace lookup {

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD, as a browser does.
std::string ToUtf8(std::u16string_view text);
// UTF-8 to UTF-16; a byte that starts no valid sequence becomes U+FFFD.
std::u16string FromUtf8(std::string_view text);

} // namespace lookup
