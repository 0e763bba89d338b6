// The import flow against a scripted spreadsheet server and a window that writes
// down everything it is asked to do.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "Cp1251.h"
#include "SharedStrings.h"
#include "WorkbookImport.h"

using records::CellValue;

namespace {

using Log = std::vector<std::string>;

struct RecordingWindow : records::ImportHooks {
    Log& log;
    std::vector<std::string> recordText; // the lines of the record text
    bool failOnAppend = false;

    explicit RecordingWindow(Log& l) : log(l) {}

    void showProgressPanel(std::string_view text) override { log.push_back("panel " + std::string(text)); }
    void setGauge(int progress) override { log.push_back("gauge " + std::to_string(progress)); }
    void processMessages() override { log.push_back("messages"); }
    void appendRecordLine(const std::string& line) override
    {
        if (failOnAppend)
            throw std::runtime_error("the window cannot take the line");
        recordText.push_back(line);
        log.push_back("line " + cp1251::toUtf8(line));
    }
    void showSuccessMessage(std::string_view text) override { log.push_back("success " + std::string(text)); }
    void showFailureMessage(std::string_view text) override { log.push_back("failure " + std::string(text)); }
    void hideProgressPanel() override { log.push_back("hide"); }
    void noteFailureReason(std::string_view reason) override { log.push_back("reason " + std::string(reason)); }
};

// A sheet as a server reads it: the rows that hold cells (from 1) and the row of its
// last cell. Texts are Windows-1251 and live in the sheet.
struct Sheet {
    std::map<int32_t, std::vector<std::string>> texts; // row -> the texts of columns 1 to 5
    std::map<int32_t, std::vector<CellValue>> rows;
    int32_t lastRow = 0;

    void setText(int32_t row, int32_t column, std::string_view utf8)
    {
        auto& t = texts[row];
        t.resize(5);
        t[column - 1] = cp1251::fromUtf8(utf8);
        set(row, column, CellValue::makeText(t[column - 1]));
    }
    void set(int32_t row, int32_t column, CellValue value)
    {
        auto& cells = rows[row];
        cells.resize(5);
        cells[column - 1] = value;
        lastRow = std::max(lastRow, row);
    }
};

// A server that answers from a prepared sheet, and throws at the step it is told to. It
// tells the share of the sheet read as (row + 1) * 100 / lastRow, so the gauge moves as
// it did when the last row was known first.
struct ScriptedServer : records::SpreadsheetServer {
    Log& log;
    const Sheet& sheet;
    std::vector<std::string> failAt; // the steps that throw, by the start of their names
    std::vector<int32_t> order;      // the rows handed over, in this order when given

    ScriptedServer(Log& l, const Sheet& s, std::vector<std::string> fail, std::vector<int32_t> o)
        : log(l), sheet(s), failAt(std::move(fail)), order(std::move(o)) {}

    void step(const std::string& name)
    {
        log.push_back(name);
        for (const std::string& f : failAt)
            if (name.rfind(f, 0) == 0)
                throw std::runtime_error(name + " failed");
    }
    void openWorkbook(const std::filesystem::path& path) override { step("open " + path.string()); }
    void activateFirstSheet() override { step("activate"); }
    int32_t readRows(int32_t columns, records::SheetRows& rows) override
    {
        step("read " + std::to_string(columns) + " columns");
        if (order.empty())
            for (const auto& [row, cells] : sheet.rows)
                order.push_back(row);
        for (const int32_t row : order) {
            const int32_t percent = sheet.lastRow > 0 ? (row + 1) * 100 / sheet.lastRow : 0;
            rows.row(row, sheet.rows.at(row), percent);
        }
        return sheet.lastRow;
    }
    void quit() override { step("quit"); }
};

// A sheet of `rows` rows whose cell (r, c) holds the text "rRcC".
Sheet numberedSheet(int32_t rows)
{
    Sheet sheet;
    for (int32_t r = 1; r <= rows; ++r)
        for (int32_t c = 1; c <= 5; ++c)
            sheet.setText(r, c, "r" + std::to_string(r) + "c" + std::to_string(c));
    return sheet;
}

struct Import {
    Log log;
    RecordingWindow window {log};
    records::FixedCellTextLocale locale;

