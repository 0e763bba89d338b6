#pragma once
// The code on the card (a barcode or a 2-D code holding fields of the record): which
// symbology, which fields, on which side and where. Kept in Card.ini with keys that
// begin with "code".
#include "CardLayout.h"
#include "OptionsFile.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace layout {

enum class Symbology { None, Qr, DataMatrix, Pdf417, Aztec, Code128, Code39 };

// The names of the settings file and of morvel-batch --code: qr, datamatrix, pdf417, aztec,
// code128, code39, none.
std::string_view symbologyName(Symbology symbology);
std::optional<Symbology> parseSymbology(std::string_view name);
// The names in the order above, the last "none".
inline constexpr Symbology Symbologies[] {Symbology::Qr,      Symbology::DataMatrix, Symbology::Pdf417, Symbology::Aztec,
                                          Symbology::Code128, Symbology::Code39,     Symbology::None};
// Its name for people: "QR Code", "Data Matrix", "PDF417", "Aztec", "Code 128", "Code 39".
std::string_view symbologyCaption(Symbology symbology);
// Bars in one row (Code 128, Code 39), as opposed to a 2-D code.
bool isLinear(Symbology symbology);

// The fields a code holds: a field number 1 to 5, numbered as the record editor numbers
// them, or a pattern of such numbers in braces with text between, such as "{1}/{5}".
// Answers the pattern ("3" becomes "{3}"), or nothing when a brace names no field 1-5
// or no field is named at all.
std::optional<std::string> parseCodeField(std::string_view text);

// The code's place on its side, in millimetres from the card's top-left corner.
struct CodeBox {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const CodeBox&) const = default;
};

// The shape of a Data Matrix code: square, which scanners find and read more surely, or
// rectangular (a lower code for a wide, low box) where one holds the value.
enum class CodeShape { Square, Rectangle };
std::string_view codeShapeName(CodeShape shape); // "square", "rectangle"
std::optional<CodeShape> parseCodeShape(std::string_view name);

struct CodeSettings {
    Symbology symbology = Symbology::None;
    std::string field = "{1}"; // the service number unless told
    bool back = false;
    std::optional<CodeBox> box; // none: the default place (defaultCodeBox)
    CodeShape shape = CodeShape::Square; // a Data Matrix code's
    bool operator==(const CodeSettings&) const = default;
};

// The keys of Card.ini.
inline constexpr const char* CodeOption = "code";             // a symbology name
inline constexpr const char* CodeFieldOption = "code-field";  // a field number or pattern
inline constexpr const char* CodeSideOption = "code-side";    // front or back
inline constexpr const char* CodeXOption = "code-x";          // the box, in mm: all four or none
inline constexpr const char* CodeYOption = "code-y";
inline constexpr const char* CodeWidthOption = "code-width";
inline constexpr const char* CodeHeightOption = "code-height";
inline constexpr const char* CodeShapeOption = "code-shape";  // square or rectangle

// The code's settings from Card.ini's options: a value that cannot be read keeps its
// default (no code, field 1, the front, the default place, square), and a line naming
// the key, its value and what is used instead is added to `bad` ("code-field is '{7}',
// not ...; field 1 is used"). A key that is missing or empty is no bad value.
CodeSettings codeSettings(const Options& options, std::vector<std::string>* bad = nullptr);
// Writes them into the options, leaving every other key as it is.
void setCodeSettings(Options& options, const CodeSettings& code);

// Where a code of no place set sits: a box of the symbology's default size inside the
// card's side, 2 mm from its edges, covering none of that side's fields (on the front
// slots 0 to 5 and the photo), the first such from the top right, looking leftwards
// then downwards in steps of 0.5 mm; the top right corner when every place covers one.
CodeBox defaultCodeBox(const CardLayout& card, Symbology symbology, bool back);
// The code's box: its own, or the default place.
CodeBox codeBox(const CardLayout& card, const CodeSettings& code);

} // namespace layout
