#include "XlsServer.h"

#include <algorithm>

#include "OleWorkbook.h"

namespace records::xls {

void XlsServer::openWorkbook(const std::filesystem::path& path)
{
    stream_ = readWorkbookStream(path);
    globals_ = readGlobals(stream_);
    lastRow_.reset();
}

void XlsServer::activateFirstSheet()
{
    if (!globals_)
        throw WorkbookError("no workbook is open");
    // A first read checks the sheet and finds its last cell; the block is read later.
    lastRow_ = readSheet(stream_, *globals_, 0, 0, 0).lastRow;
}

int32_t XlsServer::lastCellRow()
{
    if (!lastRow_)
        throw WorkbookError("no sheet is active");
    // A sheet without cells still has A1 as its last cell.
    return std::max<int32_t>(*lastRow_, 1);
}

records::CellBlock XlsServer::readBlock(int32_t rows, int32_t columns)
{
    if (!lastRow_)
        throw WorkbookError("no sheet is active");
    if (rows < 1 || columns < 1)
        throw WorkbookError("the block lies outside the sheet");
    return readSheet(stream_, *globals_, 0, rows, columns).block;
}

void XlsServer::quit()
{
    stream_.clear();
    stream_.shrink_to_fit();
    globals_.reset();
    lastRow_.reset();
}

std::unique_ptr<records::SpreadsheetServer> startXlsServer()
{
    return std::make_unique<XlsServer>();
}

} // namespace records::xls
