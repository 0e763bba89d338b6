/*
 * Reads the card code's settings from Card.ini's options, writes them back, and places a code that
 * has no box of its own. The name, caption and shape arrays are indexed by enum value, so their
 * order must match the enums. codeSettings keeps each unreadable key at its default and reports it
 * through `bad`. codeBox falls back to defaultCodeBox, which searches the card side for a free
 * spot.
 */
#include "CodeSettings.h"

#include "Millimetres.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace layout {

namespace {

constexpr std::string_view Names[] {"none", "qr", "datamatrix", "pdf417", "aztec", "code128", "code39"};

constexpr std::string_view Captions[] {"no code", "QR Code", "Data Matrix", "PDF417", "Aztec", "Code 128", "Code 39"};

// The margin kept from the card's edges and the step between tried places in defaultCodeBox.
constexpr double EdgeMm = 2;
constexpr double StepMm = 0.5;

constexpr std::string_view Shapes[] {"square", "rectangle"};

// Strips only spaces and tabs. All-blank text gives an empty view, which the readers treat like a
// missing key.
std::string_view trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Uses strict comparisons on both axes, so a box that only touches a field's edge does not cover
// it.
bool overlaps(const CodeBox& box, const CardLayout& card, int slot)
{
    const auto s = static_cast<std::size_t>(slot);
    return box.x < card.FieldX[s] + card.FieldW[s] && card.FieldX[s] < box.x + box.width
        && box.y < card.FieldY[s] + card.FieldH[s] && card.FieldY[s] < box.y + box.height;
}

} // namespace

std::string_view symbologyName(Symbology symbology) { return Names[static_cast<int>(symbology)]; }

std::string_view symbologyCaption(Symbology symbology) { return Captions[static_cast<int>(symbology)]; }

std::optional<Symbology> parseSymbology(std::string_view name)
{
    for (std::size_t i = 0; i < std::size(Names); ++i)
        if (Names[i] == name)
            return static_cast<Symbology>(i);
    return std::nullopt;
}

bool isLinear(Symbology symbology) { return symbology == Symbology::Code128 || symbology == Symbology::Code39; }

// "3" becomes "{3}". Longer text needs at least one '{', and each '{' must be followed by a digit
// 1-5 and '}'. So "{1}/{5}" is kept as given, while "{7}", "{12}" or a trailing '{' are refused.
std::optional<std::string> parseCodeField(std::string_view text)
{
    if (text.size() == 1 && text[0] >= '1' && text[0] <= '5')
        return "{" + std::string(text) + "}";
    bool named = false;
    for (std::size_t at = text.find('{'); at != std::string_view::npos; at = text.find('{', at + 1)) {
        if (at + 2 >= text.size() || text[at + 1] < '1' || text[at + 1] > '5' || text[at + 2] != '}')
            return std::nullopt;
        named = true;
    }
    if (!named)
        return std::nullopt;
    return std::string(text);
}

std::string_view codeShapeName(CodeShape shape) { return Shapes[static_cast<int>(shape)]; }

std::optional<CodeShape> parseCodeShape(std::string_view name)
{
    for (std::size_t i = 0; i < std::size(Shapes); ++i)
        if (Shapes[i] == name)
            return static_cast<CodeShape>(i);
    return std::nullopt;
}

