#pragma once
// The spreadsheet server for .xls workbooks: reads the file itself, needing no
// spreadsheet program.
#include <memory>
#include <optional>

#include "Biff8Reader.h"
#include "SpreadsheetServer.h"

namespace records::xls {

class XlsServer : public records::SpreadsheetServer {
public:
    void openWorkbook(const std::filesystem::path& path) override;
    void activateFirstSheet() override;
    int32_t readRows(int32_t columns, records::SheetRows& rows) override;
    void quit() override;

private:
    std::unique_ptr<ByteSource> stream_;
    std::optional<Globals> globals_;
    bool sheetActive_ = false;
};

// The factory the import takes: records::importWorkbook(path, startXlsServer, ...).
std::unique_ptr<records::SpreadsheetServer> startXlsServer();

} // namespace records::xls
