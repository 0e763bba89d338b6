/*
 * Builds the job that the card commands share: the chosen rows of a record file (or the one sample
 * card) as a list whose cells are read only when a card is asked for, the sides and their order,
 * and the layout, charset, card code and artwork of the settings folder. profileFrom yields the
 * printer profile with the command line's overrides. The request holds a raw pointer to the job's
 * own list, so keepCards re-points it when it wraps the list. printJob applies the page setup,
 * reads the printer's resolution, runs the --strict check and prints, with or without the
 * register. reportOutcome then names each card printed without its photo or background.
 */
#include "CardPages.h"

#include "SettingsFolder.h"
#include "StandardFolders.h"

#include "CardCheck.h"
#include "Charset.h"
#include "Cp1251.h"
#include "IssuedPrinting.h"
#include "ListGrid.h"
#include "PageSetup.h"
#include "QtPrintJob.h"
#include "RecordText.h"
#include "RegisterCommand.h"
#include "RowList.h"
#include "CardOptions.h"
#include "OptionsFile.h"
#include "SettingsFiles.h"
#include "WorkbookServers.h"

#include <QCoreApplication>
#include <QPrinter>

#include <cstdio>

namespace batch {

const char* const PagesHelp =
    "One page per card side, placed as the window's Print button places it: 50 mm across\n"
    "and 60 mm down from the corner of the page's printable area, each text centred in its\n"
    "field, unless a printer profile or the options below place the card elsewhere.\n"
    "FILE is a record file; its rows are numbered as the list grid numbers them.\n"
    "The layout and the character set come from Morvel.ini and Dim.ini in the settings\n"
    "directory, beside the executable unless --settings names another; printer profiles\n"
    "from Printers.ini there; the code on the card from Card.ini there.";

const char* const ProfileHelp =
    "The options --origin, --offset, --paper, --landscape, --duplex and --back-rotated\n"
    "override the printer profile for this run.";

// Shared by cards, print and check; cardJobFrom, rowCards and codeFrom read their values.
QList<QCommandLineOption> cardOptions()
{
    return {
        {"rows", "Rows to print, such as 1,3-7 (1 is the first record), in the order given; all by default.",
         "LIST"},
        {"side", "The card side: front (default), back, or both (each card's front, then its back).", "SIDE"},
        {"back-text", "The text on the back of the card (the window's back text box).", "TEXT"},
        {"settings", "Read Morvel.ini, Dim.ini and Printers.ini from DIR.", "DIR"},
        {"photos",
         "The photo folder: a record's photo is the file in DIR named after its service number "
         "(field 1) with .jpg, .jpeg or .png, letter case aside, printed in the photo field. "
         "Without it no photo prints.",
         "DIR"},
        encodingOption(),
        {"code",
         "The code on the card for this run, over Card.ini's: qr, datamatrix, pdf417, aztec, code128, code39, "
         "or none.",
         "SYMBOLOGY"},
        {"code-field",
         "What the code holds, over Card.ini's: a field number 1-5 as the record editor numbers them, or a "
         "pattern such as {1}/{5}.",
         "N|PATTERN"},
    };
}

QList<QCommandLineOption> pageOptions()
{
    return {
        {"sample", "Print the sample card with its outline instead of records; takes no FILE."},
        {"fronts-first", "With --side both: every front, then every back (for printers that print one side)."},
        {"strict", "Check the cards first (see 'morvel-batch check') and print nothing if anything is wrong."},
    };
}

QList<QCommandLineOption> profileOptions()
{
    return {
        {"origin", "Measure from the corner of the printable area (printable) or of the paper (paper).", "WHERE"},
        {"offset", "The card's corner X mm across and Y mm down from the origin (default 50,60).", "X,Y"},
        {"paper", "The paper: A4, Letter, CR80 (85.6x54 mm), or WxH in mm such as 100x70.", "PAPER"},
        {"landscape", "Turn the paper to landscape."},
        {"duplex", "Two-sided printing of each card's front and back: long, short or off.", "EDGE"},
        {"back-rotated", "Turn back pages by 180 degrees (card printers that turn the card end for end)."},
    };
}

// Without --settings the folder comes from settingsReadFolder over the standard folders. With it,
// the path must be an existing directory: is_directory is given an error code, so a path that
// cannot be inspected counts as no directory and becomes the AppError below.
std::filesystem::path settingsDir(const CommandLine& line)
{
    // The window's folder: beside the program, or the user's own once it holds settings.
    if (!line.isSet("settings"))
        return layout::settingsReadFolder(standardSettingsFolders());
    const std::filesystem::path dir = line.text("settings");
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec))
        throw base::AppError("no settings directory " + dir.string());
    return dir;
}

