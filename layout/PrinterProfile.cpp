/*
 * Reads, checks and writes the per-printer placement profiles kept in the settings directory.
 * parsePrinterProfiles splits the text into named sections and passes each key=value line to
 * applyKey, which uses the same parse functions the command line uses; printerProfilesText writes
 * every key of every profile back under the names applyKey reads. readProfilesFile is the one path
 * from disk to profiles: it tells a missing file (nothing) from one that exists but is not
 * readable UTF-8 (an exception), and the read, load and save functions differ in what they do with
 * that exception. cardOffThePaper and cardOffTheProfilesPaper check a card's place against a known
 * paper size, allowing CardOverhangMm past each edge.
 */
#include "PrinterProfile.h"

#include "Cp1251.h"
#include "Errors.h"
#include "Files.h"
#include "Utf8.h"

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

namespace layout {

namespace {

// Table shared by parsePaper (name to kind and size) and paperText (kind to name); sizes are width
// then height in millimetres.
struct NamedPaper {
    std::string_view name;
    PaperKind kind;
    double width, height;
};
constexpr std::array<NamedPaper, 3> NamedPapers {{
    {"A4", PaperKind::A4, 210, 297},
    {"Letter", PaperKind::Letter, 215.9, 279.4},
    {"CR80", PaperKind::CR80, 85.6, 54}, // the card itself, lying across
}};

// Drops spaces and tabs at both ends; text of only those gives an empty view.
std::string_view trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    // find_last_not_of cannot fail here since a non-blank was found, e.g. " A4 " gives first 1,
    // last 2, substr(1, 2) = "A4".
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The kind alone picks the text, not width or height: a table kind gives its name, Custom gives
// "WxH" through millimetresText, PrinterDefault gives "default", and parsePaper takes each form
// back.
std::string paperText(const Paper& paper)
{
    for (const auto& named : NamedPapers)
        if (named.kind == paper.kind)
            return std::string(named.name);
    if (paper.kind == PaperKind::Custom)
        return millimetresText(paper.width) + "x" + millimetresText(paper.height);
    return "default";
}

// The inverse of parseDuplex; Off leaves the switch and shares the final return.
const char* duplexText(Duplex duplex)
{
    switch (duplex) {
    case Duplex::LongEdge: return "long";
    case Duplex::ShortEdge: return "short";
    case Duplex::Off: break;
    }
    return "off";
}

// Applies one key of a section; an unknown key or a bad value changes nothing.
void applyKey(PrinterProfile& profile, std::string_view key, std::string_view value)
{
    // Assigns only when the parse gave a value, so a bad value keeps what the profile had: the
    // default, or an earlier line of the same section.
    auto set = [](auto& target, const auto& parsed) {
        if (parsed)
            target = *parsed;
    };
    // Keys are matched exactly, letter case included; both key and value were trimmed by
    // parsePrinterProfiles.
    if (key == "origin")
        set(profile.origin, parseOrigin(value));
    else if (key == "offset-x")
        set(profile.offset.x, parseMillimetres(value));
    else if (key == "offset-y")
        set(profile.offset.y, parseMillimetres(value));
    else if (key == "front-correction-x")
        set(profile.frontCorrection.x, parseMillimetres(value));
    else if (key == "front-correction-y")
        set(profile.frontCorrection.y, parseMillimetres(value));
    else if (key == "back-correction-x")
        set(profile.backCorrection.x, parseMillimetres(value));
    else if (key == "back-correction-y")
        set(profile.backCorrection.y, parseMillimetres(value));
    else if (key == "paper")
        set(profile.paper, parsePaper(value));
    else if (key == "orientation") {
        // Orientation has no parse function of its own; any other word leaves landscape as it was.
        if (cp1251::equalsIgnoringCase(value, "portrait"))
            profile.landscape = false;
        else if (cp1251::equalsIgnoringCase(value, "landscape"))
            profile.landscape = true;
    } else if (key == "duplex")
        set(profile.duplex, parseDuplex(value));
    else if (key == "back-rotated")
        set(profile.backRotated, parseYesNo(value));
}

} // namespace

namespace {

// Millimetres as a message shows them: to a tenth, without a trailing ".0"; a length
// too small for that as it is.
std::string shownMm(double value)
{
    char buffer[400];
    // A nonzero length under 0.05 mm would round to 0 and look like none, so it is written in full
    // fixed form, e.g. 0.01 gives "0.01".
    if (value != 0 && std::fabs(value) < 0.05) {
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
        return std::string(buffer, result.ptr);
    }
    // Rounded to tenths, e.g. 12.345 gives round(123.45) / 10 = 12.3, "12.3"; 50 gives "50.0",
    // trimmed to "50". A to_chars error leaves the text empty.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::round(value * 10) / 10,
                                      std::chars_format::fixed, 1);
    std::string text(buffer, result.ec == std::errc() ? result.ptr : buffer);
    if (text.ends_with(".0"))
        text.resize(text.size() - 2);
    // Negative zero fails the first test, prints as "-0.0", is trimmed to "-0" and shown as "0".
    return text == "-0" ? "0" : text;
}

// E.g. {85.6, 54} gives "85.6 x 54 mm".
std::string sizeText(Millimetres size) { return shownMm(size.x) + " x " + shownMm(size.y) + " mm"; }

} // namespace

