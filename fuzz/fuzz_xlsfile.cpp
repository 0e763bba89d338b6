// Fuzzes whole .xls files: the compound-document container, then the workbook stream
// (seeds: the workbooks of tests/data/xls).
#include <cstddef>
#include <cstdint>

#include "FuzzImport.h"
#include "OleWorkbook.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string stream;
    try {
        stream = records::xls::workbookStreamOf({reinterpret_cast<const char*>(data), size});
    } catch (const records::xls::WorkbookError&) {
        return 0;
    }
    importStream(stream);
    return 0;
}
