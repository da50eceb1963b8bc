#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lookup {

// Raised when the finished page's body text cannot be read.
class PageTextError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The hidden browser a lookup runs in. Loads go on in the background and
// report through status-text changes; "完成" means the page has finished
// and its text can be read.
class LookupBrowser {
public:
    using StatusTextHandler = std::function<void(std::u16string_view)>;

    virtual ~LookupBrowser() = default;

    // Starts loading the address (an encoded URL) and returns at once.
    virtual void Navigate(std::string_view address) = 0;
    // Cancels the current load, if any.
    virtual void Stop() = 0;
    // The body text of the page that last finished loading; throws
    // PageTextError when the document has no body or no readable text.
    virtual std::u16string PageText() = 0;
    // Called on every status-text change.
    virtual void SetStatusTextHandler(StatusTextHandler handler) = 0;
};

} // namespace lookup
