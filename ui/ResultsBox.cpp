#include "ResultsBox.h"

#include <QClipboard>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>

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

void ResultsBox::insertFromMimeData(const QMimeData *source)
{
    // Plain text, as the box holds; the source is read once, here.
    insertAt(textCursor(), source->text());
}

std::optional<ResultsBox::TooLong> ResultsBox::tooLong(const QTextCursor &cursor, const QString &text) const
{
    const qsizetype held = document()->characterCount() - 1;
    const qsizetype start = cursor.selectionStart();
    const qsizetype end = cursor.selectionEnd();
    if (held - (end - start) + text.size() > kLongestText)
        return TooLong::Text;
    // The text's first and last lines join what is left of the lines it goes into.
    const QTextBlock first = document()->findBlock(int(start));
    const QTextBlock last = document()->findBlock(int(end));
    qsizetype line = start - first.position();
    qsizetype longest = 0;
    for (const QChar c : text) {
        if (c == u'\n' || c == QChar::ParagraphSeparator) {
            longest = std::max(longest, line);
            line = 0;
        } else {
            ++line;
        }
    }
    longest = std::max(longest, line + last.position() + last.length() - 1 - end);
    if (longest > kLongestLine)
        return TooLong::Line;
    return std::nullopt;
}

void ResultsBox::insertAt(QTextCursor cursor, const QString &text)
{
    if (const std::optional<TooLong> why = m_ownDrop ? std::nullopt : tooLong(cursor, text)) {
        emit pasteRefused(*why);
        return;
    }
    cursor.insertText(text);
    setTextCursor(cursor);
    ensureCursorVisible();
}

// A middle click pastes the selection the desktop holds. Qt's own way to it
// hands insertFromMimeData the clipboard's data object, which the clipboard
// frees as soon as the selection changes; the text is taken whole first
// here instead, and goes through the same limit.
bool ResultsBox::pastesSelection(const QMouseEvent *event) const
{
    return event->button() == Qt::MiddleButton && !isReadOnly() && QGuiApplication::clipboard()->supportsSelection();
}

void ResultsBox::mousePressEvent(QMouseEvent *event)
{
    if (pastesSelection(event)) {
        event->accept();
        return;
    }
    QPlainTextEdit::mousePressEvent(event);
}

void ResultsBox::mouseReleaseEvent(QMouseEvent *event)
{
    if (!pastesSelection(event)) {
        QPlainTextEdit::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    const QString text = QGuiApplication::clipboard()->text(QClipboard::Selection);
    if (!text.isEmpty())
        insertAt(cursorForPosition(event->position().toPoint()), text);
}

void ResultsBox::dropEvent(QDropEvent *event)
{
    // Text dragged within the box is taken out before it goes in again: a
    // refusal would lose it.
    m_ownDrop = event->source() == this || event->source() == viewport();
    QPlainTextEdit::dropEvent(event);
    m_ownDrop = false;
}
