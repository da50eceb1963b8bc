#include "MemoLines.h"

#include "QtText.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>

MemoLines::MemoLines(QPlainTextEdit *memo)
    : m_memo(memo)
{
}

std::vector<std::u16string> MemoLines::Lines() const
{
    std::vector<std::u16string> lines;
    const QTextDocument *document = m_memo->document();
    // An empty box is no lines, not one empty line.
    if (document->isEmpty())
        return lines;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        lines.push_back(block.text().toStdU16String());
    return lines;
}

void MemoLines::Add(std::u16string_view line)
{
    // Breaks the user left after the last line would put an empty line
    // before the result; they go, and every line with text in it stays.
    QTextDocument *document = m_memo->document();
    QTextCursor end(document);
    end.movePosition(QTextCursor::End);
    while (end.position() > 0
           && (end.atBlockStart() || document->characterAt(end.position() - 1) == QChar::LineSeparator))
        end.deletePreviousChar();
    m_memo->appendPlainText(ToQString(line));
}

void MemoLines::Clear()
{
    m_memo->clear();
}
