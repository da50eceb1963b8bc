#pragma once

namespace lookup {

// The languages every lookup browser asks pages in, most wanted first, as
// navigator.languages lists them: the service, the captions the capture
// reads and the program are all Chinese.
inline constexpr char kPageLanguages[] = "zh-CN,zh";
// The same as the Accept-Language header says them.
inline constexpr char kAcceptLanguage[] = "zh-CN,zh;q=0.9";

} // namespace lookup
