#pragma once
// The packages fuzz_workbookxml reads: one part from the fuzzer, the others fixed, all
// stored uncompressed so that every byte the fuzzer changes reaches the XML parser.
#include <string>

#include "../tests/ZipPackages.h"

namespace fuzzseeds {

// The part each kind of input stands for.
inline const char* const PartNames[] = {"xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/styles.xml", "content.xml"};

inline std::string packageWith(unsigned kind, const std::string& part)
{
    if (kind == 3)
        return testzip::package({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet", false},
                                 {"content.xml", part, false}});
    testzip::Xlsx book;
    book.sheetData = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"C1\" s=\"1\">"
                     "<v>45322.5</v></c><c r=\"D1\" s=\"2\"><v>0.25</v></c><c r=\"E1\" s=\"3\"><v>7</v></c></row>";
    book.sharedStrings = "<si><t>Иван</t></si><si><r><t>Пет</t></r><r><t>ров</t></r></si>";
    book.numberFormats = "<numFmt numFmtId=\"164\" formatCode=\"hh:mm\"/>";
    book.cellFormats = "<xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/><xf numFmtId=\"4\"/>";
    std::vector<testzip::Entry> entries = book.entries();
    for (testzip::Entry& entry : entries) {
        entry.deflate = false;
        if (entry.name == PartNames[kind])
            entry.data = part;
    }
    return testzip::package(entries);
}

} // namespace fuzzseeds