// The charset names are offered to loadSettings as its list, and the callback records which item
// the preferences chose. Each warning goes to standard error. Any exception from loading is
// rethrown as an AppError that names the folder.
void loadLayout(const std::filesystem::path& dir, layout::CardLayout& card, int& charset)
{
    std::vector<std::string> charsetItems;
    for (const auto& name : layout::CharsetNames)
        charsetItems.emplace_back(name.name);
    int selected = -1;
    try {
        for (const std::string& warning : layout::loadSettings(
                 dir, charsetItems, {}, card, [&](const layout::PreferencesRead& read) { selected = read.charsetItem; }))
            std::fprintf(stderr, "morvel-batch: warning: %s\n", warning.c_str());
    } catch (const std::exception& e) {
        throw base::AppError("settings in " + base::shownPath(dir) + ": " + e.what());
    }
    // selected stays at -1 when the callback never runs or reports no item, and that is reported
    // as an invalid charset.
    if (selected < 0)
        throw base::AppError(layout::invalidCharsetMessage(dir));
    // The chosen item's name is turned back into the font charset code the layout uses.
    charset = layout::CharsetFromName(charsetItems[static_cast<std::size_t>(selected)]);
}

output::Sides sidesFrom(const CommandLine& line)
{
    // No --side means front. The comparison is exact, so "Front" or "BOTH" is a usage error.
    const QString side = line.isSet("side") ? line.value("side") : "front";
    if (side == "front")
        return output::Sides::Front;
    if (side == "back")
        return output::Sides::Back;
    if (side == "both")
        return output::Sides::Both;
    throw UsageError("--side is front, back or both, not '" + side.toStdString() + "'");
}

namespace {

// Chosen rows of the list grid, their cells read when asked for.
class ListRows : public output::CardList {
public:
    ListRows(records::ListGrid grid, std::vector<int> rows, std::string backText)
        : grid_(std::move(grid)), rows_(std::move(rows)), backText_(std::move(backText))
    {
    }
    std::size_t size() const override { return rows_.size(); }
    // i is a place in rows_, not a row number. Grid columns 1 to FieldColumns of that row fill
    // cells 0 to FieldColumns-1; for example, column 1 of row 3 goes to cells[0]. Every card gets
    // the same back text.
    output::RowCard card(std::size_t i) const override
    {
        output::RowCard card {rows_[i], {}};
        for (int column = 1; column <= records::ListGrid::FieldColumns; ++column)
            card.texts.cells[static_cast<std::size_t>(column - 1)] = grid_.cell(column, rows_[i]);
        card.texts.back = backText_;
        return card;
    }
    // The service number is column 1, the field the photo file is named after.
    std::string serviceNumber(std::size_t i) const override { return grid_.cell(1, rows_[i]); }
    int row(std::size_t i) const override { return rows_[i]; }

private:
    records::ListGrid grid_; // shares the record text's bytes
    std::vector<int> rows_;
    std::string backText_;
};

// The sample card: its texts are the layout's own.
class SampleCard : public output::CardList {
public:
    std::size_t size() const override { return 1; }
    // An empty RowCard, since the sample's texts come from the layout itself.
    output::RowCard card(std::size_t) const override { return {}; }
};

// Some cards of another list, by their places in it.
class SomeCards : public output::CardList {
public:
    // Owns the wrapped list. kept holds places in that list, in printing order: with kept {2, 0},
    // card(0) is the wrapped list's card 2.
    SomeCards(std::unique_ptr<output::CardList> all, std::vector<std::size_t> kept)
        : all_(std::move(all)), kept_(std::move(kept))
    {
    }
    std::size_t size() const override { return kept_.size(); }
    output::RowCard card(std::size_t i) const override { return all_->card(kept_[i]); }
    std::string serviceNumber(std::size_t i) const override { return all_->serviceNumber(kept_[i]); }
    int row(std::size_t i) const override { return all_->row(kept_[i]); }

private:
    std::unique_ptr<output::CardList> all_;
    std::vector<std::size_t> kept_;
};

// The chosen rows of the record file the command names.
std::unique_ptr<output::CardList> rowCards(const CommandLine& line, const std::string& backText)
{
    // A workbook is refused before anything is read. An empty file is an error. --rows is parsed
    // against the last numbered row; without it every row from 1 to lastRow is taken in order.
    const QStringList arguments = line.arguments();
    if (arguments.isEmpty())
        throw UsageError("no record file given");
    const std::string file = line.argumentBytes(0);
    if (records::isWorkbookPath(file))
        throw UsageError(base::shownPath(file) + " is a workbook: turn it into a record file with 'morvel-batch import' first");

    records::ListGrid grid;
    grid.LoadSG(loadRecordFile(line, file));
    const int lastRow = grid.numberedRows();
    if (lastRow == 0)
        throw base::AppError(base::shownPath(file) + " holds no records");
    std::vector<int> rows;
    if (line.isSet("rows")) {
        rows = parseRowList(line.text("rows"), lastRow);
    } else {
        for (int row = 1; row <= lastRow; ++row)
            rows.push_back(row);
    }

    return std::make_unique<ListRows>(std::move(grid), std::move(rows), backText);
}

// parse returns an empty optional for a value it does not take. That becomes a UsageError quoting
// the option and the raw value, for example "--duplex takes long, short or off, not 'both'".
template <typename T>
T parsedOption(const CommandLine& line, const char* option, std::optional<T> (*parse)(std::string_view),
               const char* takes)
{
    const auto parsed = parse(line.text(option));
    if (!parsed)
        throw UsageError(std::string("--") + option + " takes " + takes + ", not '" + line.text(option) + "'");
    return *parsed;
}

} // namespace

