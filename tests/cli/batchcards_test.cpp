// morvel-batch cards: every page is the page the window's Print button prints for that
// record and side, and its texts land where the print test of the card output finds
// them: 50 mm across and 60 mm down from the page's origin plus the field.
#include "BatchTool.h"
#include "PdfPages.h"

#include "CardDrawing.h"
#include "FontSpec.h"
#include "Placement.h"
#include "PrinterProfile.h"
#include "QtSurface.h"
#include "SettingsFiles.h"

#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>

#include <QElapsedTimer>
#include <QThread>

#include <cmath>
#include <csignal>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Converts millimetres to PDF points: 25.4 mm is 72 points, so 1 mm is about 2.835 points.
constexpr double PointsPerMm = 72.0 / 25.4;

// Three records: a full name with a title, a name without a space on a line of six
// fields, a name with two spaces and a quoted job title.
const std::string List = cp("К-1234;ИНЖЕНЕР;ОТД-Север;инж. Иван Петров Иванов;01.02.2020г.\r\n"
                            "К-77;ТЕХНИК;Склад;МАРИЯ;05.06.2021г.;допълнително\r\n"
                            "К-9;\"ШОФЬОР\";ОТД;Петър  Петров;\r\n");

// The grid's cells of each row of List (columns 1 to 5), and the back text.
output::CardTexts row(int number, const std::string& back = {})
{
    // These are List's texts in UTF-8, cut to the first five fields. Row 2's sixth field is
    // absent, while row 3's quotes and double space stay, as the tool is expected to show them.
    const std::array<std::array<const char*, 5>, 3> cells {{
        {"К-1234", "ИНЖЕНЕР", "ОТД-Север", "инж. Иван Петров Иванов", "01.02.2020г."},
        {"К-77", "ТЕХНИК", "Склад", "МАРИЯ", "05.06.2021г."},
        {"К-9", "\"ШОФЬОР\"", "ОТД", "Петър  Петров", ""},
    }};
    output::CardTexts texts;
    for (std::size_t c = 0; c < 5; ++c)
        texts.cells[c] = cp(cells[static_cast<std::size_t>(number - 1)][c]);
    texts.back = back;
    return texts;
}

// The printer the window prints on when no printer is installed: a PDF file, on the
// printer's default page, at `dpi`.
void usePdf(QPrinter& printer, const QString& file, int dpi)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    // The resolution sets the pixel grid the surface draws on, so each expected page is made at
    // the dpi the tool used.
    printer.setResolution(dpi);
}

// Where the page's drawing surface begins on the paper, in millimetres.
QPointF pageOriginMm(int dpi)
{
    QPrinter printer(QPrinter::HighResolution);
    // An empty output file name is enough here, because only the page layout is read.
    usePdf(printer, {}, dpi);
    return printer.pageLayout().paintRect(QPageLayout::Millimeter).topLeft();
}

// One expected page: the texts it draws, and which side it is, where 0 is the front and 1 is the
// back, as the cases pair them with --side.
struct Side {
    output::CardTexts texts;
    int backSide = 0;
};

// One page as the window's Print button prints it: the window's Qt surface on the
// printer's page, at the printer's resolution.
PdfPage windowPage(const QString& pdf, int dpi, const layout::CardLayout& card, bool setupMode, int charset,
                   const Side& side)
{
    QPrinter printer(QPrinter::HighResolution);
    usePdf(printer, pdf, dpi);
    layout::PanelState panel;
    panel.SetupMode = setupMode;
    panel.BackSide = side.backSide;
    // The panel takes the printer's logical dpi, which follows the resolution set in usePdf.
    panel.PrnDpiX = printer.logicalDpiX();
    panel.PrnDpiY = printer.logicalDpiY();
    {
        QPainter painter(&printer);
        QtSurface surface(painter);
        output::printCardSide(surface, card, panel, charset, side.texts);
    }
    const auto pages = readPdfPages(pdf);
    // Any count other than one page fails the test; an empty page is then returned, so the
    // caller's comparison fails instead of reading past the end.
    EXPECT_EQ(pages.size(), 1u);
    return pages.empty() ? PdfPage {} : pages.front();
}

// The width the window's surface measures for a text in a font spec on the page.
int measuredWidth(int dpi, std::int32_t fontSpec, const std::string& text, const QString& scratch)
{
    // Nothing is drawn: the painter is opened on a scratch PDF only to give the surface the
    // printer's metrics, and the width comes back in that printer's pixels.
    QPrinter printer(QPrinter::HighResolution);
    usePdf(printer, scratch, dpi);
    QPainter painter(&printer);
    QtSurface surface(painter);
    surface.setFontFace(output::CardFontFace);
    surface.setFontSize(layout::fontPointSize(fontSpec));
    surface.setFontBold(layout::fontDrawsBold(fontSpec));
    return surface.textWidth(text);
}