std::optional<std::string> cardOffThePaper(const CardOnPaper& where)
{
    const Millimetres& paper = where.paper;
    const Millimetres& card = where.card;
    // The size test comes first so a card too large for any corner gets this message. The card may
    // pass each edge by CardOverhangMm, so it may be up to twice that longer than the paper, e.g.
    // card 85 x 55 on CR80 paper 85.6 x 54: 54 + 4 >= 55 passes.
    if (!(paper.x + 2 * CardOverhangMm >= card.x && paper.y + 2 * CardOverhangMm >= card.y))
        return "the paper " + sizeText(paper) + " is smaller than the card " + sizeText(card);
    const Millimetres& corner = where.corner;
    // Both ends of the card must lie within the overhang of the paper: an 85 x 55 card at 50, 60
    // on A4 gives 50 >= -2, 135 <= 212, 60 >= -2, 115 <= 299, so nothing is returned.
    const bool across = corner.x >= -CardOverhangMm && corner.x + card.x <= paper.x + CardOverhangMm;
    const bool down = corner.y >= -CardOverhangMm && corner.y + card.y <= paper.y + CardOverhangMm;
    if (!(across && down))
        return "the card " + sizeText(card) + " at " + shownMm(corner.x) + ", " + shownMm(corner.y)
            + " mm from the paper's corner lies off the paper " + sizeText(paper);
    return std::nullopt;
}

std::optional<std::string> cardOffTheProfilesPaper(const PrinterProfile& profile, Millimetres card)
{
    // The default paper has no known size, so nothing is checked and no problem is reported.
    std::optional<Millimetres> paper = paperSize(profile.paper);
    if (!paper)
        return std::nullopt;
    // Paper sizes are held as the sheet stands in portrait; landscape swaps them, e.g. A4 becomes
    // 297 x 210.
    if (profile.landscape)
        *paper = {paper->y, paper->x};
    // Front is checked before back, and the first problem found is the only one returned.
    for (const Millimetres& correction : {profile.frontCorrection, profile.backCorrection}) {
        // The offset is taken from the paper's corner whatever the origin setting, as margins are
        // taken as none.
        const Millimetres corner {profile.offset.x + correction.x, profile.offset.y + correction.y};
        if (auto problem = cardOffThePaper({*paper, corner, card}))
            return problem;
    }
    return std::nullopt;
}

PrinterProfile profileOf(const PrinterProfiles& profiles, const std::string& printer)
{
    const auto found = profiles.find(printer);
    // An unknown printer gets a default-constructed profile: 50, 60 mm from the printable corner
    // on the default paper.
    return found == profiles.end() ? PrinterProfile {} : found->second;
}

std::optional<PageOrigin> parseOrigin(std::string_view text)
{
    text = trimmed(text);
    if (cp1251::equalsIgnoringCase(text, "printable"))
        return PageOrigin::Printable;
    if (cp1251::equalsIgnoringCase(text, "paper"))
        return PageOrigin::Paper;
    return std::nullopt;
}

std::optional<Millimetres> parseMillimetresPair(std::string_view text)
{
    const auto comma = text.find(',');
    // Exactly one comma: "12.5,-3" splits into 12.5 and -3, while "1,5,-3" gives nothing.
    if (comma == std::string_view::npos || text.find(',', comma + 1) != std::string_view::npos)
        return std::nullopt;
    const auto x = parseMillimetres(text.substr(0, comma));
    const auto y = parseMillimetres(text.substr(comma + 1));
    if (!x || !y)
        return std::nullopt;
    return Millimetres {*x, *y};
}

