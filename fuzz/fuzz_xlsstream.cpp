// Fuzzes the BIFF8 reader with workbook streams (seeds: xls_fuzz_seeds).
#include <cstddef>
#include <cstdint>

#include "FuzzImport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    importStream({reinterpret_cast<const char*>(data), size});
    return 0;
}
