// morvel-batch check and calibration: the check before printing from the command line,
// and the calibration card as a PDF.
#include "BatchTool.h"
#include "PdfPages.h"

#include "../PrintQueue.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>

namespace {

namespace fs = std::filesystem;

constexpr double PointsPerMm = 72.0 / 25.4;

// Row 2 has a surname too long for its box, row 3 no name at all.
const std::string List = cp("К-1;ИНЖЕНЕР;Склад;Иван Петров Иванов;01.02.2003\r\n"
                            "К-2;ТЕХНИК;ОТД;Мария Иванова-Петрова-Георгиева-Стоянова-Димитрова;03.04.2005\r\n"
                            "К-3;ШОФЬОР;ОТД;;05.06.2007\r\n"
                            "К-4;ОПЕРАТОР;Склад;Елена Иванова;07.08.2009\r\n");

class BatchCheck : public ::testing::Test {
protected:
    // Each test gets its own temporary directory holding the four-row list and an empty settings
    // folder. A test that needs Card.ini writes it there itself.
    void SetUp() override
    {
        // An assertion failure here stops the test before any file is written.
        ASSERT_TRUE(temp.isValid());
        writeFile(dir / "list.csv", List);
        fs::create_directory(dir / "settings");
    }

    // The command, list and settings folder come first and the test's options follow. The run
    // happens in dir, so the relative names resolve inside the temporary directory.
    BatchRun check(const QStringList& options) { return runBatch(QStringList {"check", "list.csv", "--settings", "settings"} + options, dir); }

    // Members are built in declaration order, so temp must stay above dir: dir reads temp's path
    // when it is constructed.
    QTemporaryDir temp;
    fs::path dir {temp.path().toStdString()};
};

TEST_F(BatchCheck, ListsTheLongNameAndTheEmptyNameAndNothingElse)
{
    const BatchRun run = check({});
    // Status 1 means problems were found. Each problem is one line on standard output, in row
    // order.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "row 2: \"Фамилия\" is too long\n"
                       "row 3: \"Име Презиме\" and \"Фамилия\" are empty\n");
    EXPECT_EQ(run.err, "");

    // Rows 4 and 1 are the only rows without problems, so nothing is printed and the status is 0.
    // The rows may be given out of order.
    const BatchRun clean = check({"--rows", "4,1"});
    EXPECT_EQ(clean.status, 0);
    EXPECT_EQ(clean.out, "");
    EXPECT_EQ(clean.err, "");
}

