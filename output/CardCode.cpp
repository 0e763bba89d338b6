/*
 * Turns a record into a code and then into pixel rectangles. codeValue builds a Windows-1251 value
 * from a field pattern, and encodeCode checks it against the symbology, converts it to UTF-8, runs
 * libzint and copies its bit rows into a CodeSymbol. placeCode picks one whole-pixel module size
 * for the box and merges dark modules into as few rectangles as it can. The drawing functions
 * chain these steps, and codeFault runs them without drawing to report the first thing that stops
 * the code.
 */
#include "CardCode.h"

#include "Cp1251.h"

#include <zint.h>

#include <algorithm>
#include <memory>

namespace output {

namespace {

// Code 39's 43 characters; holds() rejects any other byte, lowercase letters included, as
// Unencodable.
constexpr std::string_view Code39Characters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
// The ECI number for UTF-8, set on 2-D codes whose value is not plain ASCII.
constexpr int Utf8Eci = 26;

int zintSymbology(layout::Symbology symbology)
{
    switch (symbology) {
    case layout::Symbology::Qr: return BARCODE_QRCODE;
    case layout::Symbology::DataMatrix: return BARCODE_DATAMATRIX;
    case layout::Symbology::Pdf417: return BARCODE_PDF417;
    case layout::Symbology::Aztec: return BARCODE_AZTEC;
    case layout::Symbology::Code128: return BARCODE_CODE128;
    case layout::Symbology::Code39: return BARCODE_CODE39;
    case layout::Symbology::None: break;
    }
    // None, or any value outside the enumeration, maps to 0; encodeCode returns before encoding
    // for None.
    return 0;
}

// The clear margin each symbology asks for, in modules (a little more than Data
// Matrix's and Aztec's minimum, which card edges and texts would otherwise crowd).
int quietZone(layout::Symbology symbology)
{
    // The linear codes' larger margin is kept only left and right, since placeCode stretches their
    // bars over the box's full height.
    switch (symbology) {
    case layout::Symbology::Qr: return 4;
    case layout::Symbology::Code128:
    case layout::Symbology::Code39: return 10;
    default: return 4;
    }
}

// libzint's numbers of the rectangular Data Matrix sizes, smallest first: 8x18, 8x32,
// 12x26, 12x36, 16x36 and 16x48 modules.
constexpr struct {
    // An inclusive range, tried smallest first by encodeCode, which stops at the first size that
    // holds the value.
    int first, last;
} DataMatrixRectangles {25, 30};

bool isPrintableAscii(char c) { return c >= 0x20 && c < 0x7F; }
bool isAscii(char c) { return static_cast<unsigned char>(c) < 0x80; }

// Only Code 39 and Code 128 are limited here; every other symbology takes any byte and leaves the
// rest to libzint.
bool holds(layout::Symbology symbology, std::string_view value)
{
    if (symbology == layout::Symbology::Code39)
        return std::all_of(value.begin(), value.end(), [](char c) { return Code39Characters.find(c) != std::string_view::npos; });
    if (symbology == layout::Symbology::Code128)
        return std::all_of(value.begin(), value.end(), isPrintableAscii);
    return true;
}

struct ZintDelete {
    void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};

} // namespace

// Literal text is gathered and converted at each placeholder and at the end, so a multi-byte UTF-8
// character is never split. Example: "A{2}-{5}" with field 2 "12" and field 5 "X" gives "A12-X";
// "{6}" or "{x}" stay as literal text.
std::string codeValue(std::string_view pattern, const CardTexts& record)
{
    // The pattern's own text is UTF-8, as typed and kept; the fields are Windows-1251.
    std::string value, text;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // The check i + 2 < size makes sure the digit and the closing brace both exist, so a
        // trailing "{1" is copied as text.
        if (pattern[i] == '{' && i + 2 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '5'
            && pattern[i + 2] == '}') {
            value += cp1251::fromUtf8(text);
            text.clear();
            value += record.cells[static_cast<std::size_t>(pattern[i + 1] - '1')];
            // Moves i to the closing brace; the loop's ++i then steps past it.
            i += 2;
        } else {
            text += pattern[i];
        }
    }
    return value + cp1251::fromUtf8(text);
}

CardTexts sampleCodeTexts()
{
    const auto& sample = layout::SampleText();
    // Field 4 joins the name and surname with a space, the same form the card's front splits again
    // at its last space.
    return {{sample[0], sample[1], sample[2], sample[layout::NameSlot] + " " + sample[layout::SurnameSlot], sample[5]},
            sample[layout::BackSlot]};
}

