#pragma once
// What the fuzz targets of .xlsx and .ods workbooks do with a package: everything the
// import does with it. Refusals (WorkbookError, CellConversionError) are fine; anything
// else that escapes, and any crash, is a finding.
#include <memory>
#include <string_view>

#include "FuzzImport.h"
#include "OdsServer.h"
#include "XlsxServer.h"
#include "ZipPackage.h"

template <class Server>
void importPackage(std::string_view bytes)
{
    using namespace records;
    try {
        Server server;
        server.openPackage(std::make_unique<zipxml::ZipPackage>(bytes));
        server.activateFirstSheet();
        FuzzRows rows;
        server.readRows(ImportColumnCount, rows);
    } catch (const records::WorkbookError&) {
    }
}
