#pragma once
// The spreadsheet server for .xlsx workbooks (Office Open XML, transitional and strict).
//
// The package's relationships lead from the workbook part to its first sheet in the
// order of workbook.xml (not by sheet id; a hidden sheet counts), to its shared strings
// and to its styles, whose number formats tell dates from numbers as in an .xls (one
// part of each, read once however many relationships name it). The shared strings are
// read once into one store, within the text limit; the sheet, which must be a worksheet
// part, is read in one pass, each row handed over as it ends. A cell gives its cached value: a number, a shared or inline
// string, a formula's text, a boolean, an error, or an ISO date.
#include <memory>
#include <string>
#include <vector>

#include "NumberFormats.h"
#include "SharedStrings.h"
#include "SpreadsheetServer.h"

namespace records::zipxml {

class ZipPackage;

class XlsxServer : public SpreadsheetServer {
public:
    XlsxServer();
    ~XlsxServer() override;

    void openWorkbook(const std::filesystem::path& path) override;
    // The same for a package already open (a workbook in memory).
    void openPackage(std::unique_ptr<ZipPackage> package);
    void activateFirstSheet() override;
    int32_t readRows(int32_t columns, SheetRows& rows) override;
    void quit() override;

    // What the workbook's parts say about its cells.
    struct Book {
        bool dates1904 = false;
        SharedStrings sharedStrings;
        std::vector<xls::FormatKind> cellFormats; // per cell format (xf of cellXfs)
        std::string sheetPart;                    // the first sheet's part
    };

private:
    std::unique_ptr<ZipPackage> package_;
    std::unique_ptr<Book> book_;
    bool sheetActive_ = false;
};

std::unique_ptr<SpreadsheetServer> startXlsxServer();

} // namespace records::zipxml
