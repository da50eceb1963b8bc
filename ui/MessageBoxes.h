#pragma once

class QString;
class QWidget;

// Modal boxes captioned with the application title, which is the
// application name: the display name would be appended to every window
// caption.
void ShowMessage(QWidget *parent, const QString &text);
void ShowError(QWidget *parent, const QString &text);
