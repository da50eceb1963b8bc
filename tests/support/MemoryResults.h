#pragma once

#include "ResultsList.h"

#include <string>
#include <string_view>
#include <vector>

// The results list as plain lines, for tests and tools without the window.
class MemoryResults : public lookup::ResultsList {
public:
    std::vector<std::u16string> lines;

    std::vector<std::u16string> Lines() const override { return lines; }
    void Add(std::u16string_view line) override { lines.emplace_back(line); }
    void Clear() override { lines.clear(); }
};
