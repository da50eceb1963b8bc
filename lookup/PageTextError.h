#pragma once

#include <stdexcept>

namespace lookup {

// Raised when the finished page's body text cannot be read. The message is
// the reason in Chinese, as the user is shown it.
class PageTextError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raised instead when there is no browser to read from: none is installed,
// it could not start, or it went away. The message is for the user too.
class BrowserError : public PageTextError {
public:
    using PageTextError::PageTextError;
};

// The reasons a page's text cannot be read, the same for every browser.
inline constexpr char kNoBodyReason[] = "页面没有正文";
inline constexpr char kNotTextReason[] = "页面正文不是文本";
inline constexpr char kUnreadableReason[] = "页面文本无法读取";
inline constexpr char kNoPageYetReason[] = "还没有加载完成的页面";
// The process that showed the page went away; the browser itself did not.
inline constexpr char kRendererCrashedReason[] = "显示页面的进程崩溃了，请再查询一次";
// No process to show a page could be started, and none will be: the
// engine's own helpers that start them went away, and only a new run of
// the program has them again.
inline constexpr char kRendererUnavailableReason[] = "显示页面的进程无法启动，请重新启动本程序";

} // namespace lookup
