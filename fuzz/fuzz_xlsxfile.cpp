// Fuzzes whole .xlsx files: the zip container, the relationships, the workbook, the
// shared strings, the styles and the sheet (seeds: the workbooks of tests/data/xlsx).
#include <cstddef>
#include <cstdint>

#include "FuzzWorkbook.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    importPackage<records::zipxml::XlsxServer>({reinterpret_cast<const char*>(data), size});
    return 0;
}