    bool run(const Sheet& sheet, std::vector<std::string> failAt = {}, std::vector<int32_t> order = {},
             uint64_t limit = records::DefaultRecordTextLimit)
    {
        const records::ServerFactory start = [&]() -> std::unique_ptr<records::SpreadsheetServer> {
            log.push_back("start");
            if (!failAt.empty() && failAt.front() == "start")
                throw std::runtime_error("no server");
            return std::make_unique<ScriptedServer>(log, sheet, failAt, order);
        };
        return records::importWorkbook("/data/staff.xls", start, locale, window, limit);
    }
};

const std::string Panel = "panel " + std::string(records::ImportWaitText);
const std::string Success = "success " + std::string(records::ImportSuccessMessage);
const std::string Failure = "failure " + std::string(records::ImportFailureMessage);

TEST(WorkbookImport, CallsTheServerInOrderAndAppendsOneLinePerRow)
{
    Import import;
    import.window.recordText = {"стар ред"};
    EXPECT_TRUE(import.run(numberedSheet(4)));

    const Log expected {
        Panel, "messages", "start", "open /data/staff.xls", "activate", "read 5 columns",
        "gauge 50", "messages", "line r1c1;r1c2;r1c3;r1c4;r1c5",
        "gauge 75", "messages", "line r2c1;r2c2;r2c3;r2c4;r2c5",
        "gauge 100", "messages", "line r3c1;r3c2;r3c3;r3c4;r3c5",
        "gauge 100", "messages", "line r4c1;r4c2;r4c3;r4c4;r4c5",
        Success, "quit", "gauge 0", "hide",
    };
    EXPECT_EQ(import.log, expected);
    EXPECT_EQ(import.window.recordText.front(), "стар ред"); // appended after what was there
    EXPECT_EQ(import.window.recordText.size(), 5u);
    const std::string_view wait = records::ImportWaitText; // two lines split by one CR, no LF
    EXPECT_EQ(std::count(wait.begin(), wait.end(), '\r'), 1);
    EXPECT_EQ(wait.find('\n'), std::string_view::npos);
}

TEST(WorkbookImport, RowsTheServerSkipsAndRowsBelowTheLastHandedAreEmptyLines)
{
    // Rows 2, 3, 5 and 6 hold nothing in A to E; the sheet's last cell is in row 6.
    Sheet sheet;
    sheet.setText(1, 1, "първи");
    sheet.setText(4, 5, "четвърти");
    sheet.lastRow = 6;
    Import import;
    EXPECT_TRUE(import.run(sheet));
    EXPECT_EQ(import.window.recordText,
              (std::vector<std::string> {cp1251::fromUtf8("първи;;;;"), ";;;;", ";;;;", cp1251::fromUtf8(";;;;четвърти"),
                                         ";;;;", ";;;;"}));
    // The gauge follows the share the server has read: the skipped rows take the share
    // of the row after them, the rows after the last handed over the last share.
    Log gauges;
    for (const std::string& entry : import.log)
        if (entry.rfind("gauge", 0) == 0)
            gauges.push_back(entry);
    EXPECT_EQ(gauges, (Log {"gauge 33", "gauge 83", "gauge 83", "gauge 83", "gauge 83", "gauge 83", "gauge 0"}));
}

TEST(WorkbookImport, TheGaugeIsHeldTo0To100)
{
    struct ShareServer : records::SpreadsheetServer {
        void openWorkbook(const std::filesystem::path&) override {}
        void activateFirstSheet() override {}
        int32_t readRows(int32_t, records::SheetRows& rows) override
        {
            const CellValue empty[5];
            rows.row(1, empty, -5);
            rows.row(2, empty, 250);
            return 2;
        }
        void quit() override {}
    };
    Import import;
    EXPECT_TRUE(records::importWorkbook("/x.xls", [] { return std::make_unique<ShareServer>(); }, import.locale,
                                        import.window));
    EXPECT_EQ(std::count(import.log.begin(), import.log.end(), "gauge 0"), 2); // and at the end
    EXPECT_EQ(std::count(import.log.begin(), import.log.end(), "gauge 100"), 1);
}

// What would break a record line inside a cell's text becomes one space: a ';', a line
// break (CR LF as one), a NUL or another control character. Everything else stays.
TEST(WorkbookImport, RecordLineKeepsEveryCellOnItsLineAndInItsField)
{
    const struct {
        std::string text; // UTF-8
        std::string field;
        bool lineBreak;
    } cases[] = {
        {"a;b;;c", "a b  c", false},
        {"  \"кавички\"  ", "  \"кавички\"  ", false},
        {"ред\r\nред", "ред ред", true},
        {"a\rb\nc", "a b c", true},
        {"a\n\nb\r\r\nc", "a  b  c", true},
        {"край\r\n", "край ", true},
        {std::string("nul\0tab\tdel\x7F\x01", 13), "nul tab del  ", false},
        {"Ωmega €", "?mega €", false},
    };
    const records::FixedCellTextLocale locale;
    records::CellTextWriter writer(locale);
    uint64_t withBreaks = 0;
    for (const auto& c : cases) {
        const std::string text = cp1251::fromUtf8(c.text);
        const CellValue row[5] = {CellValue::makeText("x"), CellValue::makeText(text), CellValue {}, CellValue {},
                                  CellValue::makeNumber(2.5)};
        EXPECT_EQ(cp1251::toUtf8(writer.recordLine(row)), "x;" + c.field + ";;;2,5") << c.field;
        withBreaks += c.lineBreak ? 1 : 0;
        EXPECT_EQ(writer.cellsWithLineBreaks(), withBreaks) << c.field;
    }
    EXPECT_EQ(writer.recordLine(std::vector<CellValue>(5)), ";;;;");
    // A decimal separator that is a ';' is replaced too: no line gains a field.
    records::CellTextWriter semicolons(records::FixedCellTextLocale(u";"));
    EXPECT_EQ(semicolons.recordLine(std::vector<CellValue> {CellValue::makeNumber(2.5)}), "2 5");
}

// The success message counts the cells that held a line break; morvel-batch says it in
// English.
TEST(WorkbookImport, TheSuccessMessageCountsTheCellsWithLineBreaks)
{
    Sheet sheet = numberedSheet(3);
    sheet.setText(1, 2, "Отдел\r\nПродажби");
    sheet.setText(3, 5, "a\nb\nc");
    Import import;
    EXPECT_TRUE(import.run(sheet));
    EXPECT_EQ(import.window.recordText.size(), 3u);
    EXPECT_EQ(import.window.recordText.at(0), cp1251::fromUtf8("r1c1;Отдел Продажби;r1c3;r1c4;r1c5"));
    EXPECT_NE(std::find(import.log.begin(), import.log.end(),
                        Success + "\n2 клетки съдържаха нов ред; всеки нов ред е заменен с интервал."),
              import.log.end());

    EXPECT_EQ(records::importSuccessMessage({5, 0}), records::ImportSuccessMessage);
    EXPECT_EQ(records::importSuccessMessage({5, 1}),
              std::string(records::ImportSuccessMessage) + "\n1 клетка съдържаше нов ред; той е заменен с интервал.");
    EXPECT_EQ(records::importNote({5, 0}), "");
    EXPECT_EQ(records::importNote({5, 1}), "1 cell held a line break, which became a space");
    EXPECT_EQ(records::importNote({5, 7}), "7 cells held line breaks, each of which became a space");
}

TEST(WorkbookImport, EveryFailingStepEndsWithTheFailureMessageAndNoLines)
{
    const struct {
        const char* failAt;
        Log tail; // what follows the failing step
    } cases[] = {
        {"start", {Failure, "gauge 0", "hide"}}, // no server to quit
        {"open", {Failure, "quit", "gauge 0", "hide"}},
        {"activate", {Failure, "quit", "gauge 0", "hide"}},
        {"read", {Failure, "quit", "gauge 0", "hide"}},
    };
    for (const auto& c : cases) {
        Import import;
        EXPECT_FALSE(import.run(numberedSheet(3), {c.failAt})) << c.failAt;
        EXPECT_TRUE(import.window.recordText.empty()) << c.failAt;
        const Log tail(import.log.end() - static_cast<long>(c.tail.size()), import.log.end());
        EXPECT_EQ(tail, c.tail) << c.failAt;
        // The failing step, then the reason the window is told: the step's own error.
        const std::string failed = import.log.at(import.log.size() - c.tail.size() - 2);
        EXPECT_EQ(failed.rfind(c.failAt, 0), 0u) << c.failAt;
        EXPECT_EQ(import.log.at(import.log.size() - c.tail.size() - 1),
                  "reason " + (c.failAt == std::string("start") ? std::string("no server") : failed + " failed"));
    }
}

TEST(WorkbookImport, ACellWithoutTextFailsAtItsRowAndKeepsTheRowsBefore)
{
    Sheet sheet = numberedSheet(4);
    sheet.set(3, 4, CellValue::makeError(0x07)); // #DIV/0!
    Import import;
    import.window.recordText = {"стар ред"};
    EXPECT_FALSE(import.run(sheet));
    EXPECT_EQ(import.window.recordText,
              (std::vector<std::string> {"стар ред", "r1c1;r1c2;r1c3;r1c4;r1c5", "r2c1;r2c2;r2c3;r2c4;r2c5"}));
    const Log tail(import.log.end() - 7, import.log.end());
    EXPECT_EQ(tail, (Log {"gauge 100", "messages", "reason row 3: an error value has no text", Failure, "quit",
                          "gauge 0", "hide"}));
}

// A line the window (or the disk under morvel-batch) cannot take fails the import, but
// it is no fault of the row: the reason names no row.
TEST(WorkbookImport, AWindowThatRefusesALineEndsTheImportAsAFailure)
{
    Import import;
    import.window.failOnAppend = true;
    EXPECT_FALSE(import.run(numberedSheet(2)));
    const Log tail(import.log.end() - 5, import.log.end());
    EXPECT_EQ(tail, (Log {"reason the window cannot take the line", Failure, "quit", "gauge 0", "hide"}));
}

// A server that finds the workbook's own texts too large for the limit it was given
// fails the import with that reason in the message, as a record text too large does.
TEST(WorkbookImport, AServerIsToldTheTextLimitAndItsRefusalIsNamed)
{
    struct GreedyServer : records::SpreadsheetServer {
        void openWorkbook(const std::filesystem::path&) override
        {
            throw records::TextLimitError("shared strings", textLimit());
        }
        void activateFirstSheet() override {}
        int32_t readRows(int32_t, records::SheetRows&) override { return 0; }
        void quit() override {}
    };
    Import import;
    EXPECT_FALSE(records::importWorkbook("/x.xlsx", [] { return std::make_unique<GreedyServer>(); }, import.locale,
                                         import.window, 3 << 20));
    EXPECT_NE(std::find(import.log.begin(), import.log.end(), Failure + " (the shared strings would pass 3 MB)"),
              import.log.end());
}

TEST(WorkbookImport, RowsHandedOverOutOfOrderAreAFailureNotACrash)
{
    for (const std::vector<int32_t>& order : {std::vector<int32_t> {1, 3, 2}, std::vector<int32_t> {1, 2, 2}}) {
        Import import;
        EXPECT_FALSE(import.run(numberedSheet(3), {}, order));
        EXPECT_EQ(import.window.recordText.size(), order[1] == 3 ? 3u : 2u); // rows 1, 2 (empty) and 3
    }
}

TEST(WorkbookImport, ARecordTextPastTheLimitIsRefusedWithItsReason)
{
    // Each line of the numbered sheet takes 24 bytes and its line break 2: two lines fit
    // in 52 bytes, the third passes them.
    for (const uint64_t limit : {uint64_t {52}, uint64_t {77}}) {
        Import import;
        EXPECT_FALSE(import.run(numberedSheet(4), {}, {}, limit));
        EXPECT_EQ(import.window.recordText.size(), 2u);
        const std::string reason = "the record text would pass " + std::to_string(limit) + " bytes";
        EXPECT_NE(std::find(import.log.begin(), import.log.end(), "reason row 3: " + reason), import.log.end());
        EXPECT_NE(std::find(import.log.begin(), import.log.end(), Failure + " (" + reason + ")"), import.log.end());
    }
    Import fits;
    EXPECT_TRUE(fits.run(numberedSheet(2), {}, {}, 52));
}

TEST(WorkbookImport, NoRowsToReadIsASuccessWithoutLines)
{
    Import import;
    EXPECT_TRUE(import.run(Sheet {}));
    EXPECT_TRUE(import.window.recordText.empty());
    EXPECT_EQ(import.log.back(), "hide");
}

TEST(WorkbookImport, AServerThatCannotQuitStillPutsThePanelAwayThenReportsItsError)
{
    const struct {
        std::vector<std::string> failAt;
        std::string message;
    } cases[] = {
        {{"quit"}, Success},
        {{"read", "quit"}, Failure},
    };
    for (const auto& c : cases) {
        Import import;
        EXPECT_THROW(import.run(numberedSheet(1), c.failAt), std::runtime_error);
        const Log tail(import.log.end() - 4, import.log.end());
        EXPECT_EQ(tail, (Log {c.message, "quit", "gauge 0", "hide"}));
    }
}

} // namespace
