/*
 * Provides the slot captions and the setup-mode sample texts, each converted once from UTF-8 to
 * Windows-1251, and turns font specs into and out of the preferences file's two caret-ended
 * fields.
 */
#include "CardLayout.h"
#include "FontSpec.h"

#include "Cp1251.h"

#include <charconv>

namespace layout {

const std::array<std::string, SlotCount>& SampleText()
{
    // A function-local static, so it is built on the first call and every later call returns the
    // same array.
    static const std::array<std::string, SlotCount> texts {
        cp1251::fromUtf8("К-5111"),         cp1251::fromUtf8("ТЕХНИК ТЕЛЕКОМ."),
        cp1251::fromUtf8("ОТД-Равнец"),     cp1251::fromUtf8("инж. Първан Деянов"),
        cp1251::fromUtf8("Образцов"),       cp1251::fromUtf8("21.10.2011г."),
        cp1251::fromUtf8("чл. 70"),         cp1251::fromUtf8("СНИМКА"),
    };
    return texts;
}

const std::array<std::string, SlotCount>& SlotNames()
{
    static const std::array<std::string, SlotCount> names {
        cp1251::fromUtf8("Служебен номер"), cp1251::fromUtf8("Длъжност"),
        cp1251::fromUtf8("Служба"),         cp1251::fromUtf8("Име Презиме"),
        cp1251::fromUtf8("Фамилия"),        cp1251::fromUtf8("Дата на издаване"),
        cp1251::fromUtf8("Текст на гърба"), cp1251::fromUtf8("Снимка"),
    };
    return names;
}

std::string fontSpecWriteForm(std::int32_t spec)
{
    // Bold specs drop the flag and write "^1^", so 1034 becomes "10^1^". Because fontDrawsBold
    // needs more than 1024, 1024 itself is written as "1024^0^".
    if (fontDrawsBold(spec))
        return std::to_string(spec - BoldFlag) + "^1^";
    return std::to_string(spec) + "^0^";
}

std::int32_t fontSpecReadForm(std::int32_t current, std::string_view sizeText,
                              std::string_view boldText)
{
    std::int32_t spec = current;
    if (!sizeText.empty()) {
        // A decimal integer: an optional sign and digits, nothing else, in range.
        std::string_view digits = sizeText;
        // from_chars takes no leading '+', so it is stripped here. The check below then refuses
        // "+" alone and "+-5", which from_chars would otherwise read as -5.
        const bool plus = digits.front() == '+';
        if (plus)
            digits.remove_prefix(1);
        std::int32_t value = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        const bool valid = !digits.empty() && !(plus && digits.front() == '-') && ec == std::errc()
            && end == digits.data() + digits.size();
        // Any unreadable size, such as "12pt", " 12" or one outside 32 bits, gives 8 and ignores
        // `current`.
        spec = valid ? value : 8;
    }
    // The flag is added to whatever the size field gave, so a size of 1034 with bold "1" gives
    // 2058.
    if (boldText == "1") // wraps like the 32-bit sum it is, never overflows
        spec = static_cast<std::int32_t>(static_cast<std::uint32_t>(spec) + BoldFlag);
    return spec;
}

} // namespace layout