void expectSamePage(const PdfPage& actual, const PdfPage& expected)
{
    // The words must come in the same order, and their edges must agree to a thousandth of a
    // point, which only identical drawing reaches.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(expected[i].text.toStdString());
        EXPECT_EQ(actual[i].text, expected[i].text);
        EXPECT_NEAR(actual[i].xMin, expected[i].xMin, 1e-3);
        EXPECT_NEAR(actual[i].yMin, expected[i].yMin, 1e-3);
        EXPECT_NEAR(actual[i].xMax, expected[i].xMax, 1e-3);
    }
}

// Each test gets a temporary folder holding list.csv with List, plus an empty settings folder,
// which the tool reads as having no settings files.
class BatchCards : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        writeFile(list, List);
        fs::create_directory(settings);
    }

    // The settings files as the window writes them when it closes.
    void writeSettings(const std::string& charsetName, const layout::CardLayout& card)
    {
        writeFile(settings / layout::PreferencesFileName, layout::preferencesBytes(charsetName, card, ""));
        writeFile(settings / layout::DimensionsFileName, layout::dimensionsBytes(card));
    }

    QString file(const char* name) const { return qpath(dir / name); }

    QTemporaryDir temp;
    fs::path dir {temp.path().toStdString()};
    fs::path list = dir / "list.csv";
    fs::path settings = dir / "settings";
};

