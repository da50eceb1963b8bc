#pragma once

#include "ResultsList.h"

class QPlainTextEdit;

// The results box as the core's results list: one paragraph a line, so a
// result the box wraps over several rows is still one line.
class MemoLines : public lookup::ResultsList {
public:
    explicit MemoLines(QPlainTextEdit *memo);

    std::vector<std::u16string> Lines() const override;
    void Add(std::u16string_view line) override;
    void Clear() override;

private:
    QPlainTextEdit *m_memo;
};