EncodedCode encodeCode(layout::Symbology symbology, std::string_view value, layout::CodeShape shape)
{
    // No symbology is not a fault: no symbol with fault None, which drawCode passes on without
    // drawing anything.
    if (symbology == layout::Symbology::None)
        return {};
    if (value.empty())
        return {std::nullopt, CodeFault::Empty};
    if (!holds(symbology, value))
        return {std::nullopt, CodeFault::Unencodable};

    // libzint in UNICODE_MODE takes UTF-8, so the Windows-1251 value is converted once here, ahead
    // of every attempt.
    const std::string utf8 = cp1251::toUtf8(value);
    std::unique_ptr<zint_symbol, ZintDelete> symbol;
    // size: a Data Matrix size of libzint's numbering, 0 for the smallest that holds it.
    const auto encode = [&](int size) {
        // Each attempt starts from a fresh symbol; reset deletes the previous one, so symbol ends
        // up holding the last attempt.
        symbol.reset(ZBarcode_Create());
        symbol->symbology = zintSymbology(symbology);
        symbol->input_mode = UNICODE_MODE;
        // The ECI depends on the Windows-1251 value: any byte of 0x80 or above marks it as
        // non-ASCII, and only non-linear codes carry it.
        if (!layout::isLinear(symbology) && !std::all_of(value.begin(), value.end(), isAscii))
            symbol->eci = Utf8Eci;
        if (symbology == layout::Symbology::DataMatrix) {
            symbol->option_2 = size;
            // Left to itself libzint takes a rectangular size whenever it is the smaller.
            if (size == 0)
                symbol->option_3 = DM_SQUARE;
        }
        return ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(utf8.data()),
                               static_cast<int>(utf8.size()));
    };
    // Starting at TOO_LONG makes encode(0) run when no rectangle was tried or when every rectangle
    // was too small. A value too long for sizes 25 to 30 is then tried as the smallest square that
    // holds it.
    int status = ZINT_ERROR_TOO_LONG;
    // The loop stops at the first status other than TOO_LONG; any other error ends it too and
    // skips the square attempt.
    if (symbology == layout::Symbology::DataMatrix && shape == layout::CodeShape::Rectangle)
        for (int size = DataMatrixRectangles.first; size <= DataMatrixRectangles.last && status == ZINT_ERROR_TOO_LONG; ++size)
            status = encode(size);
    if (status == ZINT_ERROR_TOO_LONG)
        status = encode(0);
    // libzint's statuses below ZINT_ERROR are warnings, and a symbol is still used.
    if (status >= ZINT_ERROR)
        return {std::nullopt, status == ZINT_ERROR_TOO_LONG ? CodeFault::TooLong : CodeFault::Unencodable};

    CodeSymbol code;
    code.columns = symbol->width;
    code.rows = symbol->rows;
    code.linear = layout::isLinear(symbology);
    code.quietZone = quietZone(symbology);
    code.dark.resize(static_cast<std::size_t>(code.rows * code.columns));
    for (int row = 0; row < code.rows; ++row) {
        for (int column = 0; column < code.columns; ++column)
            code.dark[static_cast<std::size_t>(row * code.columns + column)] =
                (symbol->encoded_data[row][column >> 3] >> (column & 7)) & 1;
        // PDF417's rows are several modules high; a matrix code's one.
        const int height = static_cast<int>(symbol->row_height[row] + 0.5f);
        code.rowHeights.push_back(code.linear ? 1 : std::max(1, height));
    }
    return {std::move(code), CodeFault::None};
}

