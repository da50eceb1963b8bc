#pragma once

#include "BrowserTimes.h"
#include "LoadFailure.h"
#include "PageLanguages.h"
#include "PageTextError.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lookup {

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
