#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lookup {

// The results the user sees, one lookup a line, oldest first. The user may
// edit them, so they are read afresh every time.
class ResultsList {
public:
    virtual ~ResultsList() = default;

    // Logical lines, however the view wraps them.
    virtual std::vector<std::u16string> Lines() const = 0;
    virtual void Add(std::u16string_view line) = 0;
    virtual void Clear() = 0;
};

} // namespace lookup
