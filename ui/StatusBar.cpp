/*
 * Paints the status bar's message itself, so that a line too long for the bar can give way to a
 * shorter wording while currentMessage() keeps the whole. setAbridged stores that wording with the
 * message showing at the time, so it has to be called after showMessage. Each paint compares the
 * stored message with the current one, has layOut choose text and font for the free room, and
 * draws from the result kept in m_painted.
 */
#include "StatusBar.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleOption>

namespace {

bool Fits(const QString &text, const QFont &font, int width)
{
    return QFontMetrics(font).horizontalAdvance(text) <= width;
}

QFont OfPixelSize(QFont font, int pixels)
{
    font.setPixelSize(pixels);
    return font;
}

} // namespace

void StatusBar::setAbridged(const QString &reason, const QString &kept)
{
    m_reason = reason;
    m_kept = kept;
    // Another message makes the comparison in paintEvent fail, so old words drop out without being
    // cleared.
    m_abridgedFor = currentMessage();
    update();
}

QRect StatusBar::messageRoom() const
{
    // As QStatusBar lays its message out, without a size grip.
    int right = width() - 12;
    for (const QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        // A hidden child takes no room. In a bar 400 wide with a visible button at x 320, right
        // falls from 388 to 318 and the room is 312 wide.
        if (child->isVisible())
            right = qMin(right, child->x() - 2);
    }
    return {6, 0, right - 6, height()};
}

StatusBar::Painted StatusBar::layOut(const QString &text, const QString &reason, const QString &kept,
                                     const QFont &font, const QRect &room)
{
    if (Fits(text, font, room.width()) || (reason.isEmpty() && kept.isEmpty()))
        return {QFontMetrics(font).elidedText(text, Qt::ElideRight, room.width()), font, room};
    const QString joint = reason.isEmpty() || kept.isEmpty() ? QString() : QStringLiteral("。");
    // pixelSize() is -1 for a font set in points; QFontInfo then gives the size in use.
    const int largest = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    for (int pixels = largest; pixels >= kSmallestPixelSize; --pixels) {
        const QFont smaller = OfPixelSize(font, pixels);
        if (Fits(reason + joint + kept, smaller, room.width()))
            return {reason + joint + kept, smaller, room};
    }
    // The kept part whole, the reason with what room is left.
    const QFont smallest = OfPixelSize(font, kSmallestPixelSize);
    const QFontMetrics metrics(smallest);
    // With 300 pixels of room and 220 taken by joint and kept, the reason is elided to 80.
    const int left = room.width() - metrics.horizontalAdvance(joint + kept);
    // Nothing is left for the reason, so the joined line is cut at its end, where kept stands.
    if (left <= 0)
        return {metrics.elidedText(reason + joint + kept, Qt::ElideRight, room.width()), smallest, room};
    return {metrics.elidedText(reason, Qt::ElideRight, left) + joint + kept, smallest, room};
}

void StatusBar::paintEvent(QPaintEvent *event)
{
    // QStatusBar's own painting, with the message laid out as above.
    QPainter painter(this);
    QStyleOption panel;
    panel.initFrom(this);
    style()->drawPrimitive(QStyle::PE_PanelStatusBar, &panel, &painter, this);
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        const QRect frame = child->geometry().adjusted(-2, -1, 2, 1);
        if (!child->isVisible() || !event->rect().intersects(frame))
            continue;
        QStyleOption item(0);
        item.rect = frame;
        item.palette = palette();
        item.state = QStyle::State_None;
        style()->drawPrimitive(QStyle::PE_FrameStatusBarItem, &item, &painter, child);
    }
    const QString message = currentMessage();
    if (message.isEmpty()) {
        // Otherwise painted() would still report the line shown before.
        m_painted = {};
        return;
    }
    const bool abridged = m_abridgedFor == message;
    m_painted = layOut(message, abridged ? m_reason : QString(), abridged ? m_kept : QString(), font(), messageRoom());
    painter.setFont(m_painted.font);
    painter.setPen(palette().windowText().color());
    painter.drawText(m_painted.room, Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine, m_painted.text);
}
