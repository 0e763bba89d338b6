#include "WorkbookImport.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

#include "SharedStrings.h"

namespace records {
namespace {

// The import's side of the sheet read: every row from 1 on becomes a record line, in
// order, as soon as the server hands it over.
class ImportedRows : public SheetRows {
public:
    ImportedRows(ImportHooks& hooks, const CellTextLocale& locale, uint64_t limit)
        : hooks_(hooks), writer_(locale), limit_(limit)
    {
    }

    void row(int32_t row, std::span<const CellValue> cells, int percentRead) override
    {
        if (row <= appended_)
            throw std::runtime_error("the server handed row " + std::to_string(row) + " after row "
                                     + std::to_string(appended_));
        percent_ = std::clamp(percentRead, 0, 100);
        while (appended_ + 1 < row)
            append(EmptyRow);
        append(cells);
    }

    // The rows below the last one handed over, up to the sheet's last cell.
    void finish(int32_t lastRow)
    {
        while (appended_ < lastRow)
            append(EmptyRow);
    }

    // The row that was being made when an error came, or 0.
    int32_t failingRow() const { return appending_; }
    ImportSummary summary() const { return {appended_, writer_.cellsWithLineBreaks()}; }

private:
    static constexpr std::array<CellValue, ImportColumnCount> EmptyRow {};

    void append(std::span<const CellValue> cells)
    {
        appending_ = appended_ + 1;
        hooks_.setGauge(percent_);
        hooks_.processMessages();
        const std::string& line = writer_.recordLine(cells);
        size_ += line.size() + 2; // and its line break
        if (size_ > limit_)
            throw TextLimitError("record text", limit_);
        // The row is made: what goes wrong from here is the window's or the disk's.
        const int32_t row = std::exchange(appending_, 0);
        hooks_.appendRecordLine(line);
        appended_ = row;
    }

    ImportHooks& hooks_;
    CellTextWriter writer_;
    const uint64_t limit_;
    uint64_t size_ = 0;
    int32_t appended_ = 0;
    int32_t appending_ = 0;
    int percent_ = 0;
};

} // namespace

std::string importSuccessMessage(const ImportSummary& summary)
{
    std::string text(ImportSuccessMessage);
    const uint64_t cells = summary.cellsWithLineBreaks;
    if (cells == 1)
        text += "\n1 клетка съдържаше нов ред; той е заменен с интервал.";
    else if (cells > 1)
        text += "\n" + std::to_string(cells) + " клетки съдържаха нов ред; всеки нов ред е заменен с интервал.";
    return text;
}

std::string importNote(const ImportSummary& summary)
{
    const uint64_t cells = summary.cellsWithLineBreaks;
    if (cells == 0)
        return {};
    return cells == 1 ? "1 cell held a line break, which became a space"
                      : std::to_string(cells) + " cells held line breaks, each of which became a space";
}

bool importWorkbook(const std::filesystem::path& path, const ServerFactory& startServer,
                    const CellTextLocale& locale, ImportHooks& hooks, uint64_t recordTextLimit)
{
    hooks.showProgressPanel(ImportWaitText);

    std::unique_ptr<SpreadsheetServer> server;
    std::string failure; // why it failed; empty after a success
    std::string message(ImportFailureMessage);
    ImportedRows rows(hooks, locale, recordTextLimit);
    try {
        hooks.processMessages(); // draws the panel before the server starts
        server = startServer();
        if (!server)
            throw std::runtime_error("no spreadsheet server");
        server->limitText(recordTextLimit);
        server->openWorkbook(path);
        server->activateFirstSheet();
        const int32_t lastRow = server->readRows(ImportColumnCount, rows);
        rows.finish(lastRow);
    } catch (const std::exception& e) {
        failure = *e.what() ? e.what() : "an error without a text";
        if (dynamic_cast<const TextLimitError*>(&e))
            message += " (" + failure + ")";
        if (rows.failingRow() > 0)
            failure = "row " + std::to_string(rows.failingRow()) + ": " + failure;
    } catch (...) {
        failure = "an unknown error";
    }

    if (!failure.empty()) {
        hooks.noteFailureReason(failure);
        hooks.showFailureMessage(message);
    } else {
        hooks.noteSuccess(rows.summary());
        hooks.showSuccessMessage(importSuccessMessage(rows.summary()));
    }

    // A server that fails to quit still leaves the window tidy; its error then goes
    // to the caller, which reports it and writes nothing.
    try {
        if (server)
            std::exchange(server, nullptr)->quit();
    } catch (...) {
        hooks.setGauge(0);
        hooks.hideProgressPanel();
        throw;
    }
    hooks.setGauge(0);
    hooks.hideProgressPanel();
    return failure.empty();
}

} // namespace records
