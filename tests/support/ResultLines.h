#pragma once

#include "MemoryResults.h"

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

// The plain lines, as Qt's tests compare them.
class ResultLines : public MemoryResults {
public:
    QStringList toStringList() const
    {
        QStringList list;
        for (const std::u16string &line : lines)
            list.append(QString::fromStdU16String(line));
        return list;
    }

    // Lines compare without regard to case, as the window's list does.
    static bool sameLine(std::u16string_view a, std::u16string_view b)
    {
        return QStringView(a.data(), qsizetype(a.size()))
                   .compare(QStringView(b.data(), qsizetype(b.size())), Qt::CaseInsensitive)
            == 0;
    }
};