// The cards come first, so a usage error or a bad record file is reported before the settings
// folder is read. In sample mode, FILE, --rows, --back-text and --photos are refused.
CardJob cardJobFrom(const CommandLine& line)
{
    CardJob job;
    job.request.setupMode = line.isSet("sample");
    job.sides = sidesFrom(line);
    job.order = line.isSet("fronts-first") ? output::SideOrder::FrontsThenBacks : output::SideOrder::CardByCard;

    if (job.request.setupMode) {
        if (!line.arguments().isEmpty())
            throw UsageError("--sample prints the sample card and takes no record file");
        if (line.isSet("rows") || line.isSet("back-text") || line.isSet("photos"))
            throw UsageError("--sample prints the sample texts: --rows, --back-text and --photos do not go with it");
        job.cards = std::make_unique<SampleCard>();
    } else {
        // Typed on the command line, the back text is converted as the window converts
        // what is typed in its box.
        const std::string backText = cp1251::fromUtf16(line.value("back-text").toStdU16String());
        job.cards = rowCards(line, backText);
    }
    const std::filesystem::path settings = settingsDir(line);
    loadLayout(settings, job.request.layout, job.request.charset);
    const layout::CardOptions card = layout::loadCardOptions(settings);
    for (const std::string& warning : card.warnings)
        std::fprintf(stderr, "morvel-batch: warning: %s\n", warning.c_str());
    job.request.code = codeFrom(line, card.code);
    job.request.artwork = card.artwork;
    job.request.printPhotos = line.isSet("photos");
    // The folder is stored even when --photos is absent; only printPhotos decides whether it is
    // used.
    job.request.photoFolder = line.text("photos");

    // request.cards is a raw pointer into job.cards, which the job owns. Anything that replaces
    // job.cards must set it again, as keepCards does.
    job.request.cards = job.cards.get();
    job.request.sides = job.sides;
    job.request.order = job.order;
    return job;
}

// Starts from Card.ini's code settings, and each option replaces only its own part: --code none
// leaves Card.ini's field as it is.
layout::CodeSettings codeFrom(const CommandLine& line, layout::CodeSettings code)
{
    if (line.isSet("code")) {
        const auto symbology = layout::parseSymbology(line.text("code"));
        if (!symbology)
            throw UsageError("--code takes qr, datamatrix, pdf417, aztec, code128, code39 or none, not '"
                             + base::shownPath(line.text("code")) + "'");
        code.symbology = *symbology;
    }
    if (line.isSet("code-field")) {
        const auto field = layout::parseCodeField(line.text("code-field"));
        if (!field)
            throw UsageError("--code-field takes a field number 1-5 or a pattern such as {1}/{5}, not '"
                             + base::shownPath(line.text("code-field")) + "'");
        code.field = *field;
    }
    return code;
}

void keepCards(CardJob& job, std::vector<std::size_t> kept)
{
    // The old list moves inside SomeCards and stays alive. Without the re-pointing, request.cards
    // would still reach the full list rather than the kept cards.
    job.cards = std::make_unique<SomeCards>(std::move(job.cards), std::move(kept));
    job.request.cards = job.cards.get();
}