// Card.ini's values that are not taken are named on standard error, once, with the file
// and the key, as the window names them at start.
TEST_F(BatchCheck, CardIniValuesNotTakenAreNamedOnce)
{
    // Three of the four values are bad. The empty background-back is not warned about. Warnings go
    // only to standard error and leave the status at 0.
    writeFile(dir / "settings" / "Card.ini", "code=qrr\ncode-field={1\nshrink-2=yes\nbackground-back=\n");
    const BatchRun run = check({"--rows", "1,4"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "morvel-batch: warning: settings/Card.ini: code is 'qrr', not qr, datamatrix, pdf417, aztec, "
                       "code128, code39 or none; no code is printed\n"
                       "morvel-batch: warning: settings/Card.ini: code-field is '{1', not a field number 1-5 or a "
                       "pattern such as {1}/{5}; field 1 is used\n"
                       "morvel-batch: warning: settings/Card.ini: shrink-2 is 'yes', not 1 or 0; its text does not "
                       "shrink\n");
}

// A code whose box passes the card's edge prints cut off: named for every card, as a box
// too small is; the box's lengths read with a decimal comma as with a point.
TEST_F(BatchCheck, ACodeOffTheCardIsNamed)
{
    // The first box ends at x 100 and y 65. The second starts at x -15.5, written with a decimal
    // comma. The third is 999 mm wide and high. Each one must be reported for both rows.
    for (const char* box : {"code-x=80\ncode-y=45\ncode-width=20\ncode-height=20\n",
                            "code-x=-15,5\ncode-y=2\ncode-width=15\ncode-height=15\n",
                            "code-x=2\ncode-y=2\ncode-width=999\ncode-height=999\n"}) {
        writeFile(dir / "settings" / "Card.ini", std::string("code=qr\n") + box);
        const BatchRun run = check({"--rows", "1,4"});
        EXPECT_EQ(run.status, 1) << box;
        EXPECT_EQ(run.out, "row 1: \"Код\" (К-1) lies partly or wholly off the card\n"
                           "row 4: \"Код\" (К-4) lies partly or wholly off the card\n")
            << box;
        EXPECT_EQ(run.err, "") << box;
    }
    // At x 68.5 the box ends at 83.5 mm and passes. This also shows that the comma is read as a
    // decimal point, not as 68.
    writeFile(dir / "settings" / "Card.ini", "code=qr\ncode-x=68,5\ncode-y=2\ncode-width=15\ncode-height=15\n");
    EXPECT_EQ(check({"--rows", "1,4"}).status, 0);
}

TEST_F(BatchCheck, ATextTooLongIsTooLongWhateverItsLength)
{
    // First names whose widths once wrapped in 32 bits, the verdict going back and forth.
    std::string list;
    // Each row has empty second and third fields and a first name of this many A's plus " B". All
    // five rows must be too long, whatever their length.
    for (const std::size_t letters : {100'000u, 750'884u, 1'000'000u, 2'000'000u, 3'000'000u})
        list += "K-1;;;" + std::string(letters, 'A') + " B;\r\n";
    writeFile(dir / "long.csv", list);
    // runBatch is called directly because this test reads long.csv, not the fixture's list.
    const BatchRun run = runBatch({"check", "long.csv", "--settings", "settings"}, dir);
    EXPECT_EQ(run.status, 1);
    std::string expected;
    for (int row = 1; row <= 5; ++row)
        expected += "row " + std::to_string(row) + ": \"Име Презиме\" is too long\n";
    EXPECT_EQ(run.out, expected);
}

TEST_F(BatchCheck, AListThatCannotBeWrittenIsSaid)
{
    QProcess process;
    process.setWorkingDirectory(QString::fromStdString(dir.string()));
    // Every write to /dev/full fails with ENOSPC. The list has problems, so check must write,
    // fail, and report the write error with exit status 1.
    process.setStandardOutputFile("/dev/full");
    process.start(MORVEL_BATCH, {"check", "list.csv", "--settings", "settings"});
    // Allow up to 60 seconds (60000 ms) for the process to finish.
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_EQ(process.readAllStandardError().toStdString(),
              "morvel-batch check: Cannot write to standard output (No space left on device)\n");
}

TEST_F(BatchCheck, TheBackIsCheckedWhenItPrints)
{
    // Sixty W's are too wide for the back text, so every printed row fails on the back.
    const std::string back(60, 'W');
    const BatchRun run = check({"--side", "back", "--rows", "1-3", "--back-text", QString::fromStdString(back)});
    EXPECT_EQ(run.status, 1);
    // With only the back printing, row 2's long surname is not reported. Row 3's empty name still
    // is, and it comes before its back-text line.
    EXPECT_EQ(run.out, "row 1: \"Текст на гърба\" is too long\n"
                       "row 2: \"Текст на гърба\" is too long\n"
                       "row 3: \"Име Презиме\" and \"Фамилия\" are empty\n"
                       "row 3: \"Текст на гърба\" is too long\n");
    // When both sides print, a short back text and the clean row 1 give status 0.
    EXPECT_EQ(check({"--side", "both", "--rows", "1", "--back-text", "чл. 12"}).status, 0);
}

TEST_F(BatchCheck, JsonSaysWhatTheLinesSay)
{
    // Each object's row and problem make the text form's line; its field is the caption
    // of the slot the problem is in.
    const QStringList choices[] = {{}, {"--side", "both", "--back-text", QString(60, 'W')}};
    for (const QStringList& options : choices) {
        SCOPED_TRACE(options.join(' ').toStdString());
        const BatchRun text = check(options);
        const BatchRun json = check(options + QStringList {"--format", "json"});
        EXPECT_EQ(json.status, text.status);
        EXPECT_EQ(json.err, "");
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(json.out), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << json.out;
        ASSERT_TRUE(document.isArray()) << json.out;
        std::string lines;
        for (const QJsonValue& value : document.array()) {
            const QJsonObject problem = value.toObject();
            // QJsonObject::keys() returns the keys sorted, so each object must hold exactly these
            // three keys.
            EXPECT_EQ(problem.keys(), (QStringList {"field", "problem", "row"}));
            lines += "row " + std::to_string(problem["row"].toInt()) + ": " + problem["problem"].toString().toStdString()
                + "\n";
        }
        EXPECT_EQ(lines, text.out);
    }

    // Rows 2 and 3 with both sides give four problems. Row 3's empty-name problem names "Фамилия"
    // as its field.
    const QJsonArray fields = QJsonDocument::fromJson(QByteArray::fromStdString(
                                                          check({"--side", "both", "--back-text", QString(60, 'W'),
                                                                 "--rows", "2,3", "--format", "json"})
                                                              .out))
                                  .array();
    QStringList captions;
    for (const QJsonValue& value : fields)
        captions << value["field"].toString();
    EXPECT_EQ(captions, (QStringList {"Фамилия", "Текст на гърба", "Фамилия", "Текст на гърба"}));

    const BatchRun clean = check({"--rows", "4,1", "--format", "json"});
    EXPECT_EQ(clean.status, 0);
    // A clean run in JSON form still prints an empty array, not nothing.
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(clean.out)).array(), QJsonArray {}) << clean.out;
    // An explicit --format text behaves like the default.
    EXPECT_EQ(check({"--rows", "4,1", "--format", "text"}).out, "");
}

