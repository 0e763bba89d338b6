#pragma once
// Printer profiles: how each printer places the card on its page, kept in
// "Printers.ini" beside the other settings files.
//
// The file is UTF-8 text, one "[printer name]" section per printer followed by
// "key=value" lines; lengths are millimetres, read as parseMillimetres reads them ('.'
// or ',' as the decimal separator) and written with '.':
//
//     [Office_Laser]
//     origin=printable          printable (corner of the printable area) or paper
//     offset-x=50               the card's corner across from the origin
//     offset-y=60               ... and down
//     front-correction-x=0      added on front pages (the result of a calibration)
//     front-correction-y=0
//     back-correction-x=0       added on back pages
//     back-correction-y=0
//     paper=default             default, A4, Letter, CR80 (85.6x54) or WxH, e.g. 100x70
//     orientation=portrait      portrait or landscape
//     duplex=off                off, long or short: two-sided jobs of fronts and backs
//     back-rotated=no           yes: back pages are turned by 180 degrees
//
// Reading never fails: lines that are not understood, unknown keys and bad values are
// skipped and the defaults stay. A printer without a section prints as the program
// always has: 50 mm across and 60 mm down from the corner of the printable area, on
// the printer's default paper.
#include "Millimetres.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace layout {

inline constexpr const char* PrintersFileName = "Printers.ini";

enum class PageOrigin {
    Printable, // the corner of the printer's printable area
    Paper,     // the corner of the paper: offsets do not depend on the driver's margins
};

enum class PaperKind { PrinterDefault, A4, Letter, CR80, Custom };

struct Paper {
    PaperKind kind = PaperKind::PrinterDefault;
    double width = 0;  // millimetres, as the sheet stands in portrait; 0 for the default
    double height = 0;
    bool operator==(const Paper&) const = default;
};

enum class Duplex { Off, LongEdge, ShortEdge };

// Millimetres across (x) and down (y).
struct Millimetres {
    double x = 0;
    double y = 0;
    bool operator==(const Millimetres&) const = default;
};

struct PrinterProfile {
    PageOrigin origin = PageOrigin::Printable;
    Millimetres offset {50, 60}; // the card's top-left corner from the origin
    Millimetres frontCorrection; // added to the offset on front pages
    Millimetres backCorrection;  // added to the offset on back pages
    Paper paper;
    bool landscape = false;
    Duplex duplex = Duplex::Off; // only for jobs that print both sides of each card
    bool backRotated = false;    // card printers that turn the card over end for end
    bool operator==(const PrinterProfile&) const = default;
};

// Profiles by the printer's name, as the print system spells it (UTF-8).
using PrinterProfiles = std::map<std::string, PrinterProfile>;

// The profile of a printer; the default profile when it has none.
PrinterProfile profileOf(const PrinterProfiles& profiles, const std::string& printer);

// Values of the file and of the command line. Each gives nothing for text it does not
// take; lengths are parseMillimetres', paper sizes above zero.
std::optional<PageOrigin> parseOrigin(std::string_view text);         // printable, paper
std::optional<Paper> parsePaper(std::string_view text);               // default, A4, Letter, CR80, WxH
std::optional<Duplex> parseDuplex(std::string_view text);             // off, long, short
// "X,Y": the comma parts them, so each is written with '.' (12.5,-3).
std::optional<Millimetres> parseMillimetresPair(std::string_view text);
std::optional<bool> parseYesNo(std::string_view text);                // yes, no

// The size of a paper in millimetres, width then height, as it stands in portrait;
// nothing for the printer's default paper.
std::optional<Millimetres> paperSize(const Paper& paper);

// A card on its sheet of paper, in millimetres: the sheet as it lies on the page, and the
// card's top-left corner from the sheet's top-left corner.
struct CardOnPaper {
    Millimetres paper;
    Millimetres corner;
    Millimetres card;
};

// How far a card may pass the paper's edge: a card printer prints to the card's edge,
// a calibration moves the card by a little, and a card of whole millimetres in the
// layout may be a little larger than the CR80 card the printer takes.
inline constexpr double CardOverhangMm = 2;

// Why the card cannot be printed on its paper, with the sizes: "the paper 1 x 1 mm is
// smaller than the card 85 x 55 mm", "the card 85 x 55 mm at 10050, 60 mm from the
// paper's corner lies off the paper 210 x 297 mm"; nothing when it lies on it.
std::optional<std::string> cardOffThePaper(const CardOnPaper& where);

// The same for a profile whose paper is known (not the printer's default), with the
// card's corner at the profile's offset plus each side's correction; the printable area's
// margins, which only the printer knows, are taken as none.
std::optional<std::string> cardOffTheProfilesPaper(const PrinterProfile& profile, Millimetres card);

// The file's text and back. Text in no section, and sections without a name, are skipped.
PrinterProfiles parsePrinterProfiles(std::string_view text);
// Throws base::AppError for a printer name that cannot stand in a section header (one
// holding a line break, or empty).
std::string printerProfilesText(const PrinterProfiles& profiles);

// Printers.ini in `dir`; no profiles when there is no such file. Throws base::AppError
// with the reason for one that cannot be read: "Cannot open file <path> (larger than
// 1 MB)", "(Is a directory)", "(not a regular file)", "(not UTF-8 text)".
PrinterProfiles readPrinterProfiles(const std::filesystem::path& dir);
// The same, where reading profiles must never stop anything: a file that cannot be read
// gives no profiles.
PrinterProfiles loadPrinterProfiles(const std::filesystem::path& dir);
// The profile `name` of Printers.ini in `dir`, which must be there: throws base::AppError
// "no printer profile <name> in <file>" when it is not, and readPrinterProfiles' errors.
PrinterProfile namedPrinterProfile(const std::filesystem::path& dir, const std::string& name);
// Writes the whole file, all or nothing; throws base::AppError when it cannot. With no
// profiles, a file there that cannot be read is left as it is.
void savePrinterProfiles(const std::filesystem::path& dir, const PrinterProfiles& profiles);
// Replaces one printer's profile in the file, keeping the others.
void savePrinterProfile(const std::filesystem::path& dir, const std::string& printer,
                        const PrinterProfile& profile);

} // namespace layout
