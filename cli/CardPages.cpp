#include "CardPages.h"

#include "Charset.h"
#include "Cp1251.h"
#include "ListGrid.h"
#include "QtPrintJob.h"
#include "QtSurface.h"
#include "RecordText.h"
#include "RowList.h"
#include "SettingsFiles.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPrinter>

#include <filesystem>

namespace batch {

const char* const PagesHelp =
    "One page per card side, placed as the window's Print button places it: 50 mm across\n"
    "and 60 mm down from the corner of the page's printable area, each text centred in its\n"
    "field. FILE is a record file; its rows are numbered as the list grid numbers them.\n"
    "The layout and the character set come from Morvel.ini and Dim.ini in the settings\n"
    "directory, beside the executable unless --settings names another.";

QList<QCommandLineOption> pageOptions()
{
    return {
        {"rows", "Rows to print, such as 1,3-7 (1 is the first record), in the order given; all by default.",
         "LIST"},
        {"side", "The card side: front (default), back, or both (each card's front, then its back).", "SIDE"},
        {"back-text", "The text on the back of the card (the window's back text box).", "TEXT"},
        {"sample", "Print the sample card with its outline instead of records; takes no FILE."},
        {"settings", "Read Morvel.ini and Dim.ini from DIR.", "DIR"},
        encodingOption(),
    };
}

namespace {

std::vector<int> sides(const CommandLine& line)
{
    const QString side = line.isSet("side") ? line.value("side") : "front";
    if (side == "front")
        return {0};
    if (side == "back")
        return {1};
    if (side == "both")
        return {0, 1};
    throw UsageError("--side is front, back or both, not '" + side.toStdString() + "'");
}

std::filesystem::path settingsDir(const CommandLine& line)
{
    if (!line.isSet("settings"))
        return QCoreApplication::applicationDirPath().toStdString();
    const std::filesystem::path dir = line.text("settings");
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec))
        throw base::AppError("no settings directory " + dir.string());
    return dir;
}

// The layout and the charset code, read as the window reads them at start-up.
void loadLayout(const std::filesystem::path& dir, CardPages& cards)
{
    std::vector<std::string> charsetItems;
    for (const auto& charset : layout::CharsetNames)
        charsetItems.emplace_back(charset.name);
    int selected = -1;
    try {
        layout::loadSettings(dir, charsetItems, {}, cards.layout,
                             [&](const layout::PreferencesRead& read) { selected = read.charsetItem; });
    } catch (const std::exception& e) {
        throw base::AppError("settings in " + dir.string() + ": " + e.what());
    }
    if (selected < 0)
        throw base::AppError("Invalid CharSet");
    cards.charset = layout::CharsetFromName(charsetItems[static_cast<std::size_t>(selected)]);
}

// The rows' cells as the list grid holds them after the file is loaded.
std::vector<output::CardTexts> recordTexts(const CommandLine& line, const std::string& backText)
{
    const QStringList arguments = line.arguments();
    if (arguments.isEmpty())
        throw UsageError("no record file given");
    const std::string file = arguments.constFirst().toStdString();
    if (records::lowerExtension(file) == ".xls")
        throw UsageError(file + " is a workbook: turn it into a record file with 'morvel-batch import' first");

    records::ListGrid grid;
    grid.LoadSG(loadRecordFile(line, file));
    const int lastRow = grid.numberedRows();
    if (lastRow == 0)
        throw base::AppError(file + " holds no records");
    std::vector<int> rows;
    if (line.isSet("rows")) {
        rows = parseRowList(line.text("rows"), lastRow);
    } else {
        for (int row = 1; row <= lastRow; ++row)
            rows.push_back(row);
    }

    std::vector<output::CardTexts> texts;
    texts.reserve(rows.size());
    for (const int row : rows) {
        output::CardTexts card;
        for (int column = 1; column <= records::ListGrid::FieldColumns; ++column)
            card.cells[static_cast<std::size_t>(column - 1)] = grid.cell(column, row);
        card.back = backText;
        texts.push_back(std::move(card));
    }
    return texts;
}

} // namespace

CardPages cardPagesFrom(const CommandLine& line)
{
    CardPages cards;
    cards.setupMode = line.isSet("sample");
    const std::vector<int> cardSides = sides(line);

    std::vector<output::CardTexts> texts;
    if (cards.setupMode) {
        if (!line.arguments().isEmpty())
            throw UsageError("--sample prints the sample card and takes no record file");
        if (line.isSet("rows") || line.isSet("back-text"))
            throw UsageError("--sample prints the sample texts: --rows and --back-text do not go with it");
        texts.emplace_back();
    } else {
        // Typed on the command line, the back text is converted as the window converts
        // what is typed in its box.
        const std::string backText = cp1251::fromUtf16(line.value("back-text").toStdU16String());
        texts = recordTexts(line, backText);
    }
    loadLayout(settingsDir(line), cards);

    for (auto& card : texts)
        for (const int side : cardSides)
            cards.pages.push_back({card, side});
    return cards;
}

void printPages(QPrinter& printer, const CardPages& cards, Progress& progress)
{
    QtPrintJob job(printer); // aborted, so nothing half-done leaves, if a page fails
    layout::PanelState panel;
    panel.SetupMode = cards.setupMode;
    panel.PrnDpiX = printer.logicalDpiX();
    panel.PrnDpiY = printer.logicalDpiY();
    const std::size_t count = cards.pages.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            job.newPage();
        // A new surface for every page, as every print of the window gets one.
        QtSurface surface(job.painter());
        panel.BackSide = cards.pages[i].backSide;
        output::printCardSide(surface, cards.layout, panel, cards.charset, cards.pages[i].texts);
        progress.update("page " + std::to_string(i + 1) + " of " + std::to_string(count));
    }
    job.end();
}

} // namespace batch
