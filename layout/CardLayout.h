#pragma once
// The card layout: where each of the eight field slots sits on the card, in
// millimetres, and in which font size and weight its text is written.
#include <array>
#include <cstdint>
#include <string>

namespace layout {

inline constexpr int SlotCount = 8;

// Slots that have a meaning of their own.
inline constexpr int NameSlot = 3;    // first and middle name
inline constexpr int SurnameSlot = 4; // last name
inline constexpr int BackSlot = 6;    // the only slot on the back of the card
inline constexpr int PhotoSlot = 7;   // the photograph: its frame previewed, the photo printed when asked

struct CardLayout {
    std::array<double, SlotCount> FieldX {47, 36, 36, 42.5, 40, 38, 10, 4};
    std::array<double, SlotCount> FieldY {21, 27, 30.5, 35, 40.5, 46, 2, 11};
    std::array<double, SlotCount> FieldW {20, 49, 49, 41, 42, 38, 70, 25};
    std::array<double, SlotCount> FieldH {3.5, 3.5, 3.5, 3.5, 3.5, 3.5, 3.5, 30};
    std::array<std::int32_t, SlotCount> FieldFont {8, 8, 8, 8, 8, 8, 8, 8};
    double CardW = 85;
    double CardH = 55;
};

// State that the layout panel sets when it opens and that the preview and the
// printout read.
struct PanelState {
    bool SetupMode = false;
    int BackSide = 0; // 1 while the back of the card is shown and printed
    std::int32_t PrnDpiX = 0;
    std::int32_t PrnDpiY = 0;
    std::int32_t ImgDpiX = 0;
    std::int32_t ImgDpiY = 0;
    std::int32_t CardRow = 0;
};

// The fixed texts shown for each slot in setup mode (Windows-1251).
const std::array<std::string, SlotCount>& SampleText();

// The captions of the field list, one per slot (Windows-1251).
const std::array<std::string, SlotCount>& SlotNames();

} // namespace layout
