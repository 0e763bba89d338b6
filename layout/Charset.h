#pragma once
// The character set names of the charset list and their font charset codes.
#include <array>
#include <string_view>

namespace layout {

// Said when no character set is selected, so no card can be drawn or printed.
inline constexpr std::string_view InvalidCharsetMessage = "Invalid CharSet";

struct CharsetName {
    std::string_view name;
    int code;
};

inline constexpr std::array<CharsetName, 19> CharsetNames {{
    {"ANSI_CHARSET", 0},        {"DEFAULT_CHARSET", 1},     {"SYMBOL_CHARSET", 2},
    {"MAC_CHARSET", 77},        {"SHIFTJIS_CHARSET", 128},  {"HANGEUL_CHARSET", 129},
    {"JOHAB_CHARSET", 130},     {"GB2312_CHARSET", 134},    {"CHINESEBIG5_CHARSET", 136},
    {"GREEK_CHARSET", 161},     {"TURKISH_CHARSET", 162},   {"VIETNAMESE_CHARSET", 163},
    {"HEBREW_CHARSET", 177},    {"ARABIC_CHARSET", 178},    {"BALTIC_CHARSET", 186},
    {"RUSSIAN_CHARSET", 204},   {"THAI_CHARSET", 222},      {"EASTEUROPE_CHARSET", 238},
    {"OEM_CHARSET", 255},
}};

// The list item selected when there is no preferences file.
inline constexpr int DefaultCharsetItem = 1;

// The code of a name, compared exactly and case-sensitively; 0 for any other name.
constexpr int CharsetFromName(std::string_view name)
{
    for (const auto& entry : CharsetNames)
        if (entry.name == name)
            return entry.code;
    return 0;
}

} // namespace layout
