// Fuzzes whole .ods files: the zip container, the manifest and the content (seeds: the
// workbooks of tests/data/ods).
#include <cstddef>
#include <cstdint>

#include "FuzzWorkbook.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    importPackage<records::zipxml::OdsServer>({reinterpret_cast<const char*>(data), size});
    return 0;
}