TEST_F(BatchCards, EveryPageIsTheWindowsPrintedPage)
{
    // A layout of the operator's own: slot 0 moved, the job title bold and larger, the
    // back text lower.
    layout::CardLayout own;
    // Each change lands in a different kind of field (an x position, a font spec, the back text's
    // y), so a layout that is read wrongly shifts or resizes some word.
    own.FieldX[0] += 10;
    own.FieldFont[1] = 1024 + 11;
    own.FieldY[6] += 5;

    const layout::CardLayout standard;
    const std::string back = cp("чл. 12");
    const struct {
        const char* name;
        QStringList options;
        bool ownLayout;
        int dpi;
        bool setupMode;
        std::vector<Side> sides;
    } cases[] = {
        // no settings files: the default layout and DEFAULT_CHARSET
        {"every record", {}, false, 600, false, {{row(1)}, {row(2)}, {row(3)}}},
        {"rows and both sides",
         {"--rows", "2,1", "--side", "both", "--back-text", "чл. 12", "--dpi", "300"},
         true,
         300,
         false,
         {{row(2, back), 0}, {row(2, back), 1}, {row(1, back), 0}, {row(1, back), 1}}},
        {"back sides", {"--rows", "3", "--side", "back", "--back-text", "чл. 12"}, true, 600, false, {{row(3, back), 1}}},
        {"sample card", {"--sample", "--side", "both", "--dpi", "1200"}, true, 1200, true, {{{}, 0}, {{}, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The settings folder is emptied for each case, so one case's files never reach the next.
        fs::remove_all(settings);
        fs::create_directory(settings);
        if (c.ownLayout)
            writeSettings("RUSSIAN_CHARSET", own);

        QStringList arguments {"cards", "-o", file("cards.pdf"), "--settings", qpath(settings)};
        // --sample takes no record file, so the list is left out in setup mode.
        if (!c.setupMode)
            arguments << qpath(list);
        // The case's options follow the common arguments; "rows and both sides" expects the rows
        // in the order given, 2 and then 1, each as a front and then a back.
        const BatchRun run = runBatch(arguments + c.options);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");

        const auto pages = readPdfPages(file("cards.pdf"));
        ASSERT_EQ(pages.size(), c.sides.size());
        for (std::size_t p = 0; p < pages.size(); ++p) {
            SCOPED_TRACE(::testing::Message() << "page " << p + 1);
            // 204 goes with the RUSSIAN_CHARSET that writeSettings writes, and 1 goes with the
            // default used when the folder is empty.
            const int charset = c.ownLayout ? 204 : 1;
            // The expected page is drawn afresh for each page into window.pdf, replacing the one
            // before.
            expectSamePage(pages[p], windowPage(file("window.pdf"), c.dpi, c.ownLayout ? own : standard,
                                                c.setupMode, charset, c.sides[p]));
        }
    }
}

TEST_F(BatchCards, RecordTextsLandAtTheLayoutsMillimetres)
{
    const int dpi = 600;
    // Row 1 on both sides with an empty settings folder gives a front page and a back page with
    // the default layout.
    ASSERT_EQ(runBatch({"cards", qpath(list), "-o", file("cards.pdf"), "--rows", "1", "--side", "both",
                        "--back-text", "чл. 12", "--settings", qpath(settings)})
                  .status,
              0);
    const auto pages = readPdfPages(file("cards.pdf"));
    ASSERT_EQ(pages.size(), 2u);

    const layout::CardLayout card;
    // This is the printable area's top-left corner in millimetres; the tool's page adds 50 mm
    // across and 60 mm down to it, and then the layout's own field position.
    const QPointF origin = pageOriginMm(dpi);
    // slot, its text, the page it is on; the full name is split at its last space
    const struct {
        int slot;
        const char* text;
        std::size_t page;
    } texts[] = {
        {0, "К-1234", 0}, {1, "ИНЖЕНЕР", 0}, {2, "ОТД-Север", 0}, {3, "инж. Иван Петров", 0},
        {4, "Иванов", 0}, {5, "01.02.2020г.", 0}, {6, "чл. 12", 1},
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t.text);
        const QString unicode = QString::fromUtf8(t.text);
        // pdftotext splits at spaces, so only the first word of a text is looked up, for example
        // "инж." for slot 3; its xMin is still the left edge of the whole text.
        const PdfWord* word = findWord(pages[t.page], unicode.section(' ', 0, 0));
        ASSERT_NE(word, nullptr);
        // The width is measured for the whole text in the slot's font, because the centring uses
        // the width of all of it.
        const int width = measuredWidth(dpi, card.FieldFont[t.slot], cp(t.text), file("scratch.pdf"));
        // The text is centred in its box but never starts less than 47 pixels in. A box 472 wide
        // with a text 300 wide gives 86; a text 420 wide gives 26, which becomes 47.
        const std::int64_t offset = std::max<std::int64_t>((output::boxWidth(card, t.slot, dpi) - width) / 2, 47);
        // For example, at 600 dpi an offset of 86 pixels adds 86 × 25.4 / 600 ≈ 3.64 mm to the
        // field's x.
        const double leftMm = origin.x() + 50 + card.FieldX[t.slot] + offset * 25.4 / dpi;
        const double topMm = origin.y() + 60 + card.FieldY[t.slot] - 0.4;
        // A tolerance of 0.1 mm is about 2.4 pixels at 600 dpi.
        EXPECT_NEAR(word->xMin / PointsPerMm, leftMm, 0.1);
        EXPECT_NEAR(word->yMin / PointsPerMm, topMm, 0.1);
    }
    EXPECT_EQ(pages[0].size(), 8u); // six texts of eight words; nothing of the back, no photo
    EXPECT_EQ(pages[1].size(), 2u);
}

// The middle of the dark line across a rendered square, along its middle row or column.
double darkLineCentre(const QImage& square, bool across)
{
    double sum = 0;
    int count = 0;
    // Only the single row or column through the middle is scanned; for a square 40 pixels wide,
    // that is index 20.
    const int middle = square.width() / 2;
    for (int k = 0; k < square.width(); ++k) {
        const int gray = qGray(across ? square.pixel(k, middle) : square.pixel(middle, k));
        // Pixels darker than mid-grey count as the line, and their mean index is its centre: dark
        // pixels at 19, 20 and 21 give 20.
        if (gray < 128) {
            sum += k;
            ++count;
        }
    }
    // With no dark pixel the result is -1, which puts the caller's centre far from the expected
    // edge.
    return count ? sum / count : -1;
}

TEST_F(BatchCards, SampleCardAtThePixelsOfTheDefaultLayoutAt600Dpi)
{
    const int dpi = 600;
    ASSERT_EQ(runBatch({"cards", "--sample", "-o", file("sample.pdf"), "--settings", qpath(settings)}).status, 0);
    const auto pages = readPdfPages(file("sample.pdf"));
    ASSERT_EQ(pages.size(), 1u);
    const QPointF origin = pageOriginMm(dpi);
    // The printable area's corner is converted to 600 dpi pixels, so that positions on the page
    // can be compared with the layout's pixels.
    const double originX = origin.x() * dpi / 25.4, originY = origin.y() * dpi / 25.4;

    // Slot 0 starts at x 2291 plus its centring offset in a box 472 pixels wide, at y 1903.
    const PdfWord* number = findWord(pages[0], QString::fromUtf8("К-5111"));
    ASSERT_NE(number, nullptr);
    const int width = measuredWidth(dpi, 8, cp("К-5111"), file("scratch.pdf"));
    // Points become pixels through dpi / 72, and subtracting originX leaves an x in the card's own
    // pixels.
    EXPECT_NEAR(number->xMin * dpi / 72 - originX, 2291 + (472 - width) / 2, 0.5);
    EXPECT_NEAR(number->yMin * dpi / 72 - originY, 1903, 2);

    // The outline runs from (1181, 1417) to (3188, 2716).
    const struct {
        double x, y; // a point on the edge
        bool across; // the edge is vertical: look across it
        double expected;
    } edges[] {
        {1181, 2066, true, 1181}, {3188, 2066, true, 3188}, {2184, 1417, false, 1417}, {2184, 2716, false, 2716},
    };
    const int size = 40;
    for (const auto& e : edges) {
        SCOPED_TRACE(::testing::Message() << e.x << ", " << e.y);
        // The square starts size / 2 pixels before the edge, so the line lies near its middle row
        // or column.
        const int left = static_cast<int>(std::floor(originX + e.x)) - size / 2;
        const int top = static_cast<int>(std::floor(originY + e.y)) - size / 2;
        const QImage square = renderSquare(file("sample.pdf"), dpi, left, top, size);
        ASSERT_FALSE(square.isNull());
        // Adding left - originX, or top - originY, turns the index within the square back into the
        // layout's pixels.
        const double centre = darkLineCentre(square, e.across) + (e.across ? left - originX : top - originY);
        EXPECT_NEAR(centre, e.expected, 1.0);
    }
}

// Without --settings the tool falls back to the folder beside its executable, because the user
// settings folder that main set up is empty and the process inherits it.
TEST_F(BatchCards, SettingsBesideTheExecutableByDefault)
{
    // A copy of the tool in a folder whose preferences name no character set it knows.
    const fs::path tool = dir / "bin" / "morvel-batch";
    fs::create_directories(tool.parent_path());
    // The tool is copied because it looks beside its own path, and the test writes the bad
    // preferences beside the copy.
    fs::copy_file(MORVEL_BATCH, tool);
    writeFile(tool.parent_path() / layout::PreferencesFileName, "KOI8_CHARSET\r\n");
    QProcess process;
    process.start(qpath(tool), {"cards", qpath(list), "-o", file("cards.pdf")});
    ASSERT_TRUE(process.waitForFinished(60000));
    // The run must exit with 1, print exactly one error line naming the file it read, and leave no
    // PDF.
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_EQ(process.readAllStandardError().toStdString(),
              "morvel-batch cards: Invalid CharSet in " + (tool.parent_path() / layout::PreferencesFileName).string() + "\n");
    EXPECT_FALSE(fs::exists(dir / "cards.pdf"));
}

TEST_F(BatchCards, TheUsersSettingsFolderIsReadFirstWhenItHoldsSettings)
{
    const fs::path tool = dir / "bin" / "morvel-batch";
    fs::create_directories(tool.parent_path());
    fs::copy_file(MORVEL_BATCH, tool);
    writeFile(tool.parent_path() / layout::PreferencesFileName, "KOI8_CHARSET\r\n");
    // XDG_CONFIG_HOME points at dir/config, so the tool finds its user folder at
    // dir/config/Morvel.
    const fs::path user = dir / "config" / "Morvel";
    fs::create_directories(user);
    layout::CardLayout wild;
    // The warning the test looks for names this dimensions file, which shows that the dimensions
    // were read from the user folder.
    wild.FieldX[2] = 20000; // out of bounds: its default, with a warning
    // A known character set here beats the KOI8 one beside the tool; reading that one ends in exit
    // 1, as the second run shows.
    writeFile(user / layout::PreferencesFileName, "RUSSIAN_CHARSET\r\n");
    writeFile(user / layout::DimensionsFileName, layout::dimensionsBytes(wild));
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CONFIG_HOME", qpath(dir / "config"));
    process.setProcessEnvironment(environment);
    process.start(qpath(tool), {"cards", qpath(list), "-o", file("cards.pdf")});
    ASSERT_TRUE(process.waitForFinished(60000));
    const std::string err = process.readAllStandardError().toStdString();
    EXPECT_EQ(process.exitCode(), 0) << err;
    EXPECT_TRUE(fs::exists(dir / "cards.pdf"));
    EXPECT_NE(err.find("warning: " + (user / layout::DimensionsFileName).string()), std::string::npos) << err;

    // --settings still wins.
    process.start(qpath(tool), {"cards", qpath(list), "-o", file("cards.pdf"), "--settings", qpath(tool.parent_path())});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 1);
}

TEST_F(BatchCards, BadInputWritesNoPdfAndKeepsTheOldOne)
{
    writeFile(dir / "empty.csv", "");
    writeFile(dir / "old.pdf", "an older PDF");
    fs::create_directory(dir / "koi8");
    // A preferences file whose character set the tool does not know.
    writeFile(dir / "koi8" / layout::PreferencesFileName, "KOI8_CHARSET\r\n8^1^\r\n\r\n");
    fs::create_directory(dir / "short");
    // 100 zero bytes, which the tool reads past the end of.
    writeFile(dir / "short" / layout::DimensionsFileName, std::string(100, '\0'));
    const QString settingsDir = qpath(settings);
    const struct {
        QStringList arguments;
        int status;
        std::string text;
    } cases[] = {
        {{"missing.csv"}, 1, "Cannot open file missing.csv"},
        {{"empty.csv"}, 1, "empty.csv holds no records"},
        {{"list.csv", "--rows", "4"}, 1, "row 4 is past the last record (row 3)"},
        {{"list.csv", "--rows", "2-9"}, 1, "row 9 is past the last record (row 3)"},
        {{"list.csv", "--rows", "99999999999999999999"}, 1, "past the last record"},
        {{"list.csv", "--rows", "0"}, 2, "no row 0"},
        {{"list.csv", "--rows", "3-1"}, 2, "runs backwards"},
        {{"list.csv", "--rows", "1,,2"}, 2, "--rows takes rows and ranges"},
        {{"list.csv", "--rows", "1-2-3"}, 2, "--rows takes rows and ranges"},
        {{"list.csv", "--rows", "x"}, 2, "--rows takes rows and ranges"},
        {{"list.csv", "--side", "top"}, 2, "--side is front, back or both"},
        {{"list.csv", "--dpi", "0"}, 2, "--dpi must be a whole number from 72 to 4800"},
        {{"list.csv", "--dpi", "600dpi"}, 2, "--dpi must be a whole number"},
        {{"list.csv", "--colour"}, 2, "Unknown option 'colour'"},
        {{"list.csv", "other.csv"}, 2, "unexpected argument 'other.csv'"},
        {{}, 2, "no record file"},
        {{"--sample", "list.csv"}, 2, "takes no record file"},
        {{"--sample", "--rows", "1"}, 2, "do not go with it"},
        {{"list.csv", "--settings", "koi8"}, 1, "Invalid CharSet"},
        {{"list.csv", "--settings", "short"}, 1, "Read beyond end of file"},
        {{"list.csv", "--settings", "nowhere"}, 1, "no settings directory nowhere"},
    };
    // The folder's file names before any run; every failing run must leave exactly these names.
    const auto before = filesIn(dir);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        // old.pdf lies in dir, where every run is started, so a run that wrote output would change
        // it.
        QStringList arguments = QStringList {"cards", "-o", "old.pdf"} + c.arguments;
        // A case that names its own --settings must not get a second one.
        if (!c.arguments.contains("--settings"))
            arguments << "--settings" << settingsDir;
        // Status 2 marks wrong arguments and status 1 marks input that cannot be used, as the
        // cases list them.
        expectFailure(runBatch(arguments, dir), c.status, c.text);
        EXPECT_EQ(filesIn(dir), before);
        EXPECT_EQ(readFile(dir / "old.pdf"), "an older PDF");
    }

    // Output files that cannot be written, or that would destroy the records.
    expectFailure(runBatch({"cards", "list.csv", "--settings", settingsDir}, dir), 2, "-o OUT.pdf is required");
    // Output named the same as the input is refused, and list.csv is checked byte for byte at the
    // end.
    expectFailure(runBatch({"cards", "list.csv", "-o", "list.csv", "--settings", settingsDir}, dir), 2,
                  "would replace the input");
    expectFailure(runBatch({"cards", "list.csv", "-o", "nowhere/cards.pdf", "--settings", settingsDir}, dir), 1,
                  "Cannot create file nowhere/cards.pdf");
    EXPECT_EQ(filesIn(dir), before);
    EXPECT_EQ(readFile(list), List);
}

