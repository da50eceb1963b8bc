#pragma once

#include "LookupBrowser.h"
#include "ResultsList.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace lookup {

inline constexpr std::u16string_view kCompletedStatus = u"完成";
inline constexpr std::u16string_view kLocationMarker = u"手机归属地";
inline constexpr std::u16string_view kStopMarker = u"查";
inline constexpr std::u16string_view kAcceptPattern = u"*手机号码*";
inline constexpr std::string_view kBlankAddress = "about:blank";

// The longest line a location can be. A real one («手机号码 13800138000
// 广东 广州 移动») is under 100 characters; a block five times that is no
// location but a page that lost its "查", or one built to flood the list.
// Longer ones are left out before they reach the list or the status line.
inline constexpr std::size_t kLongestLine = 500;

// Whether two lines are the same result; the window passes a locale-aware,
// case-insensitive comparison.
using SameLine = std::function<bool(std::u16string_view, std::u16string_view)>;

enum class CaptureOutcome {
    NotFinished, // status text was not "完成"; the page was not read
    NoCandidate, // no location block on the page
    Rejected,    // a candidate without "手机号码"
    Detour,      // the page is not the search service's own; nothing was read from it
    Repeat,      // already in the list; the browser stays where it is
    Appended,    // added, and the browser was sent to about:blank
};

// The home-location text of a page: what follows "手机归属地" up to the
// next "查", trimmed, on one line, without control characters or
// direction marks. Empty when the page has none, or when that is longer
// than kLongestLine.
std::u16string ExtractCandidate(std::u16string_view pageText);

// Turns the finished page in the browser into one new line of the list.
class ResultCapture {
public:
    ResultCapture(LookupBrowser &browser, ResultsList &results, SameLine sameLine);

    // Throws PageTextError when the finished page cannot be read; the list
    // and the browser are then left as they were.
    CaptureOutcome StatusTextChange(std::u16string_view statusText);
    void Clear();
    // The candidate of the latest page read; empty before any.
    const std::u16string &Candidate() const { return m_candidate; }
    // The address of the latest finished page, when it was a detour.
    const std::string &DetourAddress() const { return m_detour; }

private:
    bool IsListed(std::u16string_view candidate) const;

    LookupBrowser &m_browser;
    ResultsList &m_results;
    SameLine m_sameLine;
    std::u16string m_candidate;
    std::string m_detour;
};

} // namespace lookup
