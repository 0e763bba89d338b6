#pragma once
// The spreadsheet server for .xls workbooks: reads the file itself, needing no
// spreadsheet program.
#include <memory>
#include <optional>
#include <string>

#include "Biff8Reader.h"
#include "SpreadsheetServer.h"

namespace records::xls {

class XlsServer : public records::SpreadsheetServer {
public:
    void openWorkbook(const std::filesystem::path& path) override;
    void activateFirstSheet() override;
    int32_t lastCellRow() override;
    records::CellBlock readBlock(int32_t rows, int32_t columns) override;
    void quit() override;

private:
    std::string stream_;
    std::optional<Globals> globals_;
    std::optional<int32_t> lastRow_; // set once the first sheet is active
};

// The factory the import takes: records::importWorkbook(path, startXlsServer, ...).
std::unique_ptr<records::SpreadsheetServer> startXlsServer();

} // namespace records::xls