// ---- printer profiles --------------------------------------------------------------

// The size of a PDF's first page in points, as pdfinfo reports it.
QSizeF pageSizePoints(const QString& pdf)
{
    QProcess info;
    info.start("pdfinfo", {pdf});
    info.waitForFinished(30000);
    static const QRegularExpression size(R"(Page size: +([\d.]+) x ([\d.]+) pts)");
    const auto m = size.match(QString::fromUtf8(info.readAllStandardOutput()));
    // When pdfinfo prints no size line, an empty size is returned, so the checks below fail.
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}

TEST_F(BatchCards, PaperOriginWithNoOffsetPutsTheLayoutsMillimetresOnACardSizedPage)
{
    // The same page from the command line's options and from a profile of Printers.ini.
    layout::PrinterProfile cardPrinter;
    cardPrinter.origin = layout::PageOrigin::Paper;
    cardPrinter.offset = {0, 0};
    cardPrinter.paper = *layout::parsePaper("CR80");
    // The profile is saved into the settings folder, where --profile looks for it.
    layout::savePrinterProfiles(settings, {{"Card Printer", cardPrinter}});
    const QStringList ways[] {
        {"--origin", "paper", "--offset", "0,0", "--paper", "CR80"},
        {"--profile", "Card Printer"},
    };
    const int dpi = 600;
    const layout::CardLayout card;
    for (const QStringList& way : ways) {
        SCOPED_TRACE(way.join(' ').toStdString());
        const BatchRun run = runBatch(QStringList {"cards", qpath(list), "-o", file("cr80.pdf"), "--rows", "1",
                                                   "--settings", qpath(settings)}
                                      + way);
        ASSERT_EQ(run.status, 0) << run.err;
        // Qt writes the page in whole points: 243 x 153 for 85.6 x 54 mm.
        const QSizeF page = pageSizePoints(file("cr80.pdf"));
        EXPECT_NEAR(page.width() / PointsPerMm, 85.6, 0.2);
        EXPECT_NEAR(page.height() / PointsPerMm, 54, 0.2);
        const auto pages = readPdfPages(file("cr80.pdf"));
        ASSERT_EQ(pages.size(), 1u);
        const struct {
            int slot;
            const char* text;
        } texts[] = {{0, "К-1234"}, {1, "ИНЖЕНЕР"}, {2, "ОТД-Север"}, {3, "инж. Иван Петров"}, {4, "Иванов"},
                     {5, "01.02.2020г."}};
        for (const auto& t : texts) {
            SCOPED_TRACE(t.text);
            const PdfWord* word = findWord(pages[0], QString::fromUtf8(t.text).section(' ', 0, 0));
            ASSERT_NE(word, nullptr);
            const int width = measuredWidth(dpi, card.FieldFont[t.slot], cp(t.text), file("scratch.pdf"));
            const std::int64_t offset = std::max<std::int64_t>((output::boxWidth(card, t.slot, dpi) - width) / 2, 47);
            // With the paper origin and a zero offset, the layout's millimetres count from the
            // paper's corner, so neither the printable area nor the 50 and 60 mm are added.
            EXPECT_NEAR(word->xMin / PointsPerMm, card.FieldX[t.slot] + offset * 25.4 / dpi, 0.1);
            EXPECT_NEAR(word->yMin / PointsPerMm, card.FieldY[t.slot] - 0.4, 0.1);
        }
    }
}

