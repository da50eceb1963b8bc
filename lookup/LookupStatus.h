#pragma once

#include "LookupBrowser.h"
#include "ResultCapture.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lookup {

// The one line the status bar shows about the latest lookup.

// The most of a number the status line shows. A pasted text can be 32,767
// characters, which the bar can neither show nor lay out and a screen reader
// would read out digit by digit; a real number, written out with its country
// code and spaces, is under 20.
inline constexpr std::size_t kLongestShownNumber = 32;

// The number as the status line shows it: one longer than that is cut to
// fit, with «…» for the rest.
std::u16string ShownNumber(std::u16string_view number);

// While the page loads: «正在查询 NUMBER…».
std::u16string LoadingStatus(std::u16string_view number);

// A load's failure in a few words of Chinese: «连接被拒绝», «HTTP 状态 503».
std::u16string FailureReason(const LoadFailure &failure);

// How a finished page ended the lookup. line is the capture's candidate;
// pageAddress the address of the page the load ended on; failure is the
// load's, if it failed; offline the geocoder's place for the number, empty
// when it has none. Appended and Repeat name the line; a lookup without a
// line says why (a detour names the host it went to) and adds the offline
// answer.
std::u16string OutcomeStatus(CaptureOutcome outcome, std::u16string_view line, std::string_view pageAddress,
                             const std::optional<LoadFailure> &failure, std::u16string_view offline);

// The lookup without a line in a few words, for a status bar that cannot
// show OutcomeStatus's line whole beside its button: «连接被拒绝»,
// «HTTP 503», «无归属地信息», «可能需要验证». Empty for Appended and Repeat.
std::u16string ShortReason(CaptureOutcome outcome, const std::optional<LoadFailure> &failure);

// The offline answer's label in OutcomeStatus's line, and in the few words.
inline constexpr std::u16string_view kOfflineLabel = u"离线数据：";
inline constexpr std::u16string_view kShortOfflineLabel = u"离线：";

// The page's text could not be read: «无法读取页面：REASON»; with no
// browser at all, the browser's own message.
std::u16string ReadErrorStatus(const PageTextError &error);

} // namespace lookup
