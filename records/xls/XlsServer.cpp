/*
 * Serves the first sheet of an .xls workbook from its workbook stream: openWorkbook reads the
 * globals, activateFirstSheet checks sheet 0, and readRows hands over that sheet's rows. Each call
 * needs the ones before it, and quit drops the stream and the globals.
 */
#include "XlsServer.h"

#include <algorithm>

#include "OleWorkbook.h"

namespace records::xls {

void XlsServer::openWorkbook(const std::filesystem::path& path)
{
    stream_ = openWorkbookStream(path);
    globals_ = readGlobals(*stream_, nullptr, textLimit());
    // A newly opened workbook needs its sheet activated again.
    sheetActive_ = false;
}

void XlsServer::activateFirstSheet()
{
    if (!globals_)
        throw WorkbookError("no workbook is open");
    checkSheet(*stream_, *globals_, 0);
    sheetActive_ = true;
}

int32_t XlsServer::readRows(int32_t columns, records::SheetRows& rows)
{
    if (!sheetActive_)
        throw WorkbookError("no sheet is active");
    if (columns < 1)
        throw WorkbookError("the block lies outside the sheet");
    // A sheet without cells still has A1 as its last cell.
    return std::max<int32_t>(readSheetRows(*stream_, *globals_, 0, columns, rows), 1);
}

void XlsServer::quit()
{
    stream_.reset();
    globals_.reset();
    sheetActive_ = false;
}

std::unique_ptr<records::SpreadsheetServer> startXlsServer()
{
    return std::make_unique<XlsServer>();
}

} // namespace records::xls
