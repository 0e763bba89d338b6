#pragma once
#include <string>
#include <string_view>

namespace MyUtils {

// The text of fields First to First + Count - 1 of S (fields separated by Delim and
// numbered from 1), with its last character removed: the delimiter that closes the
// last wanted field, or, when that field runs to the end of S, its own last character.
// First and Count are at least 1.
std::string CopyFields(std::string_view S, int First, int Count, char Delim);

} // namespace MyUtils
