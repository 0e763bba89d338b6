#pragma once
// What both fuzz targets do with a workbook stream: everything the import does with
// it. Refusals (WorkbookError, CellConversionError) are fine; anything else that
// escapes, and any crash, is a finding.
#include <string_view>

#include "Biff8Reader.h"
#include "CellText.h"
#include "WorkbookImport.h"

// The import's side: each row becomes a record line.
struct FuzzRows : records::SheetRows {
    records::FixedCellTextLocale locale;
    records::CellTextWriter writer {locale};
    void row(int32_t, std::span<const records::CellValue> cells, int) override
    {
        try {
            writer.recordLine(cells);
        } catch (const records::CellConversionError&) {
        }
    }
};

inline void importStream(std::string_view stream)
{
    using namespace records;
    try {
        xls::MemorySource source(stream);
        const xls::Globals globals = xls::readGlobals(source);
        FuzzRows rows;
        xls::readSheetRows(source, globals, 0, ImportColumnCount, rows);
    } catch (const xls::WorkbookError&) {
    }
}
