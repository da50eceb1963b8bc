#pragma once

#include <QPlainTextEdit>

class QDropEvent;
class QMouseEvent;

// The results box. Its selection is copied and dragged as plain text only:
// the box's own offer of HTML and Markdown as well is rendered from the whole
// selection whenever anyone asks for it, which for one long line holds the
// window for minutes, and a list of lines has no formatting to keep.
//
// It takes no paste or drop that would leave it holding more than
// kLongestText characters. The box wraps its lines, and the cost of laying
// out a line grows with the square of its length where it has nowhere to
// break: one of 25,000 such characters takes 75 ms to paste and 35 ms for
// every key typed into it, twice that on a busy machine; one of 10,000,
// 25 and 8 ms.
class ResultsBox : public QPlainTextEdit {
    Q_OBJECT

public:
    using QPlainTextEdit::QPlainTextEdit;

    static constexpr qsizetype kLongestText = 10000;

signals:
    // A paste or drop was refused as too long; the box is as it was.
    void pasteRefused();

protected:
    QMimeData *createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData *source) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // Puts the text in place of the cursor's selection, unless the box would
    // then hold too much.
    void insertAt(QTextCursor cursor, const QString &text);
    bool pastesSelection(const QMouseEvent *event) const;

    bool m_ownDrop = false;
};
