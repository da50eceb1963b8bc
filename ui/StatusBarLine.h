#pragma once

#include "Lookup.h"

#include <QString>
#include <QUrl>

#include <cstddef>

class QAbstractButton;
class StatusBar;

// The status bar as the core's status line; screen readers read it by its
// accessible name, which follows the message. At its right end, the
// button that opens a lookup without a line in the user's own browser.
class StatusBarLine : public lookup::StatusLine {
public:
    // The longest address the desktop can hand a browser. Linux gives it to
    // the desktop's opener as one argument, at most 128 KiB with its final
    // zero; browsers take no more than 2 MB anywhere.
#ifdef Q_OS_LINUX
    static constexpr std::size_t kLongestOpenable = 128 * 1024 - 1;
#else
    static constexpr std::size_t kLongestOpenable = 2 * 1024 * 1024;
#endif

    StatusBarLine(StatusBar *bar, QAbstractButton *open);

    void Show(std::u16string_view text) override;
    void OfferAddress(std::string_view address) override;
    void Abridge(std::u16string_view reason, std::u16string_view place) override;

    // The offered address did not open: the line says so.
    void OpenFailed();

    // What the button opens; empty while it is hidden.
    QUrl OfferedAddress() const { return m_offered; }

private:
    void Say(const QString &message);
    // Adds to the line what happened to its address, whole and in a few words.
    void Append(const QString &whole, const QString &brief);

    StatusBar *m_bar;
    QAbstractButton *m_open;
    QUrl m_offered;
    QString m_message;
    QString m_reason;
    QString m_kept;
    bool m_openFailed = false;
};
