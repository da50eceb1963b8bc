#include "ResultsBox.h"

#include <QMimeData>
#include <QTextCursor>

QMimeData *ResultsBox::createMimeDataFromSelection() const
{
    // The selection's own characters, lines ended as a text file ends them;
    // made into a document fragment first, a long line takes ten times as long.
    QString text = textCursor().selectedText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    auto *data = new QMimeData;
    data->setText(text);
    return data;
}
