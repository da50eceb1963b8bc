#include "StatusBarLine.h"

#include "QtText.h"

#include <QAccessible>
#include <QStatusBar>

StatusBarLine::StatusBarLine(QStatusBar *bar)
    : m_bar(bar)
{
}

void StatusBarLine::Show(std::u16string_view text)
{
    const QString message = ToQString(text);
    m_bar->showMessage(message);
    m_bar->setAccessibleName(message);
    QAccessibleEvent changed(m_bar, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
}