TEST_F(BatchCards, NoProfileIsTodaysPage)
{
    layout::PrinterProfile moved;
    // This profile has a zero offset, but no option names it; applying it would move the texts and
    // make today.pdf differ from default.pdf.
    moved.offset = {0, 0};
    layout::savePrinterProfiles(settings, {{"Card Printer", moved}});
    ASSERT_EQ(runBatch({"cards", qpath(list), "-o", file("today.pdf"), "--settings", qpath(settings)}).status, 0);
    // The window's own page, with the default profile's own numbers.
    ASSERT_EQ(runBatch({"cards", qpath(list), "-o", file("default.pdf"), "--settings", qpath(settings), "--offset",
                        "50,60"})
                  .status,
              0);
    const auto today = readPdfPages(file("today.pdf"));
    const auto other = readPdfPages(file("default.pdf"));
    ASSERT_EQ(today.size(), 3u);
    ASSERT_EQ(other.size(), 3u);
    // The pages of the run without options must match the pages made with --offset 50,60, word for
    // word.
    for (std::size_t p = 0; p < today.size(); ++p)
        expectSamePage(other[p], today[p]);
}

TEST_F(BatchCards, AProfileNamedMustBeThereAndItsFileReadable)
{
    const std::string printers = (settings / "Printers.ini").string();
    // Only Card Printer is saved, so the profile Office is missing even though the file exists.
    const auto profiles = [&] { layout::savePrinterProfiles(settings, {{"Card Printer", {}}}); };
    // The file over 1 MB is "[Office]\n" (9 bytes) plus (1 << 20) - 8 bytes: 1,048,577 bytes, one
    // more than 1 MB. The binary file states its length, 25, because it holds a zero byte.
    const struct {
        const char* what;
        std::function<void()> make;
        std::string error;
        bool printerToo; // print --printer reads the file as well, and fails alike
    } cases[] {
        {"no such profile", profiles, "no printer profile Office in " + printers, false},
        {"no file", [] {}, "no printer profile Office in " + printers, false},
        {"over 1 MB", [&] { writeFile(printers, "[Office]\n" + std::string((1 << 20) - 8, '#')); },
         "Cannot open file " + printers + " (larger than 1 MB)", true},
        {"a folder", [&] { fs::create_directory(printers); }, "Cannot open file " + printers + " (Is a directory)", true},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(printers.c_str(), 0600), 0); },
         "Cannot open file " + printers + " (not a regular file)", true},
        {"binary", [&] { writeFile(printers, std::string("[Office]\norigin=paper\n\0\x01\xFF", 25)); },
         "Cannot open file " + printers + " (not UTF-8 text)", true},
    };
    // old.pdf must survive every one of the failures below.
    writeFile(dir / "old.pdf", "an older PDF");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes whatever the previous case made, whether a file, a folder or a FIFO.
        fs::remove_all(printers);
        c.make();
        const QStringList settingsDir {"--settings", qpath(settings)};
        expectFailure(runBatch(QStringList {"cards", "list.csv", "-o", "old.pdf", "--profile", "Office"} + settingsDir, dir),
                      1, c.error);
        // calibration takes no record file, but it reads the profile the same way and must fail
        // alike.
        expectFailure(runBatch(QStringList {"calibration", "-o", "old.pdf", "--profile", "Office"} + settingsDir, dir), 1,
                      c.error);
        if (c.printerToo)
            expectFailure(runBatch(QStringList {"print", "list.csv", "--printer", "Office"} + settingsDir, dir), 1,
                          c.error);
        EXPECT_EQ(readFile(dir / "old.pdf"), "an older PDF");
    }
}

