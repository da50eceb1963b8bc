#pragma once

#include <string>
#include <string_view>

// The matcher's definition, transcribed as it is stated: plain recursion over
// 0-terminated copies. Exponential and deep, so only for short inputs.
namespace reference {

inline bool MatchBuf(const char16_t *s, const char16_t *p)
{
    if (p[0] == u'*' && p[1] == 0)
        return true;
    if (s[0] == 0 && p[0] != 0)
        return false;
    if (s[0] == 0)
        return true;
    switch (p[0]) {
    case u'*':
        return MatchBuf(s, p + 1) || MatchBuf(s + 1, p);
    case u'?':
        return MatchBuf(s + 1, p + 1);
    default:
        return s[0] == p[0] && MatchBuf(s + 1, p + 1);
    }
}

inline bool WildcardMatch(std::u16string_view subject, std::u16string_view pattern)
{
    const std::u16string s(subject);
    const std::u16string p(pattern);
    return MatchBuf(s.c_str(), p.c_str());
}

} // namespace reference
