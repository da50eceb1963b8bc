#include "StatusBarLine.h"

#include "QtText.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QPalette>
#include <QStatusBar>

StatusBarLine::StatusBarLine(QStatusBar *bar, QAbstractButton *open)
    : m_bar(bar)
    , m_open(open)
{
    m_bar->addPermanentWidget(m_open);
    m_open->hide();
    // Flat in the bar, and coloured as a link so it reads as one.
    QPalette palette = m_open->palette();
    palette.setColor(QPalette::ButtonText, palette.color(QPalette::Link));
    m_open->setPalette(palette);
}

void StatusBarLine::Show(std::u16string_view text)
{
    const QString message = ToQString(text);
    m_bar->showMessage(message);
    m_bar->setAccessibleName(message);
    // The button beside it may cut a long line short; the whole line is a hover away.
    m_bar->setToolTip(message);
    QAccessibleEvent changed(m_bar, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
}

void StatusBarLine::OfferAddress(std::string_view address)
{
    // Percent-encoded already: opened exactly as the query sent it.
    m_offered = QUrl::fromEncoded(QByteArray(address.data(), qsizetype(address.size())), QUrl::StrictMode);
    m_open->setVisible(!address.empty());
}
