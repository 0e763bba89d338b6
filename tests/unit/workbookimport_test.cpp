// The import flow against a scripted spreadsheet server and a window that writes
// down everything it is asked to do.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "Cp1251.h"
#include "WorkbookImport.h"

using records::CellBlock;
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
};

// A server that answers from a prepared block, and throws at the step it is told to.
struct ScriptedServer : records::SpreadsheetServer {
    Log& log;
    CellBlock sheet;
    int32_t lastRow;
    std::vector<std::string> failAt; // the steps that throw, by the start of their names

    ScriptedServer(Log& l, CellBlock s, int32_t last, std::vector<std::string> fail)
        : log(l), sheet(std::move(s)), lastRow(last), failAt(std::move(fail)) {}

    void step(const std::string& name)
    {
        log.push_back(name);
        for (const std::string& f : failAt)
            if (name.rfind(f, 0) == 0)
                throw std::runtime_error(name + " failed");
    }
    void openWorkbook(const std::filesystem::path& path) override { step("open " + path.string()); }
    void activateFirstSheet() override { step("activate"); }
    int32_t lastCellRow() override
    {
        step("last row");
        return lastRow;
    }
    CellBlock readBlock(int32_t rows, int32_t columns) override
    {
        step("read " + std::to_string(rows) + "x" + std::to_string(columns));
        return sheet;
    }
    void quit() override { step("quit"); }
};

// A sheet of `rows` rows whose cell (r, c) holds the text "r.c".
CellBlock numberedSheet(int32_t rows)
{
    CellBlock block(rows, 5);
    for (int32_t r = 1; r <= rows; ++r)
        for (int32_t c = 1; c <= 5; ++c)
            block.at(r, c) = CellValue::makeText(std::u16string(u"r") + char16_t(u'0' + r) + u"c"
                                                 + char16_t(u'0' + c));
    return block;
}

struct Import {
    Log log;
    RecordingWindow window {log};
    records::FixedCellTextLocale locale;

    bool run(CellBlock sheet, int32_t lastRow, std::vector<std::string> failAt = {})
    {
        const records::ServerFactory start = [&]() -> std::unique_ptr<records::SpreadsheetServer> {
            log.push_back("start");
            if (!failAt.empty() && failAt.front() == "start")
                throw std::runtime_error("no server");
            return std::make_unique<ScriptedServer>(log, sheet, lastRow, failAt);
        };
        return records::importWorkbook("/data/staff.xls", start, locale, window);
    }
};

const std::string Panel = "panel " + std::string(records::ImportWaitText);
const std::string Success = "success " + std::string(records::ImportSuccessMessage);
const std::string Failure = "failure " + std::string(records::ImportFailureMessage);

TEST(WorkbookImport, CallsTheServerInOrderAndAppendsOneLinePerRow)
{
    Import import;
    import.window.recordText = {"стар ред"};
    EXPECT_TRUE(import.run(numberedSheet(4), 4));

    const Log expected {
        Panel, "messages", "start", "open /data/staff.xls", "activate", "last row", "read 4x5",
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

TEST(WorkbookImport, GaugeIsRowPlusOneTimesHundredDivRowCountHeldTo100)
{
    const struct {
        int32_t row, rows, gauge;
    } cases[] = {
        {1, 1, 100}, // 200 shows as 100
        {1, 4, 50},  {2, 4, 75},  {3, 4, 100}, {4, 4, 100},
        {1, 3, 66},  {1, 200, 1}, {1, 65536, 0}, {65534, 65536, 99},
        {2147483646, 2147483647, 100}, // no overflow on the way
        {1, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(records::gaugeProgress(c.row, c.rows), c.gauge) << c.row << " of " << c.rows;
}

TEST(WorkbookImport, RecordLineReplacesSemicolonsAndKeepsEverythingElse)
{
    CellBlock block(2, 5);
    block.at(1, 1) = CellValue::makeText(u"a;b;;c");
    block.at(1, 2) = CellValue::makeText(u"  \"кавички\"  ");
    block.at(1, 3) = CellValue::makeText(u"ред\r\nред");
    block.at(1, 5) = CellValue::makeNumber(2.5);
    const records::FixedCellTextLocale locale;
    EXPECT_EQ(records::recordLine(block, 1, locale), cp1251::fromUtf8("a b  c;  \"кавички\"  ;ред\r\nред;;2,5"));
    EXPECT_EQ(records::recordLine(block, 2, locale), ";;;;");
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
        {"last row", {Failure, "quit", "gauge 0", "hide"}},
        {"read", {Failure, "quit", "gauge 0", "hide"}},
    };
    for (const auto& c : cases) {
        Import import;
        EXPECT_FALSE(import.run(numberedSheet(3), 3, {c.failAt})) << c.failAt;
        EXPECT_TRUE(import.window.recordText.empty()) << c.failAt;
        const Log tail(import.log.end() - static_cast<long>(c.tail.size()), import.log.end());
        EXPECT_EQ(tail, c.tail) << c.failAt;
        EXPECT_EQ(import.log.at(import.log.size() - c.tail.size() - 1).rfind(c.failAt, 0), 0u) << c.failAt;
    }
}

TEST(WorkbookImport, ACellWithoutTextFailsAtItsRowAndKeepsTheRowsBefore)
{
    CellBlock sheet = numberedSheet(4);
    sheet.at(3, 4) = CellValue::makeError(0x07); // #DIV/0!
    Import import;
    import.window.recordText = {"стар ред"};
    EXPECT_FALSE(import.run(sheet, 4));
    EXPECT_EQ(import.window.recordText,
              (std::vector<std::string> {"стар ред", "r1c1;r1c2;r1c3;r1c4;r1c5", "r2c1;r2c2;r2c3;r2c4;r2c5"}));
    const Log tail(import.log.end() - 6, import.log.end());
    EXPECT_EQ(tail, (Log {"gauge 100", "messages", Failure, "quit", "gauge 0", "hide"}));
}

TEST(WorkbookImport, AWindowThatRefusesALineEndsTheImportAsAFailure)
{
    Import import;
    import.window.failOnAppend = true;
    EXPECT_FALSE(import.run(numberedSheet(2), 2));
    EXPECT_EQ(import.log.back(), "hide");
}

TEST(WorkbookImport, ABlockSmallerThanTheRowCountIsAFailureNotACrash)
{
    Import import;
    EXPECT_FALSE(import.run(numberedSheet(2), 3));
    EXPECT_EQ(import.window.recordText.size(), 2u);
}

TEST(WorkbookImport, NoRowsToReadIsASuccessWithoutLines)
{
    Import import;
    EXPECT_TRUE(import.run(CellBlock(), 0));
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
        EXPECT_THROW(import.run(numberedSheet(1), 1, c.failAt), std::runtime_error);
        const Log tail(import.log.end() - 4, import.log.end());
        EXPECT_EQ(tail, (Log {c.message, "quit", "gauge 0", "hide"}));
    }
}

} // namespace
