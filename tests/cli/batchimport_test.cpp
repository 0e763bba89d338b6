// morvel-batch import: the record file of a workbook, byte for byte what the window's
// import and save make of it, and nothing written when the import fails.
#include "BatchTool.h"
#include "../ZipPackages.h"

#include "ListSearch.h"
#include "LocaleCellText.h"
#include "RecordText.h"
#include "Biff8Reader.h"
#include "WorkbookImport.h"
#include "XlsServer.h"

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

#include <QLocale>
#include <QTemporaryDir>

namespace {

namespace fs = std::filesystem;

const fs::path Workbooks = fs::path(MORVEL_TEST_DATA) / "xls";

// The window's side: the import appends to the record text, then the text is saved.
struct RecordTextHooks : records::ImportHooks {
    // Gathers every line the import appends, so toBytes() gives the bytes the window would save
    // for the same workbook.
    records::RecordText text;
    // Progress and message hooks do nothing here: only the appended record lines are compared with
    // the batch tool's file.
    void showProgressPanel(std::string_view) override {}
    void setGauge(int) override {}
    void processMessages() override {}
    void appendRecordLine(const std::string& line) override { text.appendLine(line); }
    void showSuccessMessage(std::string_view) override {}
    void showFailureMessage(std::string_view) override {}
    void hideProgressPanel() override {}
};

// Runs the same importWorkbook the window runs, with the XLS server starter and cells written for
// the named locale. A failed import is only flagged by EXPECT_TRUE, and whatever lines were
// appended before it are still returned.
std::string windowRecordFile(const fs::path& workbook, const QString& localeName)
{
    // A new hooks object for each call, so the record text starts empty and nothing carries over
    // between locales or workbooks.
    RecordTextHooks hooks;
    EXPECT_TRUE(records::importWorkbook(workbook, records::xls::startXlsServer, LocaleCellText(QLocale(localeName)),
                                        hooks));
    return hooks.text.toBytes();
}

// What standard error says after importing a copy of one of the test workbooks: the
// records workbook has a cell with a line break.
std::string lineBreakNote(const fs::path& workbook, const std::string& name)
{
    // Only names starting with "records." get the note, so records.xlsx and records.ods expect it
    // too. The path is printed as given, so callers pass the same path they gave the tool.
    return name.starts_with("records.") ? "morvel-batch import: " + workbook.string()
            + ": 1 cell held a line break, which became a space\n"
                                        : "";
}

// Each test gets its own temporary directory, removed with the fixture.
class BatchImport : public ::testing::Test {
protected:
    // ASSERT in SetUp ends the test before anything is copied or written when no temporary
    // directory could be made.
    void SetUp() override { ASSERT_TRUE(temp.isValid()); }

    // Copies a test workbook into the temporary directory, so the record file is written beside
    // the copy and never beside the test data. fs::copy_file throws when the target exists, so a
    // loop over the same name must remove its copy before the next pass.
    fs::path copyWorkbook(const char* name)
    {
        const fs::path copy = dir / name;
        fs::copy_file(Workbooks / name, copy);
        return copy;
    }

