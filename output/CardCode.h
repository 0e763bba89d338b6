#pragma once
// The code on a card: its value taken from the record, encoded by libzint into a matrix
// of modules, and placed as whole-pixel rectangles at a device's resolution.
#include "CodeSettings.h"
#include "CardDrawing.h"
#include "Placement.h"
#include "Surface.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace output {

// The value of a field pattern ("{1}/{5}", UTF-8 as it is typed and kept) for a record:
// each {N} replaced by field N of the record editor (the list grid's column N), the
// whole in Windows-1251.
std::string codeValue(std::string_view pattern, const CardTexts& record);

// The texts the sample card shows for fields 1 to 5, for a code drawn in setup mode.
CardTexts sampleCodeTexts();

// The modules of an encoded code, dark or light, row by row.
struct CodeSymbol {
    int columns = 0;
    int rows = 0;
    std::vector<bool> dark;            // rows × columns
    std::vector<int> rowHeights;       // in modules: 1 each for a matrix code, more in PDF417
    bool linear = false;               // bars that span the box's height
    int quietZone = 0;                 // modules kept clear on each side (above and below too unless linear)
    bool isDark(int row, int column) const { return dark[static_cast<std::size_t>(row * columns + column)]; }
};

// Why a value makes no code.
enum class CodeFault {
    None,
    Empty,        // nothing to encode
    Unencodable,  // a character the symbology cannot hold (Cyrillic in Code 128)
    TooLong,      // more than the symbology holds
    TooSmall,     // the code's modules would be less than a device pixel in its box
    OffTheCard,   // its box lies partly or wholly off the card: it would print cut off
};

struct EncodedCode {
    std::optional<CodeSymbol> symbol;
    CodeFault fault = CodeFault::None;
};

// Encodes a Windows-1251 value. The 2-D codes carry it as UTF-8 with the ECI that says
// so when it is not plain ASCII; Code 128 takes printable ASCII, Code 39 its own 43
// characters, and anything else is Unencodable, never a different value. A Data Matrix
// code is square, or with CodeShape::Rectangle the smallest rectangular size that holds
// the value (the square one when none does).
EncodedCode encodeCode(layout::Symbology symbology, std::string_view value,
                       layout::CodeShape shape = layout::CodeShape::Square);

// The code's rectangles on a device: `clear` is the code with its quiet zone, painted
// white; `bars` the dark modules over it, adjacent modules of a row joined, and a run that repeats the row above's joined to it. Each module
// is the same whole number of pixels, the largest that lets code and quiet zone fit in
// `box`; centred in it. Nothing (TooSmall) when not even one pixel fits.
struct PlacedCode {
    Rect clear;
    std::vector<Rect> bars;
    int modulePixels = 0;
};
std::optional<PlacedCode> placeCode(const CodeSymbol& symbol, const FieldBox& box);

// The code's box on a printed page and on the preview image.
FieldBox printedCodeBox(const layout::CardLayout& card, const layout::CodeSettings& code, Dpi dpi,
                        PageOffset page = {});
FieldBox previewCodeBox(const layout::CardLayout& card, const layout::CodeSettings& code, Dpi dpi);

// Draws the code of `record` on the preview as the printer at `printer` dpi prints it: the
// modules placed in whole printer pixels, then each edge brought to the preview's pixels,
// so the preview shows the printed size (whole preview pixels would make a code drawn
// far smaller than its box). Without a printer's resolution, placed on the preview itself.
CodeFault drawPreviewCode(Surface& image, const layout::CardLayout& card, const layout::CodeSettings& code,
                          const CardTexts& record, Dpi preview, Dpi printer);

// Draws the code of `record` in `box`: a value that makes no code draws nothing. Answers
// why not.
CodeFault drawCode(Surface& surface, const layout::CodeSettings& code, const CardTexts& record, const FieldBox& box);
// The same with the code already encoded.
CodeFault drawCode(Surface& surface, const EncodedCode& encoded, const FieldBox& box);

// Whether the code's box lies wholly on the card.
bool codeBoxOnTheCard(const layout::CardLayout& card, const layout::CodeSettings& code);

// What stops the code of `record` on a device of resolution `dpi`, if anything: a value
// it cannot hold first, then a box off the card, then a box too small.
CodeFault codeFault(const layout::CardLayout& card, const layout::CodeSettings& code, const CardTexts& record, Dpi dpi);

// What the check says of a fault, after the code's caption: "is empty", "cannot hold ...".
std::string codeFaultWords(CodeFault fault, layout::Symbology symbology);

} // namespace output
