#include "CodeSettings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <span>

namespace layout {

namespace {

constexpr std::string_view Names[] {"none", "qr", "datamatrix", "pdf417", "aztec", "code128", "code39"};

constexpr std::string_view Captions[] {"no code", "QR Code", "Data Matrix", "PDF417", "Aztec", "Code 128", "Code 39"};

constexpr double EdgeMm = 2;
constexpr double StepMm = 0.5;

std::optional<double> parseMillimetres(const std::string& text)
{
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || at != end || !std::isfinite(value) || value < -1000 || value > 1000)
        return std::nullopt;
    return value;
}

std::string millimetres(double value)
{
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : "0";
}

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

CodeSettings codeSettings(const Options& options)
{
    CodeSettings code;
    if (auto symbology = parseSymbology(options.get(CodeOption)))
        code.symbology = *symbology;
    if (auto field = parseCodeField(options.get(CodeFieldOption)))
        code.field = *field;
    code.back = options.get(CodeSideOption) == "back";
    const auto x = parseMillimetres(options.get(CodeXOption));
    const auto y = parseMillimetres(options.get(CodeYOption));
    const auto width = parseMillimetres(options.get(CodeWidthOption));
    const auto height = parseMillimetres(options.get(CodeHeightOption));
    if (x && y && width && height && *width > 0 && *height > 0)
        code.box = CodeBox {*x, *y, *width, *height};
    return code;
}

void setCodeSettings(Options& options, const CodeSettings& code)
{
    options.set(CodeOption, std::string(symbologyName(code.symbology)));
    options.set(CodeFieldOption, code.field);
    options.set(CodeSideOption, code.back ? "back" : "front");
    for (const char* key : {CodeXOption, CodeYOption, CodeWidthOption, CodeHeightOption})
        options.values.erase(key);
    if (code.box) {
        options.set(CodeXOption, millimetres(code.box->x));
        options.set(CodeYOption, millimetres(code.box->y));
        options.set(CodeWidthOption, millimetres(code.box->width));
        options.set(CodeHeightOption, millimetres(code.box->height));
    }
}

CodeBox defaultCodeBox(const CardLayout& card, Symbology symbology, bool back)
{
    CodeBox box;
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
    for (int row = 0; EdgeMm + row * StepMm <= bottom; ++row)
        for (int column = 0; right - column * StepMm >= EdgeMm; ++column) {
            const CodeBox place {right - column * StepMm, EdgeMm + row * StepMm, box.width, box.height};
            if (!covers(place))
                return place;
        }
    box.x = std::max(0.0, right);
    box.y = std::min(EdgeMm, std::max(0.0, bottom));
    return box;
}

CodeBox codeBox(const CardLayout& card, const CodeSettings& code)
{
    return code.box ? *code.box : defaultCodeBox(card, code.symbology, code.back);
}

} // namespace layout
