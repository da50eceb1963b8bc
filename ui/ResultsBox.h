#pragma once

#include <QPlainTextEdit>

#include <optional>

class QDropEvent;
class QMouseEvent;

// The results box. Its selection is copied and dragged as plain text only:
// the box's own offer of HTML and Markdown as well is rendered from the whole
// selection whenever anyone asks for it, which for one long line holds the
// window for minutes, and a list of lines has no formatting to keep.
//
// It takes no paste or drop that would leave a line of it longer than
// kLongestLine characters, or the whole longer than kLongestText. The box
// wraps its lines, and the cost of laying out a line grows with the square
// of its length where it has nowhere to break: one of 25,000 such characters
// takes 75 ms to paste and 35 ms for every key typed into it, twice that on
// a busy machine; one of 10,000, 25 and 8 ms. Lines of a result's length
// cost in proportion: 400,000 characters in lines of 30 take 74 ms to paste
// and as long to select and copy.
class ResultsBox : public QPlainTextEdit {
    Q_OBJECT

public:
    using QPlainTextEdit::QPlainTextEdit;

    static constexpr qsizetype kLongestLine = 10000;
    static constexpr qsizetype kLongestText = 200000;

    enum class TooLong { Line, Text };

signals:
    // A paste or drop was refused; the box is as it was.
    void pasteRefused(ResultsBox::TooLong why);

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
    std::optional<TooLong> tooLong(const QTextCursor &cursor, const QString &text) const;
    bool pastesSelection(const QMouseEvent *event) const;

    bool m_ownDrop = false;
};
