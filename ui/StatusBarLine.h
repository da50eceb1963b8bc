#pragma once

#include "Lookup.h"

#include <QUrl>

class QAbstractButton;
class QStatusBar;

// The status bar as the core's status line; screen readers read it by its
// accessible name, which follows the message. At its right end, the
// button that opens a lookup without a line in the user's own browser.
class StatusBarLine : public lookup::StatusLine {
public:
    StatusBarLine(QStatusBar *bar, QAbstractButton *open);

    void Show(std::u16string_view text) override;
    void OfferAddress(std::string_view address) override;

    // What the button opens; empty while it is hidden.
    QUrl OfferedAddress() const { return m_offered; }

private:
    QStatusBar *m_bar;
    QAbstractButton *m_open;
    QUrl m_offered;
};