    // temp is declared before dir, so it is built first and dir's initialiser can read its path;
    // swapping the two would read an unbuilt QTemporaryDir.
    QTemporaryDir temp;
    fs::path dir {temp.path().toStdString()};
};

// Three locales times seven workbooks: 21 runs, each on a fresh copy.
TEST_F(BatchImport, RecordFileBesideTheWorkbookIsTheWindowsByteForByte)
{
    // Numbers and dates follow the regional settings of the environment.
    for (const QString locale : {"bg_BG", "en_US", "de_DE"}) {
        for (const char* name : {"records.xls", "values.xls", "formulas.xls", "twosheets.xls", "dates1904.xls",
                                 "empty.xls", "longsst.xls"}) {
            SCOPED_TRACE(locale.toStdString() + " " + name);
            const fs::path workbook = copyWorkbook(name);
            // No working directory is given, so the tool gets the full path. LC_ALL gets ".UTF-8"
            // appended while windowRecordFile gets the bare name, for example "de_DE.UTF-8"
            // against QLocale("de_DE").
            const BatchRun run = runBatch({"import", qpath(workbook)}, {}, {"LC_ALL=" + locale + ".UTF-8"});
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(run.err, lineBreakNote(workbook, name));
            EXPECT_EQ(run.out, "");
            // replace_extension works on a copy of the path: .../records.xls gives
            // .../records.csv, the default record file name.
            const fs::path csv = fs::path(workbook).replace_extension(".csv");
            ASSERT_TRUE(fs::exists(csv));
            EXPECT_EQ(readFile(csv), windowRecordFile(workbook, locale));
            // Both files are removed so the next locale's copy_file does not throw and the next
            // fs::exists check cannot pass on this run's file.
            fs::remove(workbook);
            fs::remove(csv);
        }
    }
}

TEST_F(BatchImport, UnderTheCAndPosixLocalesADateIsWrittenDayMonthYear)
{
    // Theirs are no regional settings: "31 Jan 2024" is nothing an office writes.
    for (const char* locale : {"C", "POSIX", "C.UTF-8"}) {
        SCOPED_TRACE(locale);
        const fs::path workbook = copyWorkbook("values.xls");
        // "C.UTF-8" already names its encoding, so the locale goes into LC_ALL as written, with no
        // suffix added.
        ASSERT_EQ(runBatch({"import", qpath(workbook)}, {}, {QString("LC_ALL=") + locale}).status, 0);
        const records::RecordText text = records::RecordText::fromBytes(readFile(dir / "values.csv"));
        // line(2) is the third line, so at least three lines must be there before it is read.
        ASSERT_GE(text.count(), 3u);
        EXPECT_EQ(records::recordField(text.line(2), 1), "31.01.2024") << text.line(2);
        // Only the start of the date-time field is fixed; what follows "08:05" is not checked
        // here.
        EXPECT_TRUE(records::recordField(text.line(2), 2).starts_with("31.01.2024 08:05")) << text.line(2);
        EXPECT_EQ(records::recordField(text.line(2), 4), "29.02.2000") << text.line(2);
        fs::remove(workbook);
        fs::remove(dir / "values.csv");
    }
}

// The regional settings are read once, when the import begins; dates and times come out
// as the locale itself writes them, for every locale Qt knows but C, whose dates are
// dd.MM.yyyy.
TEST(LocaleCellText, WritesAsTheLocaleDoes)
{
    // The dates run from 1900 to 9999 and the times take in midnight and the last second of the
    // day.
    const QDate dates[] = {QDate(2024, 1, 31), QDate(1900, 3, 1), QDate(9999, 12, 31)};
    const QTime times[] = {QTime(0, 0), QTime(8, 5, 9), QTime(23, 59, 59)};
    // Any language, script and territory: every locale Qt knows, C among them.
    for (const QLocale& locale : QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
        SCOPED_TRACE(locale.name().toStdString());
        const LocaleCellText cells(locale);
        QString shortDate = locale.dateFormat(QLocale::ShortFormat);
        // A two-digit year is widened: "dd/MM/yy" becomes "dd/MM/yyyy". The contains check keeps a
        // format that already has "yyyy" from becoming "yyyyyyyy".
        if (!shortDate.contains("yyyy"))
            shortDate.replace("yy", "yyyy");
        // C is set after the widening, so its expected date format is dd.MM.yyyy whatever Qt's own
        // short format for C is.
        if (locale.language() == QLocale::C)
            shortDate = "dd.MM.yyyy";
        for (const QDate& d : dates)
            ASSERT_EQ(cells.shortDate(d.year(), d.month(), d.day()), locale.toString(d, shortDate).toStdU16String());
        for (const QTime& t : times)
            ASSERT_EQ(cells.shortTime(t.hour(), t.minute(), t.second()),
                      locale.toString(t, QLocale::ShortFormat).toStdU16String());
        ASSERT_EQ(cells.decimalSeparator(), locale.decimalPoint().toStdU16String());
    }
}

TEST_F(BatchImport, RecordLinesEndWithCrLfInWindows1251)
{
    const fs::path workbook = copyWorkbook("twosheets.xls");
    ASSERT_EQ(runBatch({"import", qpath(workbook)}).status, 0);
    // Both lines have five fields, four separators each, even where cells are empty.
    EXPECT_EQ(readFile(dir / "twosheets.csv"), cp("първи;;;;\r\n;ред 2;;;\r\n"));
}

TEST_F(BatchImport, OutputOptionNamesTheRecordFile)
{
    const fs::path workbook = copyWorkbook("records.xls");
    // The tool is not expected to make the output folder (see the nowhere/ case in
    // WrongArguments), so "out" is made first.
    fs::create_directory(dir / "out");
    // Run with dir as the working directory, so the relative -o path and the workbook name are
    // both resolved there.
    const BatchRun run = runBatch({"import", "-o", "out/staff.csv", "records.xls"}, dir, {"LC_ALL=bg_BG.UTF-8"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(readFile(dir / "out/staff.csv"), windowRecordFile(workbook, "bg_BG"));
    // With -o given, no record file is written under the default name beside the workbook.
    EXPECT_FALSE(fs::exists(dir / "records.csv"));
}

TEST_F(BatchImport, FailedImportKeepsTheOldRecordFileAndLeavesNothingElse)
{
    // For encrypted.xls and truncated.xls the reason is empty; find("") returns 0, so only the
    // failure message is checked for them.
    const struct {
        const char* workbook;
        std::string reason; // on standard error, after the import's failure message
    } cases[] = {
        {"errors.xls", "row 3: an error value has no text"}, // two rows read before the failing cell
        {"notaworkbook.xls", "not a compound document"},
        {"encrypted.xls", ""},
        {"truncated.xls", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.workbook);
        const fs::path workbook = copyWorkbook(c.workbook);
        const fs::path csv = fs::path(workbook).replace_extension(".csv");
        // An existing record file is planted so the test can show a failed import leaves it as it
        // was.
        writeFile(csv, "old;records\r\n");
        // The listing is taken after the planting; an equal listing afterwards means no partial or
        // temporary file was left.
        const auto before = filesIn(dir);

        const BatchRun run = runBatch({"import", qpath(workbook)});
        expectFailure(run, 1, std::string(records::ImportFailureMessage));
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        EXPECT_EQ(readFile(csv), "old;records\r\n");
        EXPECT_EQ(filesIn(dir), before);
        fs::remove(workbook);
        fs::remove(csv);
    }
}

// An .xlsx or .ods copy of a workbook gives the record file of its .xls original.
TEST_F(BatchImport, XlsxAndOdsGiveTheRecordFileOfTheirXlsOriginal)
{
    const fs::path data(MORVEL_TEST_DATA);
    for (const char* book : {"records", "values", "formulas", "twosheets", "dates1904", "longsst"}) {
        for (const char* format : {"xlsx", "ods"}) {
            SCOPED_TRACE(std::string(book) + "." + format);
            const std::string name = std::string(book) + "." + format;
            // Copies come from the "xlsx" or "ods" folder, and every pass writes the same out.csv,
            // which each run replaces.
            fs::copy_file(data / format / name, dir / name);
            const BatchRun run = runBatch({"import", qpath(dir / name), "-o", qpath(dir / "out.csv")}, {},
                                          {"LC_ALL=bg_BG.UTF-8"});
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.err, lineBreakNote(dir / name, name));
            // The expected bytes come from the .xls original in the test data, not from a copy.
            EXPECT_EQ(readFile(dir / "out.csv"), windowRecordFile(Workbooks / (std::string(book) + ".xls"), "bg_BG"));
            fs::remove(dir / name);
        }
    }
}

// A workbook too old to read, or saved with a password, fails saying so.
TEST_F(BatchImport, TooOldAndPasswordProtectedWorkbooksSaySo)
{
    // Twelve bytes saved as old.xls; the import must answer with TooOldFormat.
    writeFile(dir / "old.xls", std::string("\x09\x00\x04\x00\x02\x00\x10\x00\x0A\x00\x00\x00", 12));
    // libgsf is set up before its outputs are made.
    gsf_init();
    // Builds secret.xlsx as a compound document with one stream named "EncryptedPackage" of eight
    // bytes; the import must answer with PasswordProtected.
    GsfOutput* file = gsf_output_stdio_new((dir / "secret.xlsx").c_str(), nullptr);
    GsfOutfile* ole = gsf_outfile_msole_new(file);
    GsfOutput* stream = gsf_outfile_new_child(ole, "EncryptedPackage", FALSE);
    gsf_output_write(stream, 8, reinterpret_cast<const guint8*>("ZZZZZZZZ"));
    // The stream is closed before its container and the container before the file is released, so
    // everything is on disk before the tool runs.
    gsf_output_close(stream);
    g_object_unref(stream);
    gsf_output_close(GSF_OUTPUT(ole));
    g_object_unref(ole);
    g_object_unref(file);

    // Both runs use names relative to dir; neither may leave a .csv behind.
    expectFailure(runBatch({"import", "old.xls"}, dir), 1, records::xls::TooOldFormat);
    expectFailure(runBatch({"import", "secret.xlsx"}, dir), 1, records::xls::PasswordProtected);
    EXPECT_FALSE(fs::exists(dir / "old.csv"));
    EXPECT_FALSE(fs::exists(dir / "secret.csv"));
}

TEST_F(BatchImport, WrongArguments)
{
    // A record file, not a workbook: the tool refuses it as a wrong argument (status 2), not as a
    // file it cannot open.
    writeFile(dir / "list.csv", "1;2;3;4;5\r\n");
    // records.xls is there so the cases past the file check get a real workbook.
    copyWorkbook("records.xls");
    const struct {
        QStringList arguments;
        int status;
        std::string text;
    } cases[] = {
        {{"import", "missing.xls"}, 1, "Cannot open file missing.xls"},
        {{"import", "list.csv"}, 2, "list.csv"},               // not a workbook
        {{"import", "/dev/zero"}, 1, "Cannot open file /dev/zero (not a regular file)"},
        {{"import", "."}, 1, "Cannot open file . (Is a directory)"},
        {{"import"}, 2, "no workbook"},
        {{"import", "records.xls", "other.xls"}, 2, "other.xls"},
        {{"import", "records.xls", "--to", "x.csv"}, 2, "Unknown option 'to'"},
        {{"import", "records.xls", "-o"}, 2, "Missing value after '-o'"},
        {{"import", "records.xls", "-o", "records.xls"}, 2, "would replace the input"},
        {{"import", "records.xls", "-o", "nowhere/records.csv"}, 1, "Cannot create file nowhere/records.csv"},
    };
    // One listing for all cases: after each one the directory must still hold just list.csv and
    // records.xls.
    const auto before = filesIn(dir);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        expectFailure(runBatch(c.arguments, dir), c.status, c.text);
        EXPECT_EQ(filesIn(dir), before);
    }
}

// Macro-enabled workbooks and templates are imported as their content says.
TEST_F(BatchImport, MacroEnabledWorkbooksAndTemplatesAreWorkbooks)
{
    const fs::path data(MORVEL_TEST_DATA);
    const std::string expected = windowRecordFile(Workbooks / "values.xls", "bg_BG");
    // The content decides the reading, not the extension: an .xlsx copied to .xlsm, .xltx and
    // upper-case .XLTM, and an .ods copied to .ots, all give the values.xls record file.
    for (const auto& [from, to] : {std::pair {"xlsx/values.xlsx", "values.xlsm"}, std::pair {"xlsx/values.xlsx", "values.xltx"},
                                   std::pair {"xlsx/values.xlsx", "values.XLTM"}, std::pair {"ods/values.ods", "values.ots"}}) {
        SCOPED_TRACE(to);
        fs::copy_file(data / from, dir / to);
        const BatchRun run = runBatch({"import", qpath(dir / to), "-o", qpath(dir / "out.csv")}, {}, {"LC_ALL=bg_BG.UTF-8"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(readFile(dir / "out.csv"), expected);
    }
}

// A record file that cannot be written (a full disk) is said as such: the workbook and
// its rows are not at fault.
TEST_F(BatchImport, AFullDiskIsNoFaultOfARow)
{
    testzip::Xlsx book;
    // 5000 rows, each a cell with an inline string and a cell holding the row number.
    for (int r = 1; r <= 5000; ++r)
        book.sheetData += "<row r=\"" + std::to_string(r) + "\"><c t=\"inlineStr\"><is><t>Иван Петров Иванов</t></is></c>"
                          "<c><v>" + std::to_string(r) + "</v></c></row>";
    writeFile(dir / "staff.xlsx", book.bytes());
    // On Linux, writing to /dev/full always fails with "No space left on device".
    const BatchRun run = runBatch({"import", qpath(dir / "staff.xlsx"), "-o", "/dev/full"});
    expectFailure(run, 1, "Cannot create file /dev/full (No space left on device)");
    // The write failure must not be reported as a row's fault or as the import's failure message.
    EXPECT_EQ(run.err.find("row "), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(records::ImportFailureMessage), std::string::npos) << run.err;
}

} // namespace