TEST_F(BatchCheck, AtThePrintersResolution)
{
    // The test is skipped unless the test print queue exists. With --printer, the check uses the
    // printer's resolution and must reach the same verdict as the default.
    if (!print_queue::available())
        GTEST_SKIP() << "no print queue " << print_queue::Queue;
    const BatchRun run = check({"--printer", print_queue::Queue});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out, "row 2: \"Фамилия\" is too long\n"
                       "row 3: \"Име Презиме\" and \"Фамилия\" are empty\n");
}

TEST_F(BatchCheck, WrongArguments)
{
    // Usage errors exit with 2. Errors found while running, such as a row past the end or an
    // unknown printer, exit with 1.
    const struct {
        QStringList arguments;
        int status;
        std::string text;
    } cases[] = {
        {{"check", "--settings", "settings"}, 2, "no record file given"},
        {{"check", "list.csv", "--side", "top"}, 2, "--side is front, back or both"},
        {{"check", "list.csv", "--dpi", "600", "--printer", "X"}, 2, "--dpi and --printer do not go together"},
        {{"check", "list.csv", "--format", "xml"}, 2, "--format is text or json, not 'xml'"},
        {{"check", "list.csv", "--format", "JSON"}, 2, "--format is text or json, not 'JSON'"},
        {{"check", "list.csv", "--rows", "9"}, 1, "row 9 is past the last record (row 4)"},
        {{"check", "list.csv", "--printer", "Morvel Test No Such Printer"}, 1,
         "there is no printer named 'Morvel Test No Such Printer'"},
        {{"calibration"}, 2, "one of -o OUT.pdf and --printer NAME is required"},
        {{"calibration", "-o", "c.pdf", "--printer", "X"}, 2, "one of -o OUT.pdf and --printer NAME is required"},
        {{"calibration", "--printer", "X", "--profile", "Y"}, 2, "--profile and --dpi go with -o"},
        {{"calibration", "-o", "c.pdf", "list.csv"}, 2, "unexpected argument 'list.csv'"},
        {{"calibration", "-o", "c.pdf", "--offset", "x"}, 2, "--offset takes X,Y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        expectFailure(runBatch(c.arguments, dir), c.status, c.text);
    }
    // None of the calibration cases that fail may leave c.pdf behind.
    EXPECT_FALSE(fs::exists(dir / "c.pdf"));
}

TEST_F(BatchCheck, CalibrationCardAtTheProfilesPlace)
{
    // The calibration card uses no offset and CR80 paper, and prints both sides with the back
    // turned, so the PDF has a front page and a back page.
    const BatchRun run = runBatch({"calibration", "-o", "calibration.pdf", "--settings", "settings", "--origin", "paper",
                                   "--offset", "0,0", "--paper", "CR80", "--side", "both", "--back-rotated"},
                                  dir);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const auto pages = readPdfPages(QString::fromStdString((dir / "calibration.pdf").string()));
    ASSERT_EQ(pages.size(), 2u);
    // The rulers' number 10: along the top right of its tick and below the short ticks;
    // down the side right of the long tick and centred on it.
    std::vector<QPointF> tens;
    // Word positions come from the PDF in points; dividing by PointsPerMm turns them into
    // millimetres.
    for (const PdfWord& word : pages[0])
        if (word.text == "10")
            tens.emplace_back(word.xMin / PointsPerMm, word.yMin / PointsPerMm);
    ASSERT_EQ(tens.size(), 2u);
    // Sorting by y puts the top ruler's label first, since it sits nearer the top than the side
    // ruler's label.
    std::sort(tens.begin(), tens.end(), [](QPointF a, QPointF b) { return a.y() < b.y(); });
    // The top ruler's 10 starts 0.4 mm right of its tick at 10 mm.
    EXPECT_NEAR(tens[0].x(), 10.4, 0.1);
    EXPECT_NEAR(tens[0].y(), 1.5, 0.1);
    EXPECT_NEAR(tens[1].x(), 3.4, 0.1);
    // The side ruler's 10 starts 1.2 mm above its tick at 10 mm, which centres it on the tick.
    EXPECT_NEAR(tens[1].y(), 10 - 1.2, 0.1);
    std::size_t numbers = 0;
    for (const PdfWord& word : pages[0])
        numbers += word.text.toInt() % 5 == 0 && word.text.toInt() > 0;
    EXPECT_EQ(numbers, pages[0].size());
    // The top ruler has 16 numbers (5 to 80) and the side ruler has 10 (5 to 50), 26 words in all.
    EXPECT_EQ(pages[0].size(), 16u + 10u); // 5 to 80 along the top, 5 to 50 down the side
    // The back page is the same card turned: the same numbers.
    EXPECT_EQ(pages[1].size(), pages[0].size());
}

} // namespace