// Where the profile comes from: a printer's own entry, else the --profile NAME entry, else the
// default. The settings folder is only looked up when one of the first two applies. Each override
// option then replaces a single field.
layout::PrinterProfile profileFrom(const CommandLine& line, const std::string& printer)
{
    layout::PrinterProfile profile;
    if (!printer.empty())
        profile = layout::profileOf(layout::readPrinterProfiles(settingsDir(line)), printer);
    else if (line.isSet("profile"))
        profile = layout::namedPrinterProfile(settingsDir(line), line.text("profile"));
    if (line.isSet("origin"))
        profile.origin = parsedOption(line, "origin", layout::parseOrigin, "printable or paper");
    if (line.isSet("offset"))
        profile.offset =
            parsedOption(line, "offset", layout::parseMillimetresPair, "X,Y in millimetres, such as 0,0 or 12.5,-3");
    if (line.isSet("paper"))
        profile.paper = parsedOption(line, "paper", layout::parsePaper, "A4, Letter, CR80 or WxH in millimetres");
    if (line.isSet("landscape"))
        profile.landscape = true;
    if (line.isSet("duplex"))
        profile.duplex = parsedOption(line, "duplex", layout::parseDuplex, "long, short or off");
    if (line.isSet("back-rotated"))
        profile.backRotated = true;
    return profile;
}

std::vector<output::CheckProblem> checkCards(const CardJob& job, output::Dpi dpi)
{
    // Photo checks are run only with --photos, so the check matches what printing will try.
    std::optional<std::filesystem::path> photos;
    if (job.request.printPhotos)
        photos = job.request.photoFolder;
    return checkBeforePrinting(job.request.layout, job.request.charset, dpi, *job.cards, job.sides, photos,
                               job.request.code, job.request.artwork);
}

namespace {

// Only for --strict and never for the sample card. Each problem is printed in UTF-8, and three
// problems end the run with "the check found 3 problems: nothing printed (--strict)".
void checkAt(const CommandLine& line, const CardJob& job, output::Dpi dpi)
{
    if (!line.isSet("strict") || job.request.setupMode)
        return;
    const auto problems = checkCards(job, dpi);
    for (const auto& problem : problems)
        std::fprintf(stderr, "%s\n", cp1251::toUtf8(output::problemText(problem)).c_str());
    if (!problems.empty())
        throw base::AppError("the check found " + std::to_string(problems.size())
                             + (problems.size() == 1 ? " problem" : " problems") + ": nothing printed (--strict)");
}

} // namespace

PrintOutcome printJob(QPrinter& printer, CardJob& job, const layout::PrinterProfile& profile, const CommandLine& line,
                      Progress& progress, IssuedCards* issued)
{
    // Only both sides printed card by card pair a front with its back. With --fronts-first the
    // backs follow every front, so the pages are printed one-sided.
    const bool twoSided = job.sides == output::Sides::Both && job.order == output::SideOrder::CardByCard;
    // The page setup comes before the resolution is read, and the check runs at that resolution,
    // so --strict checks the placement that will be printed.
    applyPageSetup(printer, profile, twoSided);
    job.request.profile = profile;
    job.request.dpi = printerResolution(printer);
    checkAt(line, job, job.request.dpi);

    // `cards` writes a PDF file, named by the bytes given with -o.
    const std::string pdfFile = printer.outputFormat() == QPrinter::PdfFormat ? line.text("output") : std::string();
    QtPrintJob printJob(printer, duplexFor(profile, twoSided), QDir::tempPath(), pdfFile);
    // Captures the Progress by reference, which is why printJob's callers keep it alive across the
    // call. It shows, for example, "page 3 of 10".
    const PrintProgress pages = [&](std::size_t done, std::size_t total) {
        progress.update("page " + std::to_string(done) + " of " + std::to_string(total));
    };
    // With the register, printIssuedCards does the printing and the recording; otherwise
    // printCards just prints.
    return issued ? printIssuedCards(*issued, printJob, job.request, pages)
                  : printCards(printJob, job.request, pages);
}

void reportOutcome(const CommandLine& line, const CardJob& job, const PrintOutcome& outcome)
{
    const std::string command = line.name().toStdString();
    for (const PhotoLeftOut& left : outcome.photosLeftOut) {
        // A left-out photo carries the card's place in the current list. row() maps it back to the
        // grid row, so after keepCards a place of 0 still names the record's own row number.
        output::CheckProblem problem = left.problem;
        problem.row = job.cards->row(left.card);
        std::fprintf(stderr, "morvel-batch %s: %s; printed without a photo\n", command.c_str(),
                     cp1251::toUtf8(output::problemText(problem)).c_str());
    }
    for (const output::CheckProblem& problem : outcome.backgroundsLeftOut)
        std::fprintf(stderr, "morvel-batch %s: %s; printed without it\n", command.c_str(),
                     cp1251::toUtf8(output::problemText(problem)).c_str());
    if (!outcome.note.empty())
        std::fprintf(stderr, "morvel-batch %s: %s\n", command.c_str(), outcome.note.c_str());
}

} // namespace batch
