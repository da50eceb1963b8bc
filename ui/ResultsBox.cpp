#include "ResultsBox.h"

#include <QMimeData>
#include <QTextDocumentFragment>

QMimeData *ResultsBox::createMimeDataFromSelection() const
{
    auto *data = new QMimeData;
    // As the box's own text/plain: paragraphs become line breaks.
    data->setText(textCursor().selection().toPlainText());
    return data;
}
