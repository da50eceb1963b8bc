#pragma once

#include <QFont>
#include <QStatusBar>
#include <QString>

// The window's status bar. A line too long for the room left of the button
// at its right end is painted as what it comes down to: the reason in a few
// words, then what must be seen whole (the offline place), smaller down to
// kSmallestPixelSize if need be, the reason cut with «…» only as a last
// resort. The message itself, which screen readers and the tooltip give,
// stays the whole line.
class StatusBar : public QStatusBar {
    Q_OBJECT

public:
    static constexpr int kSmallestPixelSize = 11;

    // What a line was painted as, in the bar's coordinates.
    struct Painted {
        QString text;
        QFont font;
        QRect room;
    };

    using QStatusBar::QStatusBar;

    // For the message shown now; cleared with the next one.
    void setAbridged(const QString &reason, const QString &kept);

    // Where the message is painted: left of the first visible widget in the bar.
    QRect messageRoom() const;

    // How text is painted in room: whole at font if it fits, else abridged.
    static Painted layOut(const QString &text, const QString &reason, const QString &kept, const QFont &font,
                          const QRect &room);

    // What the last paint painted.
    const Painted &painted() const { return m_painted; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_reason;
    QString m_kept;
    QString m_abridgedFor; // the message the few words belong to
    Painted m_painted;
};
