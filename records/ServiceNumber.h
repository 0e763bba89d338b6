#pragma once
// Service numbers as records are matched by them: a record's photo in the photo folder,
// and its cards in the issuing register.
#include <string>
#include <string_view>

namespace records {

// Field 1 without the spaces around it.
std::string_view trimmedServiceNumber(std::string_view serviceNumber);

// The form in which two service numbers are compared (Windows-1251): trimmed of spaces,
// letters folded to small ones, Latin and Cyrillic alike, so "  К-5000 " and "к-5000"
// have one key.
std::string serviceNumberKey(std::string_view serviceNumber);

} // namespace records
