#pragma once
// The spreadsheet server for .ods workbooks (OpenDocument spreadsheets).
//
// The first table of content.xml is read in one pass, each row handed over as it ends.
// A cell gives its value by its value type: a number (float, percentage, currency), a
// date or a time (ISO dates and durations, whatever null date the document counts
// from), a boolean, an error (as LibreOffice marks it), or its text: its paragraphs
// joined by line breaks, without its comments. Repeated rows and cells are handed over
// as often as they repeat where they hold something; empty repeats cost nothing, however
// many there are, and nothing may lie past the sheet's last row or column.
#include <memory>

#include "SpreadsheetServer.h"

namespace records::zipxml {

class ZipPackage;

class OdsServer : public SpreadsheetServer {
public:
    OdsServer();
    ~OdsServer() override;

    void openWorkbook(const std::filesystem::path& path) override;
    // The same for a package already open (a workbook in memory).
    void openPackage(std::unique_ptr<ZipPackage> package);
    void activateFirstSheet() override;
    int32_t readRows(int32_t columns, SheetRows& rows) override;
    void quit() override;

private:
    std::unique_ptr<ZipPackage> package_;
    bool sheetActive_ = false;
};

std::unique_ptr<SpreadsheetServer> startOdsServer();

} // namespace records::zipxml
