#pragma once
// What the workbook readers share: the error they raise for a workbook that does not
// hold together, and the store of a workbook's shared strings.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "Errors.h"

namespace records {

// A workbook that cannot be read: damaged, of a format not read, or holding what no
// sheet can hold. The import's failure reason is its text.
class WorkbookError : public base::AppError {
public:
    using base::AppError::AppError;
};

// The shared strings in Windows-1251, each kept once however many cells use it. They
// are stored in large blocks that never move, so a string stays where it was put.
class SharedStrings {
public:
    std::size_t size() const { return strings_.size(); }
    std::string_view operator[](std::size_t i) const { return strings_[i]; }
    void reserve(std::size_t count) { strings_.reserve(count); }
    // Adds a string of at most `maxLength` bytes that `write` appends to the string it
    // is given.
    template <class Write>
    void add(std::size_t maxLength, Write write)
    {
        if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < maxLength) {
            blocks_.emplace_back();
            blocks_.back().reserve(std::max(maxLength, BlockSize));
        }
        std::string& block = blocks_.back();
        const std::size_t start = block.size();
        write(block);
        strings_.emplace_back(block.data() + start, block.size() - start);
    }

private:
    static constexpr std::size_t BlockSize = std::size_t {1} << 18;
    std::vector<std::string> blocks_;
    std::vector<std::string_view> strings_;
};

} // namespace records
