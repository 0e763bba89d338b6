#pragma once
// What both fuzz targets do with a workbook stream: everything the import does with
// it. Refusals (WorkbookError, CellConversionError) are fine; anything else that
// escapes, and any crash, is a finding.
#include <algorithm>
#include <string_view>

#include "Biff8Reader.h"
#include "CellText.h"
#include "WorkbookImport.h"

inline void importStream(std::string_view stream)
{
    using namespace records;
    try {
        const xls::Globals globals = xls::readGlobals(stream);
        const int32_t rows = std::max(xls::readSheet(stream, globals, 0, 0, 0).lastRow, 1);
        const CellBlock block = xls::readSheet(stream, globals, 0, rows, ImportColumnCount).block;
        const FixedCellTextLocale locale;
        for (int32_t row = 1; row <= rows; ++row) {
            try {
                recordLine(block, row, locale);
            } catch (const CellConversionError&) {
            }
        }
    } catch (const xls::WorkbookError&) {
    }
}
