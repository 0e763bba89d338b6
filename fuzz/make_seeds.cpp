// xls_fuzz_seeds OUTDIR FILE.xls...: writes the workbook stream of each file to
// OUTDIR/<name>.stream, the seeds of fuzz_xlsstream.
#include <filesystem>
#include <fstream>
#include <iostream>

#include "Biff8Reader.h"
#include "Files.h"
#include "OleWorkbook.h"

int main(int argc, char** argv)
{
    // Needs an output folder and at least one workbook; otherwise it prints its usage and exits
    // with 2.
    if (argc < 3) {
        std::cerr << "usage: xls_fuzz_seeds OUTDIR FILE.xls...\n";
        return 2;
    }
    const std::filesystem::path out = argv[1];
    // Makes the folder and any missing parents, and keeps one that already exists.
    std::filesystem::create_directories(out);
    for (int i = 2; i < argc; ++i) {
        const std::filesystem::path file = argv[i];
        try {
            const std::string stream = records::xls::workbookStreamOf(base::readFileBytes(file));
            // Each seed is named after the file's stem, so a.xls becomes a.stream.
            std::ofstream(out / (file.stem().string() + ".stream"), std::ios::binary) << stream;
        } catch (const std::exception& e) {
            // A file that cannot be read or holds no workbook stream is reported and skipped; the
            // others still run, and the exit code stays 0.
            std::cerr << file.string() << ": " << e.what() << "\n";
        }
    }
    return 0;
}
