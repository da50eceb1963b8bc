#include "StatusBarLine.h"

#include "LookupStatus.h"
#include "QtText.h"
#include "StatusBar.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QPalette>

#include <utility>

StatusBarLine::StatusBarLine(StatusBar *bar, QAbstractButton *open)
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
    m_reason.clear();
    m_kept.clear();
    m_openFailed = false;
    Say(ToQString(text));
}

void StatusBarLine::Say(const QString &message)
{
    m_message = message;
    m_bar->showMessage(message);
    m_bar->setAccessibleName(message);
    // Painted abridged when it is too long for the bar; the whole line is a hover away.
    m_bar->setToolTip(message);
    QAccessibleEvent changed(m_bar, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
}

void StatusBarLine::Abridge(std::u16string_view reason, std::u16string_view place)
{
    m_reason = ToQString(reason);
    m_kept = place.empty() ? QString() : ToQString(lookup::kShortOfflineLabel) + ToQString(place);
    m_bar->setAbridged(m_reason, m_kept);
}

void StatusBarLine::OfferAddress(std::string_view address)
{
    // Percent-encoded already: opened exactly as the query sent it.
    m_offered = QUrl::fromEncoded(QByteArray(address.data(), qsizetype(address.size())), QUrl::StrictMode);
    // No browser would get an address this long: nothing to offer.
    const bool openable = address.size() <= kLongestOpenable;
    m_open->setVisible(!address.empty() && openable);
    if (!address.empty() && !openable) {
        m_offered.clear();
        Append(QStringLiteral("查询地址过长，不能在浏览器中打开。"), QStringLiteral("地址过长，不能在浏览器中打开"));
    }
}

void StatusBarLine::OpenFailed()
{
    if (std::exchange(m_openFailed, true))
        return;
    Append(QStringLiteral("未能在浏览器中打开。"), QString());
    // The news now, in the reason's place; the place stays.
    m_reason = QStringLiteral("未能在浏览器中打开");
    m_bar->setAbridged(m_reason, m_kept);
}

void StatusBarLine::Append(const QString &whole, const QString &brief)
{
    Say(m_message + whole);
    if (!brief.isEmpty())
        m_kept = m_kept.isEmpty() ? brief : m_kept + QStringLiteral("，") + brief;
    // The bar's few words went with its message.
    m_bar->setAbridged(m_reason, m_kept);
}
