#include "Unit_Zelqua_StringSearch.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

using View = std::u16string_view;
constexpr char16_t kStar = u'*';
constexpr char16_t kAny = u'?';

// Every match first scans the whole subject for its end, so this looks at
// four units a step: a word holds a 0 unit exactly when some lane's top bit
// is set after taking 1 from every lane but was clear before.
View UpToTerminator(View text)
{
    constexpr std::uint64_t kLaneOnes = 0x0001000100010001;
    constexpr std::uint64_t kLaneTops = 0x8000800080008000;
    std::size_t i = 0;
    for (; text.size() - i >= 4; i += 4) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, sizeof word);
        if (((word - kLaneOnes) & ~word & kLaneTops) != 0)
            break;
    }
    while (i < text.size() && text[i] != u'\0')
        ++i;
    return text.substr(0, i);
}

// True when the segment (no stars, may hold "?") matches text of the same length.
bool SegmentMatchesAt(View text, std::size_t at, View segment)
{
    for (std::size_t i = 0; i < segment.size(); ++i) {
        if (segment[i] != kAny && segment[i] != text[at + i])
            return false;
    }
    return true;
}

// Leftmost position in text[from, limit) where the segment starts and fits
// before limit, or View::npos.
std::size_t FindSegment(View text, std::size_t from, std::size_t limit, View segment)
{
    if (limit < from || limit - from < segment.size())
        return View::npos;
    const View window = text.substr(from, limit - from);
    if (segment.find(kAny) == View::npos) {
        const std::size_t at = window.find(segment);
        return at == View::npos ? at : from + at;
    }
    // Anchor on the first literal unit so the common case still scans with find.
    const std::size_t lead = segment.find_first_not_of(kAny);
    if (lead == View::npos)
        return from;
    const std::size_t lastStart = window.size() - segment.size();
    std::size_t probe = lead;
    while (true) {
        probe = window.find(segment[lead], probe);
        if (probe == View::npos || probe - lead > lastStart)
            return View::npos;
        if (SegmentMatchesAt(window, probe - lead, segment))
            return from + probe - lead;
        ++probe;
    }
}

// Ordinary glob semantics, where a star may also match the empty run at the
// end of the subject. Leftmost placement of each segment between stars is
// enough: any later placement leaves less room for the segments after it.
bool Glob(View subject, View pattern)
{
    const std::size_t firstStar = pattern.find(kStar);
    if (firstStar == View::npos)
        return subject.size() == pattern.size() && SegmentMatchesAt(subject, 0, pattern);

    const std::size_t lastStar = pattern.rfind(kStar);
    const View head = pattern.substr(0, firstStar);
    const View tail = pattern.substr(lastStar + 1);
    if (subject.size() < head.size() + tail.size())
        return false;
    if (!SegmentMatchesAt(subject, 0, head))
        return false;
    const std::size_t tailAt = subject.size() - tail.size();
    if (!SegmentMatchesAt(subject, tailAt, tail))
        return false;

    std::size_t pos = head.size();
    std::size_t p = firstStar + 1;
    while (p < lastStar) {
        const std::size_t end = pattern.find(kStar, p);
        const View segment = pattern.substr(p, end - p);
        p = end + 1;
        if (segment.empty())
            continue;
        const std::size_t at = FindSegment(subject, pos, tailAt, segment);
        if (at == View::npos)
            return false;
        pos = at + segment.size();
    }
    return true;
}

} // namespace

bool WildcardMatch(std::u16string_view Subject, std::u16string_view Pattern)
{
    const View subject = UpToTerminator(Subject);
    View pattern = UpToTerminator(Pattern);

    // Two or more trailing stars: the last one matches the rest only while
    // some subject is left for the stars before it to be passed over, so the
    // pattern up to its trailing stars must fit a proper prefix of the subject.
    const std::size_t keep = pattern.find_last_not_of(kStar) + 1; // npos + 1 == 0
    if (pattern.size() - keep >= 2) {
        if (subject.empty())
            return false;
        pattern = pattern.substr(0, keep + 1);
        return Glob(subject.substr(0, subject.size() - 1), pattern);
    }
    return Glob(subject, pattern);
}