std::optional<PlacedCode> placeCode(const CodeSymbol& symbol, const FieldBox& box)
{
    // Taken in 64 bits, so differences between int32 edges cannot overflow.
    const std::int64_t boxWidth = std::int64_t {box.right} - box.left;
    const std::int64_t boxHeight = std::int64_t {box.bottom} - box.top;
    const std::int64_t columns = symbol.columns + 2 * symbol.quietZone;
    // The module is the largest whole pixel count at which code and quiet zone fit across.
    // Example: a 300-pixel box and 21 columns plus 2 × 4 quiet modules is 29, so 10 pixels, with
    // 10 pixels left over.
    std::int64_t module = columns > 0 ? boxWidth / columns : 0;
    std::int64_t rows = 0;
    if (!symbol.linear) {
        for (int height : symbol.rowHeights)
            rows += height;
        rows += 2 * symbol.quietZone;
        // For 2-D codes the height limits the module too; a linear code's bars stretch to the
        // box's height instead.
        module = std::min(module, rows > 0 ? boxHeight / rows : 0);
    }
    // A box with no height is rejected even for a linear code, whose height is not otherwise
    // checked.
    if (module < 1 || boxHeight < 1)
        return std::nullopt;

    PlacedCode placed;
    placed.modulePixels = static_cast<int>(module);
    const std::int64_t width = columns * module;
    const std::int64_t height = symbol.linear ? boxHeight : rows * module;
    // Integer halving centres the code; in the example above, 5 pixels go on each side, and an odd
    // pixel left over falls to the right or below.
    placed.clear = {static_cast<std::int32_t>(box.left + (boxWidth - width) / 2),
                    static_cast<std::int32_t>(box.top + (boxHeight - height) / 2), static_cast<std::int32_t>(width),
                    static_cast<std::int32_t>(height)};
    const std::int32_t left = placed.clear.left + static_cast<std::int32_t>(symbol.quietZone * module);
    // Linear codes get no quiet zone above or below, so their bars start at the box's top.
    std::int32_t top = placed.clear.top + (symbol.linear ? 0 : static_cast<std::int32_t>(symbol.quietZone * module));
    // A run with the same columns as one of the row above grows that one down instead:
    // fewer, taller rectangles draw the same modules.
    std::vector<std::size_t> above, open; // the bars reaching down to this row, left to right
    // `above` lists the indices of bars that reached the row above, left to right. Runs are
    // scanned left to right as well, so `next` only moves forward, and each row is merged in one
    // pass.
    for (int row = 0; row < symbol.rows; ++row) {
        const std::int32_t rowHeight =
            symbol.linear ? placed.clear.height : static_cast<std::int32_t>(symbol.rowHeights[static_cast<std::size_t>(row)] * module);
        above.swap(open);
        open.clear();
        std::size_t next = 0;
        for (int column = 0; column < symbol.columns;) {
            if (!symbol.isDark(row, column)) {
                ++column;
                continue;
            }
            int end = column;
            while (end < symbol.columns && symbol.isDark(row, end))
                ++end;
            const Rect run {left + static_cast<std::int32_t>(column * module), top,
                            static_cast<std::int32_t>((end - column) * module), rowHeight};
            while (next < above.size() && placed.bars[above[next]].left < run.left)
                ++next;
            // A merge needs the same left edge and width. A run over columns 3 to 5 in two rows in
            // a row becomes one rectangle two rows high; a run that only overlaps starts a new
            // bar.
            if (next < above.size() && placed.bars[above[next]].left == run.left
                && placed.bars[above[next]].width == run.width) {
                placed.bars[above[next]].height += rowHeight;
                open.push_back(above[next]);
            } else {
                // The index is taken before the push, so it is the new bar's index.
                open.push_back(placed.bars.size());
                placed.bars.push_back(run);
            }
            column = end;
        }
        top += rowHeight;
    }
    return placed;
}

namespace {

// The quiet zone white, then the modules over it.
void fillPlaced(Surface& surface, const PlacedCode& placed)
{
    // The white clear area goes first so that the bars land on it.
    surface.fillRects({&placed.clear, 1}, White);
    surface.fillRects(placed.bars, Black);
}

// The offsets are added to the box's millimetres before the conversion, so they are millimetres
// too.
FieldBox boxAt(const layout::CodeBox& mm, Dpi dpi, long double x0, long double y0)
{
    // Each edge truncated on its own, as a field's box is.
    return {static_cast<std::int32_t>(truncate((x0 + mm.x) * dpi.x / MmPerInch)),
            static_cast<std::int32_t>(truncate((y0 + mm.y) * dpi.y / MmPerInch)),
            static_cast<std::int32_t>(truncate((x0 + mm.x + mm.width) * dpi.x / MmPerInch)),
            static_cast<std::int32_t>(truncate((y0 + mm.y + mm.height) * dpi.y / MmPerInch))};
}

} // namespace

FieldBox printedCodeBox(const layout::CardLayout& card, const layout::CodeSettings& code, Dpi dpi, PageOffset page)
{
    return boxAt(layout::codeBox(card, code), dpi, page.x, page.y);
}

