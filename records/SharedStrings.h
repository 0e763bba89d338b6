#pragma once
// What the workbook readers share: the errors they raise for a workbook that does not
// hold together or holds more text than the import takes, and the store of a workbook's
// shared strings.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <limits>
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

// A workbook that would take more memory than the import allows: "the record text
// would pass 512 MB". The import's failure message names it.
class TextLimitError : public WorkbookError {
public:
    TextLimitError(std::string_view what, uint64_t limit)
        : WorkbookError("the " + std::string(what) + " would pass "
                        + (limit % (1 << 20) == 0 ? std::to_string(limit >> 20) + " MB" : std::to_string(limit) + " bytes"))
    {
    }
};

// The shared strings in Windows-1251, each kept once however many cells use it. They
// are stored in large blocks that never move, so a string stays where it was put. The
// strings may take at most `limit` bytes, each counting its bytes and its place in the
// index: a workbook of millions of empty strings is refused as it is read.
class SharedStrings {
public:
    explicit SharedStrings(uint64_t limit = std::numeric_limits<uint64_t>::max()) : limit_(limit) {}

    std::size_t size() const { return strings_.size(); }
    std::string_view operator[](std::size_t i) const { return strings_[i]; }
    // Adds a string of at most `maxLength` bytes that `write` appends to the string it
    // is given. Throws TextLimitError when the strings would pass the limit.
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
        const std::size_t length = block.size() - start;
        used_ += length + sizeof(std::string_view);
        if (used_ > limit_)
            throw TextLimitError("shared strings", limit_);
        strings_.emplace_back(block.data() + start, length);
    }

private:
    static constexpr std::size_t BlockSize = std::size_t {1} << 18;
    std::vector<std::string> blocks_;
    // A deque: the index grows without copying itself.
    std::deque<std::string_view> strings_;
    uint64_t limit_;
    uint64_t used_ = 0;
};

} // namespace records
