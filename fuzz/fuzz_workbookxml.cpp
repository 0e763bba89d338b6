// Fuzzes the XML of .xlsx and .ods workbooks, which in a whole file lies deflated out of
// the fuzzer's reach: the first byte of the input chooses the part (0: an .xlsx sheet,
// 1: its shared strings, 2: its styles, 3: the content of an .ods), the rest is that
// part, stored uncompressed in a package whose other parts are fixed (seeds:
// workbook_fuzz_seeds).
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzWorkbook.h"
#include "WorkbookXmlSeeds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string part(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string package = fuzzseeds::packageWith(data[0] % 4, part);
    if (data[0] % 4 == 3)
        importPackage<records::zipxml::OdsServer>(package);
    else
        importPackage<records::zipxml::XlsxServer>(package);
    return 0;
}
