/*
 * Sits between the capture and the browser and holds a Stop or a move to the blank page as flags.
 * The first thing held runs the callback, and Release sends on whatever is still flagged. A
 * query's Navigate overtakes both.
 */
#include "BlankAfterPaint.h"

#include "ResultCapture.h"

#include <utility>

namespace lookup {

BlankAfterPaint::BlankAfterPaint(LookupBrowser &target, std::function<void()> held)
    : m_target(target)
    , m_held(std::move(held))
{
}

void BlankAfterPaint::Hold()
{
    // Both flags may be set before one Release, but the callback runs once.
    if (!std::exchange(m_releaseAsked, true))
        m_held();
}

void BlankAfterPaint::Release()
{
    // Cleared first, so anything held from here on asks for a Release of its own.
    m_releaseAsked = false;
    if (std::exchange(m_stopHeld, false))
        m_target.Stop();
    if (std::exchange(m_blankHeld, false))
        m_target.Navigate(kBlankAddress);
}

void BlankAfterPaint::Navigate(std::string_view address)
{
    if (address == kBlankAddress && m_held) {
        m_blankHeld = true;
        Hold();
        return;
    }
    m_blankHeld = false;
    // The Stop goes first; after Navigate it would cancel the new load.
    if (std::exchange(m_stopHeld, false))
        m_target.Stop();
    m_target.Navigate(address);
}

void BlankAfterPaint::Stop()
{
    if (!m_held) {
        m_target.Stop();
        return;
    }
    // A Stop after the blank page: that load is stopped before it starts.
    m_blankHeld = false;
    m_stopHeld = true;
    Hold();
}

const std::u16string &BlankAfterPaint::PageText()
{
    return m_target.PageText();
}

std::optional<LoadFailure> BlankAfterPaint::PageLoadFailure() const
{
    return m_target.PageLoadFailure();
}

std::string BlankAfterPaint::PageAddress() const
{
    return m_target.PageAddress();
}

void BlankAfterPaint::SetStatusTextHandler(StatusTextHandler handler)
{
    m_target.SetStatusTextHandler(std::move(handler));
}

} // namespace lookup