std::optional<Paper> parsePaper(std::string_view text)
{
    text = trimmed(text);
    if (cp1251::equalsIgnoringCase(text, "default"))
        return Paper {};
    for (const auto& named : NamedPapers)
        if (cp1251::equalsIgnoringCase(text, named.name))
            return Paper {named.kind, named.width, named.height};
    // The first 'x' or 'X' parts width from height, e.g. "100x70" gives 100 and 70; the table
    // names were tried first, so "A4" never gets here.
    const auto cross = text.find_first_of("xX");
    if (cross == std::string_view::npos)
        return std::nullopt;
    const auto width = parseMillimetres(text.substr(0, cross));
    const auto height = parseMillimetres(text.substr(cross + 1));
    // Zero and negative sizes are refused as well as parts parseMillimetres refuses.
    if (!width || !height || *width <= 0 || *height <= 0)
        return std::nullopt;
    return Paper {PaperKind::Custom, *width, *height};
}

std::optional<Duplex> parseDuplex(std::string_view text)
{
    text = trimmed(text);
    if (cp1251::equalsIgnoringCase(text, "off"))
        return Duplex::Off;
    if (cp1251::equalsIgnoringCase(text, "long"))
        return Duplex::LongEdge;
    if (cp1251::equalsIgnoringCase(text, "short"))
        return Duplex::ShortEdge;
    return std::nullopt;
}

std::optional<bool> parseYesNo(std::string_view text)
{
    text = trimmed(text);
    if (cp1251::equalsIgnoringCase(text, "yes"))
        return true;
    if (cp1251::equalsIgnoringCase(text, "no"))
        return false;
    return std::nullopt;
}

std::optional<Millimetres> paperSize(const Paper& paper)
{
    // Named and custom papers both carry their width and height in Paper, so only the default kind
    // lacks a size.
    if (paper.kind == PaperKind::PrinterDefault)
        return std::nullopt;
    return Millimetres {paper.width, paper.height};
}

PrinterProfiles parsePrinterProfiles(std::string_view text)
{
    PrinterProfiles profiles;
    PrinterProfile* section = nullptr;
    if (text.starts_with("\xEF\xBB\xBF")) // a byte order mark some editors write
        text.remove_prefix(3);
    while (!text.empty()) {
        // CR and LF each end a line; CR LF leaves an empty line between them, which the blank-line
        // test skips.
        const auto end = text.find_first_of("\r\n");
        const std::string_view line = trimmed(text.substr(0, end));
        // A last line without a break empties the text and ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

        // '#' and ';' mark a comment only as the first character after trimming.
        if (line.empty() || line.front() == '#' || line.front() == ';')
            continue;
        if (line.front() == '[') {
            // The name is all between '[' and the last ']', not trimmed; a line with no ']' gives
            // no name.
            const auto close = line.rfind(']');
            const std::string_view name =
                close == std::string_view::npos || close == 0 ? std::string_view {} : line.substr(1, close - 1);
            // A header without a name starts a section that is read and dropped.
            section = name.empty() ? nullptr : &profiles[std::string(name)];
            continue;
        }
        const auto equals = line.find('=');
        // Lines before any header, lines of a nameless section and lines without '=' are skipped;
        // the split is at the first '=', so a value may itself hold '='.
        if (section && equals != std::string_view::npos)
            applyKey(*section, trimmed(line.substr(0, equals)), trimmed(line.substr(equals + 1)));
    }
    return profiles;
}

std::string printerProfilesText(const PrinterProfiles& profiles)
{
    // Read back, this heading is a comment line and is skipped.
    std::string text = "# Morvel printer profiles: one [printer name] section per printer, lengths in millimetres.\n";
    // Sections come in the map's order, sorted by the name's bytes.
    for (const auto& [name, profile] : profiles) {
        // Such a name would not read back as the same header; the save functions build the text
        // before writing, so this throw leaves the file as it was.
        if (name.empty() || name.find_first_of("\r\n") != std::string::npos)
            throw base::AppError("a printer profile cannot be kept for the printer name '" + name + "'");
        text += "\n[" + name + "]\n";
        text += std::string("origin=") + (profile.origin == PageOrigin::Paper ? "paper" : "printable") + "\n";
        text += "offset-x=" + millimetresText(profile.offset.x) + "\n";
        text += "offset-y=" + millimetresText(profile.offset.y) + "\n";
        text += "front-correction-x=" + millimetresText(profile.frontCorrection.x) + "\n";
        text += "front-correction-y=" + millimetresText(profile.frontCorrection.y) + "\n";
        text += "back-correction-x=" + millimetresText(profile.backCorrection.x) + "\n";
        text += "back-correction-y=" + millimetresText(profile.backCorrection.y) + "\n";
        text += "paper=" + paperText(profile.paper) + "\n";
        text += std::string("orientation=") + (profile.landscape ? "landscape" : "portrait") + "\n";
        text += std::string("duplex=") + duplexText(profile.duplex) + "\n";
        text += std::string("back-rotated=") + (profile.backRotated ? "yes" : "no") + "\n";
    }
    return text;
}

