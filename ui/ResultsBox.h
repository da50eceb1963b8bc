#pragma once

#include <QPlainTextEdit>

// The results box. Its selection is copied and dragged as plain text only:
// the box's own offer of HTML and Markdown as well is rendered from the whole
// selection whenever anyone asks for it, which for one long line holds the
// window for minutes, and a list of lines has no formatting to keep.
class ResultsBox : public QPlainTextEdit {
    Q_OBJECT

public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    QMimeData *createMimeDataFromSelection() const override;
};
