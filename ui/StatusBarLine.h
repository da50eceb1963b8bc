#pragma once

#include "Lookup.h"

class QStatusBar;

// The status bar as the core's status line; screen readers read it by its
// accessible name, which follows the message.
class StatusBarLine : public lookup::StatusLine {
public:
    explicit StatusBarLine(QStatusBar *bar);

    void Show(std::u16string_view text) override;

private:
    QStatusBar *m_bar;
};