CodeSettings codeSettings(const Options& options, std::vector<std::string>* bad)
{
    CodeSettings code;
    // A value given that is not taken is said, with what is used instead.
    const auto notTaken = [&](const char* key, const std::string& value, const std::string& takes,
                              const std::string& used) {
        if (bad)
            bad->push_back(std::string(key) + " is '" + value + "', not " + takes + "; " + used);
    };
    // Symbology, side and shape are trimmed before matching, so " qr " is taken; a warning quotes
    // the raw value.
    if (const std::string text = options.get(CodeOption); !trimmed(text).empty()) {
        if (auto symbology = parseSymbology(trimmed(text)))
            code.symbology = *symbology;
        else
            notTaken(CodeOption, text, "qr, datamatrix, pdf417, aztec, code128, code39 or none", "no code is printed");
    }
    // Unlike the other keys, code-field is passed untrimmed, so spaces around a pattern stay part
    // of it.
    if (const std::string text = options.get(CodeFieldOption); !text.empty()) {
        if (auto field = parseCodeField(text))
            code.field = *field;
        else
            notTaken(CodeFieldOption, text, "a field number 1-5 or a pattern such as {1}/{5}", "field 1 is used");
    }
    if (const std::string text = options.get(CodeSideOption); !trimmed(text).empty()) {
        if (trimmed(text) == "back" || trimmed(text) == "front")
            code.back = trimmed(text) == "back";
        else
            notTaken(CodeSideOption, text, "front or back", "the front is used");
    }
    if (const std::string text = options.get(CodeShapeOption); !trimmed(text).empty()) {
        if (auto shape = parseCodeShape(trimmed(text)))
            code.shape = *shape;
        else
            notTaken(CodeShapeOption, text, "square or rectangle", "square is used");
    }

    // The box: all four lengths, or the default place.
    const char* const boxKeys[] {CodeXOption, CodeYOption, CodeWidthOption, CodeHeightOption};
    const char* const defaultPlace = "the code sits in its default place";
    // Each length is parsed and reported on its own. The box is taken only when all four are given
    // and readable, with width and height above 0; x and y may be negative.
    std::optional<double> lengths[4];
    std::string missing;
    int givenLengths = 0;
    bool readable = true;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::string text = options.get(boxKeys[i]);
        if (trimmed(text).empty()) {
            missing += std::string(missing.empty() ? "" : ", ") + boxKeys[i];
            continue;
        }
        ++givenLengths;
        lengths[i] = parseMillimetres(text);
        const bool size = i >= 2;
        if (!lengths[i])
            notTaken(boxKeys[i], text, "a length in millimetres such as 7.5", defaultPlace);
        else if (size && *lengths[i] <= 0)
            notTaken(boxKeys[i], text, "a length above 0 mm", defaultPlace);
        readable = readable && lengths[i] && (!size || *lengths[i] > 0);
    }
    if (givenLengths == 4 && readable)
        code.box = CodeBox {*lengths[0], *lengths[1], *lengths[2], *lengths[3]};
    else if (givenLengths > 0 && givenLengths < 4 && bad)
        bad->push_back("the code's box takes code-x, code-y, code-width and code-height, and " + missing
                       + (givenLengths == 3 ? " is" : " are") + " missing; " + defaultPlace);
    return code;
}

void setCodeSettings(Options& options, const CodeSettings& code)
{
    options.set(CodeOption, std::string(symbologyName(code.symbology)));
    options.set(CodeFieldOption, code.field);
    options.set(CodeSideOption, code.back ? "back" : "front");
    options.set(CodeShapeOption, std::string(codeShapeName(code.shape)));
    // The box keys are erased first, so settings without a box drop an earlier box from the file.
    // The other code keys are always written, defaults included.
    for (const char* key : {CodeXOption, CodeYOption, CodeWidthOption, CodeHeightOption})
        options.values.erase(key);
    if (code.box) {
        options.set(CodeXOption, millimetresText(code.box->x));
        options.set(CodeYOption, millimetresText(code.box->y));
        options.set(CodeWidthOption, millimetresText(code.box->width));
        options.set(CodeHeightOption, millimetresText(code.box->height));
    }
}

CodeBox defaultCodeBox(const CardLayout& card, Symbology symbology, bool back)
{
    CodeBox box;
    // A linear code gets a 40 x 10 mm box; a 2-D code gets a 15 mm square.
    box.width = isLinear(symbology) ? 40 : 15;
    box.height = isLinear(symbology) ? 10 : 15;
    const double right = card.CardW - EdgeMm - box.width;
    const double bottom = card.CardH - EdgeMm - box.height;
    static constexpr int FrontFields[] {0, 1, 2, 3, 4, 5, PhotoSlot};
    static constexpr int BackFields[] {BackSlot};
    const auto covers = [&](const CodeBox& place) {
        for (int slot : back ? std::span<const int>(BackFields) : std::span<const int>(FrontFields))
            if (overlaps(place, card, slot))
                return true;
        return false;
    };
    // Rows go down from the top margin, and within each row places step left from the rightmost.
    // With the default 85 x 55 card, a QR code has right 68 and bottom 38, and the first place,
    // (68, 2), already clears every front field.
    for (int row = 0; EdgeMm + row * StepMm <= bottom; ++row)
        for (int column = 0; right - column * StepMm >= EdgeMm; ++column) {
            const CodeBox place {right - column * StepMm, EdgeMm + row * StepMm, box.width, box.height};
            if (!covers(place))
                return place;
        }
    // When no place is free, the box takes the rightmost x and a y of at most 2 mm, each clamped
    // at 0 when the box is larger than the side.
    box.x = std::max(0.0, right);
    box.y = std::min(EdgeMm, std::max(0.0, bottom));
    return box;
}

CodeBox codeBox(const CardLayout& card, const CodeSettings& code)
{
    return code.box ? *code.box : defaultCodeBox(card, code.symbology, code.back);
}

} // namespace layout
