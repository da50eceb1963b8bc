#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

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

// Why a page could not be loaded. A page the server answered with an error
// status was loaded, but is reported as failed too.
struct LoadFailure {
    enum class Kind {
        Refused,      // connection refused
        HostNotFound, // the name does not resolve
        TimedOut,     // no end within kLoadTimeLimit, or the network's own timeout
        Unresponsive, // loaded, but its text was not given within kLoadTimeLimit
        Certificate,  // the server's certificate is not valid
        HttpStatus,   // the server answered with status 400 or above
        Network,      // any other network error
    };

    Kind kind = Kind::Network;
    int httpStatus = 0; // for HttpStatus

    bool operator==(const LoadFailure &) const = default;
};

// The failure of an engine's network error, by its name ("net::ERR_CONNECTION_REFUSED"
// or "ERR_CONNECTION_REFUSED"). Nothing for a load that was only stopped (ERR_ABORTED)
// and for a name that is no error.
std::optional<LoadFailure> NetErrorFailure(std::string_view name);

// The languages every lookup browser asks pages in, most wanted first, as
// navigator.languages lists them: the service, the captions the capture
// reads and the program are all Chinese.
inline constexpr char kPageLanguages[] = "zh-CN,zh";
// The same as the Accept-Language header says them.
inline constexpr char kAcceptLanguage[] = "zh-CN,zh;q=0.9";

// A lookup that has not ended by then is stopped: a load as timed out, a
// page that loaded but gave no text as unresponsive. Either way the page,
// and the renderer that holds it, are discarded, and the next lookup gets
// fresh ones.
inline constexpr std::chrono::seconds kLoadTimeLimit{20};

// A tool like this is asked a few numbers and then left open for hours: after
// this long without a lookup the browser is let go, its processes ended, and
// the next query starts it again as the first query of a run does.
inline constexpr std::chrono::minutes kIdleRelease{5};

// A navigation whose page has shown nothing new this long after it was
// asked for has its page's renderer asked for a trivial answer; one that
// gives none in as long again is stuck in a script (one that loops as its
// page is left, say), and the navigation goes to a fresh page, once. A
// renderer that answers is only waiting for the server.
inline constexpr std::chrono::seconds kRendererCheck{2};

// A browser driven over a pipe answers its own commands (contexts, pages,
// the request filter) from its main process in milliseconds; the longest
// wait is its start, under a second even on two loaded cores. One that owes
// such an answer this long, with nothing on its pipe meanwhile, will not
// give it: it is ended like one that died, and the next lookup starts a
// fresh one. Half the load's limit, so that a lookup waiting for it is told
// why, not that the page timed out.
inline constexpr std::chrono::seconds kBrowserAnswerLimit{10};

// How long a browser waits, for its own tests to shorten.
struct BrowserTimes {
    std::chrono::milliseconds loadTimeLimit = kLoadTimeLimit;
    std::chrono::milliseconds idleRelease = kIdleRelease;
    std::chrono::milliseconds rendererCheck = kRendererCheck;
    std::chrono::milliseconds answerLimit = kBrowserAnswerLimit;
};

// The hidden browser a lookup runs in. Loads go on in the background and
// report through status-text changes; "完成" means the page has finished
// (or failed, see PageLoadFailure) and its text can be read.
class LookupBrowser {
public:
    using StatusTextHandler = std::function<void(std::u16string_view)>;

    virtual ~LookupBrowser() = default;

    // Starts loading the address (an encoded URL) and returns at once.
    virtual void Navigate(std::string_view address) = 0;
    // Cancels the current load, if any.
    virtual void Stop() = 0;
    // The body text of the page that last finished loading; throws
    // PageTextError when the document has no body or no readable text, and
    // BrowserError when there is no browser. A load that failed on the
    // network gives the empty text. Kept by the browser until its next
    // report: a huge page's text is not copied to be searched.
    virtual const std::u16string &PageText() = 0;
    // Why the page that last finished loading failed; nothing when it loaded.
    virtual std::optional<LoadFailure> PageLoadFailure() const = 0;
    // The address of the page that last finished loading, as the browser
    // shows it: after the server's redirects and the page's own navigations.
    // Empty before any page, and when the load failed before a page came.
    virtual std::string PageAddress() const = 0;
    // Called on every status-text change.
    virtual void SetStatusTextHandler(StatusTextHandler handler) = 0;
};

} // namespace lookup