TEST_F(BatchCards, StrictRefusesCardsThatWouldPrintWrong)
{
    // A fourth record whose name is too long for its field.
    writeFile(dir / "long.csv", List + cp("К-5;ШОФЬОР;ОТД;Иван Иванов-Петров-Георгиев-Стоянов-Димитров;01.01.2001\r\n"));
    writeFile(dir / "old.pdf", "an older PDF");
    const BatchRun strict =
        runBatch({"cards", "long.csv", "-o", "old.pdf", "--strict", "--settings", qpath(settings)}, dir);
    EXPECT_EQ(strict.status, 1);
    EXPECT_EQ(strict.out, "");
    // The output must be exactly one problem line naming row 4, followed by the summary.
    EXPECT_EQ(strict.err, "row 4: \"Фамилия\" is too long\n"
                          "morvel-batch cards: the check found 1 problem: nothing printed (--strict)\n");
    EXPECT_EQ(readFile(dir / "old.pdf"), "an older PDF");

    // Without --strict the cards print, long name and all.
    const BatchRun loose = runBatch({"cards", "long.csv", "-o", "old.pdf", "--settings", qpath(settings)}, dir);
    EXPECT_EQ(loose.status, 0) << loose.err;
    EXPECT_EQ(loose.err, "");
    // Four records printed on the front side only give four pages.
    EXPECT_EQ(readPdfPages(file("old.pdf")).size(), 4u);
}

