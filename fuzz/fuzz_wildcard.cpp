// The matcher against the plain recursive definition: any difference aborts.
// Input: pattern, a line feed, then the subject, both read as lenient UTF-8.
#include "FuzzText.h"
#include "RecursiveReference.h"
#include "Unit_Zelqua_StringSearch.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// The reference backtracks without memory, so its cost grows like
// C(subject + stars, stars); these bounds keep one run in milliseconds.
constexpr std::size_t kMaxPatternUnits = 10;
constexpr std::size_t kMaxSubjectUnits = 20;

void Print(const char *name, std::u16string_view text)
{
    std::fprintf(stderr, "%s (%zu units):", name, text.size());
    for (const char16_t unit : text)
        std::fprintf(stderr, " %04x", static_cast<unsigned>(unit));
    std::fprintf(stderr, "\n");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const fuzz::Bytes input(data, size);
    const auto split = std::find(input.begin(), input.end(), std::uint8_t{'\n'});
    const std::u16string pattern = fuzz::DecodeUnits(fuzz::Bytes(input.begin(), split), kMaxPatternUnits);
    const std::u16string subject = fuzz::DecodeUnits(
        split == input.end() ? fuzz::Bytes() : fuzz::Bytes(split + 1, input.end()), kMaxSubjectUnits);

    const bool expected = reference::WildcardMatch(subject, pattern);
    const bool actual = WildcardMatch(subject, pattern);
    if (actual != expected) {
        std::fprintf(stderr, "WildcardMatch gave %d, the definition %d\n", actual, expected);
        Print("subject", subject);
        Print("pattern", pattern);
        std::abort();
    }
    return 0;
}
