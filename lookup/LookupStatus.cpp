/*
 * Turns the state of a lookup into Chinese text for the status bar. Outcomes with a line quote it,
 * and the others give a reason, followed by the offline place if there is one. The long and the
 * short wording share FailureReason, so they differ just where the short one must save room.
 */
#include "LookupStatus.h"

#include "QueryRules.h"
#include "Utf.h"

namespace lookup {

namespace {

std::u16string Digits(int number)
{
    // Widening char by char is enough, as std::to_string gives plain ASCII.
    std::u16string digits;
    for (const char digit : std::to_string(number))
        digits.push_back(static_cast<char16_t>(digit));
    return digits;
}

} // namespace

std::u16string ShownNumber(std::u16string_view number)
{
    if (number.size() <= kLongestShownNumber)
        return std::u16string(number);
    // One place is kept for the «…»: of 40 units 31 stay, 32 with the mark, or 30 stay when the
    // 31st is the first half of a surrogate pair.
    std::u16string_view kept = number.substr(0, kLongestShownNumber - 1);
    // Half a character would show as a box.
    if (IsHighSurrogate(kept.back()))
        kept.remove_suffix(1);
    return std::u16string(kept) + u"…";
}

std::u16string LoadingStatus(std::u16string_view number)
{
    return u"正在查询 " + ShownNumber(number) + u"…";
}

std::u16string FailureReason(const LoadFailure &failure)
{
    switch (failure.kind) {
    case LoadFailure::Kind::Refused: return u"连接被拒绝";
    case LoadFailure::Kind::HostNotFound: return u"找不到服务器";
    case LoadFailure::Kind::TimedOut: return u"连接超时";
    case LoadFailure::Kind::Unresponsive: return u"页面没有响应";
    case LoadFailure::Kind::Certificate: return u"证书无效";
    case LoadFailure::Kind::HttpStatus: return u"HTTP 状态 " + Digits(failure.httpStatus);
    // Leaves the switch for the general wording below.
    case LoadFailure::Kind::Network: break;
    }
    return u"网络错误";
}

std::u16string OutcomeStatus(CaptureOutcome outcome, std::u16string_view line, std::string_view pageAddress,
                             const std::optional<LoadFailure> &failure, std::u16string_view offline)
{
    std::u16string text;
    switch (outcome) {
    case CaptureOutcome::Appended: return u"已添加：" + std::u16string(line);
    case CaptureOutcome::Repeat: return u"已在列表中：" + std::u16string(line);
    case CaptureOutcome::NotFinished: return {};
    case CaptureOutcome::NoCandidate:
    case CaptureOutcome::Rejected:
        // A failed load is named before the missing place, since an error page has none to show
        // anyway.
        text = failure ? u"无法打开查询页面：" + FailureReason(*failure) + u"。" : u"页面上没有归属地信息。";
        break;
    case CaptureOutcome::Detour:
        text = u"查询页面被转到 " + FromUtf8(AddressHost(pageAddress)) + u"，可能需要安全验证。";
        break;
    }
    // Only outcomes without a line get this far; the others have returned above.
    if (!offline.empty())
        text += std::u16string(kOfflineLabel) + std::u16string(offline);
    return text;
}

std::u16string ShortReason(CaptureOutcome outcome, const std::optional<LoadFailure> &failure)
{
    switch (outcome) {
    case CaptureOutcome::Appended:
    case CaptureOutcome::Repeat:
    case CaptureOutcome::NotFinished: return {};
    case CaptureOutcome::NoCandidate:
    case CaptureOutcome::Rejected:
        if (!failure)
            return u"无归属地信息";
        // Shorter than FailureReason's wording: a 503 becomes «HTTP 503».
        if (failure->kind == LoadFailure::Kind::HttpStatus)
            return u"HTTP " + Digits(failure->httpStatus);
        return FailureReason(*failure);
    case CaptureOutcome::Detour: break;
    }
    return u"可能需要验证";
}

std::u16string ReadErrorStatus(const PageTextError &error)
{
    // BrowserError derives from PageTextError, so the dynamic type decides; its message stands
    // without the prefix about reading a page.
    if (dynamic_cast<const BrowserError *>(&error))
        return FromUtf8(error.what());
    return u"无法读取页面：" + FromUtf8(error.what());
}

} // namespace lookup
