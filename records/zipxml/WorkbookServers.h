#pragma once
// Which workbooks the import reads, and the server that reads each: .xls (records/xls),
// .xlsx and .ods (this folder). The window's Open and morvel-batch decide alike with
// these.
#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "SpreadsheetServer.h"

namespace records {

// The extensions of workbooks, lower case: a file with one of them (in any letter case)
// is imported, any other is read as a record file. Macro-enabled workbooks and
// templates are workbooks like the others: the content decides how each is read.
inline constexpr std::array<std::string_view, 7> WorkbookExtensions {".xls",  ".xlsx", ".xlsm", ".xltx",
                                                                     ".xltm", ".ods",  ".ots"};
bool isWorkbookPath(const std::string& path);
// The others named in a message: "an .xlsx, .xlsm, ... workbook".
inline constexpr const char* OtherWorkbookExtensions = "an .xlsx, .xlsm, .xltx, .xltm, .ods or .ots workbook";

// The open dialog's one filter entry: record files and every kind of workbook.
inline constexpr std::string_view OpenDialogFilter
    = "CSV XLS XLSX ODS files (*.csv, *.xls, *.xlsx, *.xlsm, *.xltx, *.xltm, *.ods, *.ots)";

// A server for any workbook the import reads, as the import's ServerFactory takes it:
// records::importWorkbook(path, records::startWorkbookServer, ...). When it opens the
// workbook it picks the reader by the file's first bytes: a compound document is an .xls
// (or an encrypted package of Office 2007 and later, which fails as password-protected),
// a zip package an .ods when it holds content.xml or a mimetype and no
// [Content_Types].xml, an .xlsx
// otherwise; a file that is neither goes to the reader its extension names (.xlsx for
// the Office Open XML ones, .ods for .ots, .xls for any other), which says what is wrong
// with it (an Excel 2.x to 4.0 file: too old).
std::unique_ptr<SpreadsheetServer> startWorkbookServer();

} // namespace records
