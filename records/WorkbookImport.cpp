#include "WorkbookImport.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace records {

int gaugeProgress(int32_t row, int32_t rowCount)
{
    if (rowCount <= 0)
        return 0;
    // 64 bits: a server may answer a row count near the top of 32 bits.
    const int64_t progress = (static_cast<int64_t>(row) + 1) * 100 / rowCount;
    return static_cast<int>(std::clamp<int64_t>(progress, 0, 100));
}

std::string recordLine(const CellBlock& block, int32_t row, const CellTextLocale& locale)
{
    std::string line;
    for (int32_t column = 1; column <= ImportColumnCount; ++column) {
        std::string text = cellText(block.at(row, column), locale);
        std::replace(text.begin(), text.end(), ';', ' ');
        if (column > 1)
            line += ';';
        line += text;
    }
    return line;
}

bool importWorkbook(const std::filesystem::path& path, const ServerFactory& startServer,
                    const CellTextLocale& locale, ImportHooks& hooks)
{
    hooks.showProgressPanel(ImportWaitText);

    std::unique_ptr<SpreadsheetServer> server;
    bool failed = false;
    try {
        hooks.processMessages(); // draws the panel before the server starts
        server = startServer();
        if (!server)
            throw std::runtime_error("no spreadsheet server");
        server->openWorkbook(path);
        server->activateFirstSheet();
        const int32_t rowCount = server->lastCellRow();
        const CellBlock block = server->readBlock(rowCount, ImportColumnCount);
        for (int32_t row = 1; row <= rowCount; ++row) {
            hooks.setGauge(gaugeProgress(row, rowCount));
            hooks.processMessages();
            hooks.appendRecordLine(recordLine(block, row, locale));
        }
    } catch (...) {
        failed = true;
    }

    if (failed)
        hooks.showFailureMessage(ImportFailureMessage);
    else
        hooks.showSuccessMessage(ImportSuccessMessage);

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
    return !failed;
}

} // namespace records
