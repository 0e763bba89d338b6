// workbook_fuzz_seeds OUTDIR FILE.xlsx|FILE.ods...: writes the XML parts of each
// workbook to OUTDIR as inputs of fuzz_workbookxml (its kind byte, then the part).
#include <filesystem>
#include <fstream>
#include <iostream>

#include "WorkbookXmlSeeds.h"
#include "ZipPackage.h"

int main(int argc, char** argv)
{
    // Needs an output folder and at least one workbook; otherwise it prints its usage and exits
    // with 2.
    if (argc < 3) {
        std::cerr << "usage: workbook_fuzz_seeds OUTDIR FILE.xlsx|FILE.ods...\n";
        return 2;
    }
    const std::filesystem::path out = argv[1];
    std::filesystem::create_directories(out);
    for (int i = 2; i < argc; ++i) {
        const std::filesystem::path file = argv[i];
        try {
            const records::zipxml::ZipPackage package(file);
            // Only the parts the package holds are written, giving one seed for each part name
            // present.
            for (unsigned kind = 0; kind < 4; ++kind) {
                if (!package.has(fuzzseeds::PartNames[kind]))
                    continue;
                // Each part is read with a limit of 1 << 20 = 1048576 bytes.
                const std::string part = package.readSmallPart(fuzzseeds::PartNames[kind], 1 << 20);
                // The kind byte goes first because fuzz_workbookxml takes data[0] % 4 as the part;
                // the sheet of book.xlsx becomes book-0.xml, beginning with byte 0.
                std::ofstream(out / (file.stem().string() + "-" + std::to_string(kind) + ".xml"), std::ios::binary)
                    << static_cast<char>(kind) << part;
            }
        } catch (const std::exception& e) {
            // A package that cannot be opened or read is reported, and the remaining files are
            // still processed.
            std::cerr << file.string() << ": " << e.what() << "\n";
        }
    }
    return 0;
}
