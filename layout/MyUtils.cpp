/*
 * Copies the wanted fields in one pass, keeping each character while the running field number is
 * in range.
 */
#include "MyUtils.h"

namespace MyUtils {

std::string CopyFields(std::string_view S, int First, int Count, char Delim)
{
    std::string result;
    // Computed in 64 bits so First + Count cannot overflow int.
    const long long last = static_cast<long long>(First) + Count - 1;
    long long field = 1;
    for (const char c : S) {
        if (field >= First && field <= last)
            result += c;
        if (c == Delim)
            ++field;
        if (field > last)
            break;
    }
    if (!result.empty())
        result.pop_back();
    return result;
}

} // namespace MyUtils
