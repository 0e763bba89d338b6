#pragma once
// The register's rows and cards as text: CSV (as spreadsheet programs open it), JSON and
// lines for reading. All UTF-8, every field verbatim but for one guard: a CSV cell that a
// spreadsheet would take for a formula starts with '.
#include "Files.h"
#include "IssueRow.h"
#include "Store.h"

#include <string>
#include <string_view>
#include <vector>

namespace issuing {

// The byte-order mark that starts a CSV file, so spreadsheet programs read it as UTF-8.
inline constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";

// The columns of a table: their names (CSV header, JSON keys), and which hold whole
// numbers in JSON (null when empty).
struct TextTable {
    std::vector<const char*> keys;
    std::vector<const char*> numbers;
};
// The printed rows (register list, export): the columns of the first version, then the
// card's identity and state appended.
extern const TextTable RowTable;
// The cards (register cards).
extern const TextTable CardTable;

// A row's fields in RowTable's order: times in UTC (ISO 8601, "Z"), or local with the
// zone for reading (`localTimes`).
std::vector<std::string> rowFields(const IssueRow& row, bool localTimes = false);
// A card's fields in CardTable's order, with its state on the day asked.
std::vector<std::string> cardFields(const CardRow& card, CardState state, bool localTimes = false);
// When a card took its state: the change, the newer card, the day after its last
// valid day, or its printing.
std::string stateSince(const CardRow& card, CardState state);

// The CSV header line, ended by CR LF.
std::string csvHeader(const TextTable& table);
// One line of fields as CSV, ended by CR LF: separated by ';', a field that holds ';',
// '"' or a line break in double quotes (its quotes doubled), and a field beginning with
// '=', '+', '-', '@', TAB or CR after a "'", so that a spreadsheet shows it as text
// rather than running it as a formula.
std::string csvLine(const std::vector<std::string>& fields);
// One line as a JSON object with the table's column names as its keys: the numbers'
// columns as numbers (null when empty), the rest as strings, raw.
std::string jsonObject(const TextTable& table, const std::vector<std::string>& fields);
// Text as a JSON string, quotes included.
std::string jsonString(std::string_view utf8);
// The header and one line for reading, ended by LF: fields apart by two spaces, an empty
// one as '-', and a control character (a line break in a name) as a space, so one row
// stays one line.
std::string textHeader(const TextTable& table);
std::string textLine(const std::vector<std::string>& fields);

// The rows the filter lets through as a CSV file: the byte-order mark, the header and
// one line per row, newest first.
void writeCsv(Store& store, const ListFilter& filter, const base::ByteSink& sink);

} // namespace issuing