FieldBox previewCodeBox(const layout::CardLayout& card, const layout::CodeSettings& code, Dpi dpi)
{
    return boxAt(layout::codeBox(card, code), dpi, 0, 0);
}

CodeFault drawCode(Surface& surface, const layout::CodeSettings& code, const CardTexts& record, const FieldBox& box)
{
    // The value is encoded anew on each call; use the other overload to reuse an encoding.
    return drawCode(surface, encodeCode(code.symbology, codeValue(code.field, record), code.shape), box);
}

CodeFault drawCode(Surface& surface, const EncodedCode& encoded, const FieldBox& box)
{
    if (!encoded.symbol)
        return encoded.fault;
    const auto placed = placeCode(*encoded.symbol, box);
    if (!placed)
        return CodeFault::TooSmall;
    fillPlaced(surface, *placed);
    return CodeFault::None;
}

CodeFault drawPreviewCode(Surface& image, const layout::CardLayout& card, const layout::CodeSettings& code,
                          const CardTexts& record, Dpi preview, Dpi printer)
{
    // Without a usable printer resolution the modules are placed in whole preview pixels.
    if (printer.x <= 0 || printer.y <= 0)
        return drawCode(image, code, record, previewCodeBox(card, code, preview));
    const EncodedCode encoded = encodeCode(code.symbology, codeValue(code.field, record), code.shape);
    if (!encoded.symbol)
        return encoded.fault;
    // Placed in printer pixels on a box without a page offset, as a printer would place it.
    auto placed = placeCode(*encoded.symbol, previewCodeBox(card, code, printer));
    if (!placed)
        return CodeFault::TooSmall;
    const auto toPreview = [&](const Rect& r) {
        // Each edge is rounded to the nearest preview pixel: at 600 dpi printing and 150 dpi
        // preview, x = 1203 gives (180450 + 300) / 600 = 301. Width and height are derived from
        // the rounded edges, so bars that touch still touch.
        const auto across = [&](std::int64_t x) { return static_cast<std::int32_t>((x * preview.x + printer.x / 2) / printer.x); };
        const auto down = [&](std::int64_t y) { return static_cast<std::int32_t>((y * preview.y + printer.y / 2) / printer.y); };
        const std::int32_t left = across(r.left), top = down(r.top);
        return Rect {left, top, across(std::int64_t {r.left} + r.width) - left, down(std::int64_t {r.top} + r.height) - top};
    };
    placed->clear = toPreview(placed->clear);
    for (Rect& bar : placed->bars)
        bar = toPreview(bar);
    fillPlaced(image, *placed);
    return CodeFault::None;
}

bool codeBoxOnTheCard(const layout::CardLayout& card, const layout::CodeSettings& code)
{
    // A hundredth of a millimetre for a box written to the card's edge in decimals.
    constexpr double Slack = 0.01;
    const layout::CodeBox box = layout::codeBox(card, code);
    // Example: a box whose right edge is written as 85.605 on an 85.60 mm card still counts as on
    // the card.
    return box.x >= -Slack && box.y >= -Slack && box.x + box.width <= card.CardW + Slack
        && box.y + box.height <= card.CardH + Slack;
}

CodeFault codeFault(const layout::CardLayout& card, const layout::CodeSettings& code, const CardTexts& record, Dpi dpi)
{
    const EncodedCode encoded = encodeCode(code.symbology, codeValue(code.field, record), code.shape);
    if (!encoded.symbol)
        return encoded.fault;
    if (!codeBoxOnTheCard(card, code))
        return CodeFault::OffTheCard;
    // The box is measured at `dpi` without a page offset, the same box the preview uses.
    return placeCode(*encoded.symbol, previewCodeBox(card, code, dpi)) ? CodeFault::None : CodeFault::TooSmall;
}

std::string codeFaultWords(CodeFault fault, layout::Symbology symbology)
{
    const std::string name(layout::symbologyCaption(symbology));
    switch (fault) {
    case CodeFault::Empty: return "is empty: no " + name + " to print";
    case CodeFault::Unencodable: return "holds characters " + name + " cannot hold";
    case CodeFault::TooLong: return "is too long for " + name;
    case CodeFault::TooSmall: return "makes a " + name + " too large for its box";
    case CodeFault::OffTheCard: return "lies partly or wholly off the card";
    case CodeFault::None: break;
    }
    // None, or any value outside the enumeration, gives no words.
    return {};
}

} // namespace output
