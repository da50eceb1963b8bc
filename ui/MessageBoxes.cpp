/*
 * Both kinds of box share one helper and differ only in icon and object name.
 */
#include "MessageBoxes.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace {

void Show(QWidget *parent, QMessageBox::Icon icon, const QString &text)
{
    QMessageBox box(icon, QCoreApplication::applicationName(), text, QMessageBox::Ok, parent);
    box.setObjectName(icon == QMessageBox::Critical ? "ErrorBox" : "MessageBox");
    // Blocks the caller in a nested event loop, so timers and other events still run meanwhile.
    box.exec();
}

} // namespace

void ShowMessage(QWidget *parent, const QString &text)
{
    Show(parent, QMessageBox::NoIcon, text);
}

void ShowError(QWidget *parent, const QString &text)
{
    Show(parent, QMessageBox::Critical, text);
}
