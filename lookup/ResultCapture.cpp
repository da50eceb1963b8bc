#include "ResultCapture.h"

#include "QueryRules.h"
#include "Unit_Zelqua_StringSearch.h"
#include "Utf.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace lookup {

namespace {

bool IsTrimmed(char16_t c)
{
    return c <= u' ';
}

// Only codes 32 and below: a no-break or ideographic space at either end stays.
std::u16string_view Trim(std::u16string_view text)
{
    while (!text.empty() && IsTrimmed(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsTrimmed(text.back()))
        text.remove_suffix(1);
    return text;
}

// Everything a text box would start a new line at.
bool IsLineBreak(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == u'\u0085'
        || c == u'\u2028' || c == u'\u2029';
}

// Controls (C0, DEL, C1) and the format characters (Unicode's Cf: direction
// marks, zero-width spaces and joiners, the soft hyphen, the byte-order mark,
// tags...): a line that shows as «北京 移动» must also be that line, for the
// list and for screen readers. Line breaks and tabs are made spaces before.
bool IsControl(char32_t c)
{
    return c < U' ' || (c >= U'\u007f' && c <= U'\u009f');
}

// Unicode 15's category Cf.
bool IsFormat(char32_t c)
{
    struct Range {
        char32_t first;
        char32_t last;
    };
    static constexpr Range kFormat[] = {
        {0x00AD, 0x00AD}, {0x0600, 0x0605}, {0x061C, 0x061C}, {0x06DD, 0x06DD}, {0x070F, 0x070F},
        {0x0890, 0x0891}, {0x08E2, 0x08E2}, {0x180E, 0x180E}, {0x200B, 0x200F}, {0x202A, 0x202E},
        {0x2060, 0x2064}, {0x2066, 0x206F}, {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB}, {0x110BD, 0x110BD},
        {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
        {0xE0020, 0xE007F},
    };
    return std::any_of(std::begin(kFormat), std::end(kFormat),
                       [c](const Range &r) { return c >= r.first && c <= r.last; });
}

// innerText puts line breaks between blocks and tabs between table cells;
// a result must stay one line.
std::u16string JoinLines(std::u16string_view text)
{
    std::u16string joined;
    joined.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\t') {
            joined.push_back(u' ');
            continue;
        }
        if (!IsLineBreak(text[i])) {
            // A pair is one character: the supplementary format characters
            // (tags, musical and shorthand controls) go whole.
            if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
                const char32_t c = FromSurrogates(text[i], text[i + 1]);
                if (!IsFormat(c))
                    joined.append(text.substr(i, 2));
                ++i;
                continue;
            }
            if (!IsControl(text[i]) && !IsFormat(text[i]))
                joined.push_back(text[i]);
            continue;
        }
        joined.push_back(u' ');
        while (i + 1 < text.size() && IsLineBreak(text[i + 1]))
            ++i;
    }
    return joined;
}

} // namespace

std::u16string ExtractCandidate(std::u16string_view pageText)
{
    const std::size_t marker = pageText.find(kLocationMarker);
    if (marker == std::u16string_view::npos)
        return {};
    std::u16string_view candidate = Trim(pageText.substr(marker + kLocationMarker.size()));
    const std::size_t stop = candidate.find(kStopMarker);
    if (stop == std::u16string_view::npos)
        return {};
    // Joined before the last trim: a break at either end must not leave a space there.
    std::u16string line(Trim(JoinLines(candidate.substr(0, stop))));
    if (line.size() > kLongestLine)
        return {};
    return line;
}

ResultCapture::ResultCapture(LookupBrowser &browser, ResultsList &results, SameLine sameLine)
    : m_browser(browser)
    , m_results(results)
    , m_sameLine(std::move(sameLine))
{
}

CaptureOutcome ResultCapture::StatusTextChange(std::u16string_view statusText)
{
    if (statusText != kCompletedStatus)
        return CaptureOutcome::NotFinished;

    m_candidate.clear(); // an unreadable page has none
    m_detour.clear();
    // A load that failed before any page came has nothing to read either way.
    const std::optional<LoadFailure> failure = m_browser.PageLoadFailure();
    const bool pageCame = !failure || failure->kind == LoadFailure::Kind::HttpStatus;
    const std::string address = m_browser.PageAddress();
    if (pageCame && address != kBlankAddress && !IsSearchPage(address)) {
        m_detour = address;
        return CaptureOutcome::Detour;
    }
    m_candidate = ExtractCandidate(m_browser.PageText());
    const std::u16string &candidate = m_candidate;
    if (candidate.empty())
        return CaptureOutcome::NoCandidate;
    if (!WildcardMatch(candidate, kAcceptPattern))
        return CaptureOutcome::Rejected;
    if (IsListed(candidate))
        return CaptureOutcome::Repeat;

    m_results.Add(candidate);
    m_browser.Stop();
    m_browser.Navigate(kBlankAddress);
    return CaptureOutcome::Appended;
}

void ResultCapture::Clear()
{
    m_results.Clear();
}

bool ResultCapture::IsListed(std::u16string_view candidate) const
{
    const std::vector<std::u16string> lines = m_results.Lines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::u16string &line) { return m_sameLine(line, candidate); });
}

} // namespace lookup
