#pragma once

#include "LookupBrowser.h"

#include <functional>
#include <optional>
#include <string>

namespace lookup {

// Passes everything on to the browser but the capture's move to the blank
// page after a line (its Stop and the navigation), which it holds until
// Release: the window paints the line first, and only then does the
// browser's work for it take the cores. A Stop is held until the next call
// says what it belongs to: a query's Navigate sends it on at once, with the
// query; a query's Navigate also drops a blank page still held, which
// would take its load away.
class BlankAfterPaint : public LookupBrowser {
public:
    // held runs when something is first held, for the window to call
    // Release once it has painted; without it nothing is held. The target
    // must outlive this object.
    BlankAfterPaint(LookupBrowser &target, std::function<void()> held);

    // Sends on what is held, in the order it came.
    void Release();

    void Navigate(std::string_view address) override;
    void Stop() override;
    const std::u16string &PageText() override;
    std::optional<LoadFailure> PageLoadFailure() const override;
    std::string PageAddress() const override;
    void SetStatusTextHandler(StatusTextHandler handler) override;

private:
    void Hold();

    LookupBrowser &m_target;
    std::function<void()> m_held;
    bool m_releaseAsked = false;
    bool m_stopHeld = false;
    bool m_blankHeld = false;
};

} // namespace lookup
