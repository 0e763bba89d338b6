#pragma once
// The register's rows as text: CSV (as spreadsheet programs open it), JSON and lines
// for reading. All UTF-8, every field verbatim.
#include "Files.h"
#include "IssueRow.h"
#include "Store.h"

#include <string>
#include <string_view>

namespace issuing {

// The byte-order mark that starts a CSV file, so spreadsheet programs read it as UTF-8.
inline constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";
// The CSV header line, ended by CR LF.
inline constexpr std::string_view CsvHeader =
    "time;number;name;title;department;sides;printer;job;outcome;reason;note;operator;desk;list;row\r\n";

// One row as a CSV line, ended by CR LF: fields separated by ';', a field that holds
// ';', '"' or a line break in double quotes (its quotes doubled). The job is empty while
// none is known.
std::string csvLine(const IssueRow& row);

// One row as a JSON object with the CSV's column names as its keys; "job" is null
// while none is known, "job" and "row" are numbers.
std::string jsonObject(const IssueRow& row);

// Text as a JSON string, quotes included.
std::string jsonString(std::string_view utf8);

// One row as a line for reading, ended by LF: its fields apart by two spaces, and a
// control character (a line break in a name) shown as a space, so one row stays one line.
std::string textLine(const IssueRow& row);

// The rows the filter lets through as a CSV file: the byte-order mark, the header and
// one line per row, newest first.
void writeCsv(Store& store, const ListFilter& filter, const base::ByteSink& sink);

} // namespace issuing