TEST_F(BatchCards, ACardThatCannotLieOnItsPaperPrintsNothing)
{
    writeFile(dir / "old.pdf", "an older PDF");
    // Both cards and calibration must refuse with status 1 and leave old.pdf as it was. The cases
    // are paper smaller than the 85 x 55 mm card, including CR80 turned landscape, and a card
    // placed off the paper.
    const struct {
        QStringList arguments;
        std::string text;
    } cases[] = {
        {{"--paper", "10000x0.01"}, "the paper 10000 x 0.01 mm is smaller than the card 85 x 55 mm"},
        {{"--paper", "1x1"}, "the paper 1 x 1 mm is smaller than the card 85 x 55 mm"},
        {{"--paper", "0.001x0.001"}, "the paper 0.001 x 0.001 mm is smaller than the card 85 x 55 mm"},
        {{"--paper", "CR80", "--landscape"}, "the paper 54 x 85.6 mm is smaller than the card 85 x 55 mm"},
        {{"--origin", "paper", "--offset", "10000,0"},
         "the card 85 x 55 mm at 10000, 0 mm from the paper's corner lies off the paper "},
        {{"--paper", "CR80", "--origin", "paper", "--offset", "0,-5"},
         "the card 85 x 55 mm at 0, -5 mm from the paper's corner lies off the paper 85.6 x 54 mm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const QStringList common = QStringList {"-o", "old.pdf", "--settings", qpath(settings)} + c.arguments;
        expectFailure(runBatch(QStringList {"cards", "list.csv"} + common, dir), 1, c.text);
        expectFailure(runBatch(QStringList {"calibration"} + common, dir), 1, c.text);
        EXPECT_EQ(readFile(dir / "old.pdf"), "an older PDF");
    }
}

TEST_F(BatchCards, ProfileOptionsThatCannotBeRead)
{
    writeFile(dir / "old.pdf", "an older PDF");
    const struct {
        QStringList arguments;
        std::string text;
    } cases[] = {
        {{"--origin", "corner"}, "--origin takes printable or paper, not 'corner'"},
        {{"--offset", "5"}, "--offset takes X,Y in millimetres"},
        {{"--offset", "1e9,0"}, "--offset takes X,Y in millimetres"},
        {{"--paper", "A5"}, "--paper takes A4, Letter, CR80 or WxH in millimetres, not 'A5'"},
        {{"--paper", "0x54"}, "--paper takes"},
        {{"--duplex", "both"}, "--duplex takes long, short or off, not 'both'"},
        {{"--landscape=yes"}, "Unexpected value after '--landscape'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        // Option values that cannot be read are argument errors, with status 2.
        expectFailure(runBatch(QStringList {"cards", "list.csv", "-o", "old.pdf", "--settings", qpath(settings)}
                                   + c.arguments,
                               dir),
                      2, c.text);
        EXPECT_EQ(readFile(dir / "old.pdf"), "an older PDF");
    }
}

TEST_F(BatchCards, AnInterruptedRunLeavesNoTemporaryPdf)
{
    // The job's own PDFs in a temporary folder (where Qt may keep a folder of its own).
    const auto pdfsIn = [](const fs::path& folder) {
        std::vector<std::string> pdfs;
        for (const std::string& name : filesIn(folder))
            if (name.starts_with("morvel-cards-"))
                pdfs.push_back(name);
        return pdfs;
    };
    // Each signal gets its own temporary folder, so PDFs left by one run are never counted for
    // another.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        const fs::path work = dir / ("tmp" + std::to_string(signal));
        fs::create_directory(work);
        // The signal comes while the run is held after its first page.
        HeldRun run("page-drawn", {"cards", "list.csv", "-o", "out.pdf", "--quiet", "--settings", qpath(settings)},
                    dir, {"TMPDIR=" + qpath(work)});
        // The run is held after drawing its first page, so its temporary PDF exists when the
        // signal comes, as the next check requires.
        ASSERT_TRUE(run.reached());
        ASSERT_FALSE(pdfsIn(work).empty()) << "the run made no PDF of its own";
        // The run is expected to end by the signal, which QProcess reports as CrashExit, and still
        // to leave no temporary PDF behind.
        EXPECT_EQ(run.signal(signal), QProcess::CrashExit);
        EXPECT_EQ(pdfsIn(work), std::vector<std::string> {});
        for (const std::string& name : filesIn(dir))
            EXPECT_FALSE(name.starts_with("out.pdf")) << name; // nor the output, nor its temporary file
    }
}

TEST_F(BatchCards, AFullTemporaryFolderWritesNoPdf)
{
    // A folder of 64 KB for the job's PDF: as root a small file system of its own.
    const fs::path small = dir / "small";
    fs::create_directory(small);
    // The test is skipped unless it runs as root and the 64 KB tmpfs mounts.
    if (::geteuid() != 0
        || QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", qpath(small)}) != 0)
        GTEST_SKIP() << "a full file system needs root";
    writeFile(dir / "old.pdf", "an older PDF");
    std::string many; // 600 cards make a PDF of some hundred kilobytes
    // 200 copies of three records give 600 records, and with both sides that is 1200 pages.
    for (int i = 0; i < 200; ++i)
        many += List;
    writeFile(dir / "many.csv", many);
    const BatchRun run = runBatch({"cards", "many.csv", "-o", "old.pdf", "--side", "both", "--quiet", "--settings",
                                   qpath(settings)},
                                  dir, {"TMPDIR=" + qpath(small)});
    // The file system is unmounted as soon as the run ends, before anything is checked.
    QProcess::execute("umount", {qpath(small)});
    // The file that could not be written is the job's own in the full folder, not the
    // output on a disk with room.
    expectFailure(run, 1, "Cannot create file " + (small / "morvel-cards-").string());
    // The message must name the job's temporary PDF and say that old.pdf was not written.
    EXPECT_NE(run.err.find(" (No space left on device), the job's own PDF; nothing was written to old.pdf"),
              std::string::npos) << run.err;
    EXPECT_TRUE(readFile(dir / "old.pdf") == "an older PDF");
}

} // namespace
