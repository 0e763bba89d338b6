#pragma once
// A font spec is one signed 32-bit integer: the point size in its low 10 bits, and
// 1024 added for bold. Every place that reads or changes a spec goes through here.
#include <cstdint>
#include <string>
#include <string_view>

namespace layout {

inline constexpr std::int32_t BoldFlag = 1024;
inline constexpr std::int32_t SizeMask = 1023;

// Point size for drawing and for the font size box.
constexpr int fontPointSize(std::int32_t spec) { return spec & SizeMask; }

// Bold for drawing and printing, and for the preferences file: 1024 itself is regular.
constexpr bool fontDrawsBold(std::int32_t spec) { return spec > BoldFlag; }

// Whether the Bold box shows ticked: 1024 itself shows ticked.
constexpr bool fontBoldBoxTicked(std::int32_t spec) { return spec >= BoldFlag; }

// The font spec after the Bold box is released in the given state.
constexpr std::int32_t fontApplyBoldBox(std::int32_t spec, bool ticked)
{
    return ticked ? (spec & SizeMask) + BoldFlag : spec & SizeMask;
}

// The two fields of the preferences file, each followed by "^": "8^0^", "10^1^".
std::string fontSpecWriteForm(std::int32_t spec);

// The font spec read back from its two fields. An empty size keeps `current`; a size that
// is not a decimal integer gives 8; a bold field of exactly "1" adds 1024.
std::int32_t fontSpecReadForm(std::int32_t current, std::string_view sizeText,
                              std::string_view boldText);

} // namespace layout
