#include "MemoLines.h"

#include "QtText.h"

#include <QPlainTextEdit>
#include <QTextBlock>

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
    m_memo->appendPlainText(ToQString(line));
}

void MemoLines::Clear()
{
    m_memo->clear();
}