namespace {

bool isUtf8Text(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    // Steps through the bytes one sequence at a time; an invalid sequence or a NUL character
    // rejects the whole text, while empty text passes.
    for (std::size_t left = bytes.size(); left > 0;) {
        char32_t codePoint = 0;
        const int length = base::utf8Sequence(p, left, codePoint);
        if (length <= 0 || codePoint == 0)
            return false;
        p += length;
        left -= static_cast<std::size_t>(length);
    }
    return true;
}

// Printers.ini in `dir`, or nothing when there is no such file. Throws when there is
// one that cannot be read as a profile file.
std::optional<PrinterProfiles> readProfilesFile(const std::filesystem::path& dir)
{
    const std::filesystem::path file = dir / PrintersFileName;
    std::error_code ec;
    // With the error_code overload, a status that cannot be found out counts as no file instead of
    // throwing.
    const auto status = std::filesystem::symlink_status(file, ec);
    if (!std::filesystem::exists(status))
        return std::nullopt;
    // Only a regular text file of a sensible size is read: a FIFO or a device would
    // block or never end, and a binary file holds no profiles.
    const std::string bytes = base::readFileBytes(file, base::SettingsFileLimit);
    // Checked before parsing, so a binary file is reported rather than read as holding no
    // profiles.
    if (!isUtf8Text(bytes))
        throw base::AppError(base::cannotOpenFile(file, "not UTF-8 text"));
    return parsePrinterProfiles(bytes);
}

} // namespace

PrinterProfiles readPrinterProfiles(const std::filesystem::path& dir)
{
    // Read errors are passed on to the caller.
    return readProfilesFile(dir).value_or(PrinterProfiles {});
}

PrinterProfile namedPrinterProfile(const std::filesystem::path& dir, const std::string& name)
{
    const PrinterProfiles profiles = readPrinterProfiles(dir);
    const auto found = profiles.find(name);
    // A missing file counts as no profiles, so it also ends here.
    if (found == profiles.end())
        throw base::AppError("no printer profile " + base::shownPath(name) + " in "
                             + base::shownPath(dir / PrintersFileName));
    return found->second;
}

PrinterProfiles loadPrinterProfiles(const std::filesystem::path& dir)
{
    // Reading profiles never stops the program: what cannot be read counts as none.
    try {
        // Any std::exception, from reading or from the UTF-8 test, gives an empty map.
        return readProfilesFile(dir).value_or(PrinterProfiles {});
    } catch (const std::exception&) {
        return {};
    }
}

void savePrinterProfiles(const std::filesystem::path& dir, const PrinterProfiles& profiles)
{
    // With no profiles to write, a file that cannot be read is left as it is: the window
    // writes its profiles at every close, and had none from that file.
    if (profiles.empty()) {
        try {
            // Only a probe: a missing or readable file goes on to be replaced by one holding just
            // the heading comment.
            readProfilesFile(dir);
        } catch (const std::exception&) {
            return;
        }
    }
    // printerProfilesText throws for a bad printer name before anything is written.
    base::writeFileAtomically(dir / PrintersFileName, printerProfilesText(profiles));
}

void savePrinterProfile(const std::filesystem::path& dir, const std::string& printer, const PrinterProfile& profile)
{
    // A file that is there but cannot be read is not replaced: that would lose the
    // other printers' profiles.
    PrinterProfiles profiles = readProfilesFile(dir).value_or(PrinterProfiles {});
    // Inserts or replaces this printer's profile; the others read from the file stay as they were.
    profiles[printer] = profile;
    // The map is never empty here, so the probe in savePrinterProfiles is skipped.
    savePrinterProfiles(dir, profiles);
}

} // namespace layout
