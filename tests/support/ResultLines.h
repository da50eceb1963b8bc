#pragma once

#include "ResultsList.h"

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

// The results list as plain lines, for tests and tools without the window.
class ResultLines : public lookup::ResultsList {
public:
    std::vector<std::u16string> lines;

    std::vector<std::u16string> Lines() const override { return lines; }
    void Add(std::u16string_view line) override { lines.emplace_back(line); }
    void Clear() override { lines.clear(); }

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
