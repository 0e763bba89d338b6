/*
 * Makes a service number's matching key: spaces trimmed from both ends, then each byte case-folded
 * with the Windows-1251 table, so padding and letter case never separate two numbers.
 */
#include "ServiceNumber.h"

#include "Cp1251.h"

namespace records {

std::string_view trimmedServiceNumber(std::string_view serviceNumber)
{
    const std::size_t first = serviceNumber.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    // Example: for "  K-5 " the first non-space is at 2 and the last at 4, so the result is "K-5"
    // (length 3).
    return serviceNumber.substr(first, serviceNumber.find_last_not_of(' ') - first + 1);
}

std::string serviceNumberKey(std::string_view serviceNumber)
{
    std::string key(trimmedServiceNumber(serviceNumber));
    for (char& c : key)
        c = static_cast<char>(cp1251::foldCase(static_cast<unsigned char>(c)));
    return key;
}

} // namespace records
