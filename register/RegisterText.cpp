/*
 * Turns register rows and cards into lists of UTF-8 field strings, and turns those lists into CSV
 * lines, JSON objects or plain text lines. rowFields and cardFields give their fields in the same
 * order as RowTable's and CardTable's keys. The header functions and jsonObject rely on that order
 * to pair each key with the field at the same index. writeCsv puts these together for the rows a
 * store lets through. Text held in cp1251 is converted on the way out, and times stay in UTC
 * unless local time is asked for.
 */
#include "RegisterText.h"

#include "CardLife.h"
#include "Cp1251.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace issuing {

// The seventeen keys match, one for one, the seventeen fields of rowFields, so a new column means
// changing both.
const TextTable RowTable {{"time", "number", "name", "title", "department", "sides", "printer", "job", "outcome",
                           "reason", "note", "operator", "desk", "list", "row", "card", "state"},
                          {"job", "row"}};

// Nine keys, in the order of cardFields' nine fields.
const TextTable CardTable {{"card", "number", "issue", "name", "department", "printed", "valid_until", "state",
                            "state_since"},
                           {"issue"}};

namespace {

std::string timeText(const std::string& utc, bool local) { return local ? localTimeText(utc) : utc; }

// The day after a date (YYYY-MM-DD).
std::string dayAfter(const std::string& day)
{
    int y = 0;
    unsigned m = 0, d = 0;
    // Text that does not parse as three numbers is returned unchanged.
    if (std::sscanf(day.c_str(), "%d-%u-%u", &y, &m, &d) != 3)
        return day;
    // Going through sys_days rolls the month and year over: 2023-12-31 gives 2024-01-01, and
    // 2024-02-28 gives 2024-02-29.
    const std::chrono::year_month_day next {std::chrono::sys_days(std::chrono::year_month_day(
                                                std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)))
                                            + std::chrono::days(1)};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", int(next.year()), unsigned(next.month()), unsigned(next.day()));
    return text;
}

std::string csvField(const std::string& text)
{
    std::string field = text;
    // The apostrophe comes before any quoting, so "-5" becomes '-5, and =A;B becomes "'=A;B" once
    // quoted.
    if (!field.empty() && (field[0] == '=' || field[0] == '+' || field[0] == '-' || field[0] == '@'
                           || field[0] == '\t' || field[0] == '\r'))
        field.insert(0, 1, '\'');
    // Inside the quotes each '"' is doubled: say "hi" becomes "say ""hi""".
    if (field.find_first_of(";\"\r\n") == std::string::npos)
        return field;
    std::string quoted = "\"";
    for (const char c : field) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

} // namespace

std::vector<std::string> rowFields(const IssueRow& row, bool localTimes)
{
    // A print job of 0 and an issue of 0 give empty fields. Cp1251 texts are converted, while
    // printer, operator, desk and list file go out as they are held.
    return {timeText(row.time, localTimes),
            cp1251::toUtf8(row.number),
            cp1251::toUtf8(row.name),
            cp1251::toUtf8(row.title),
            cp1251::toUtf8(row.department),
            sidesName(row.sides),
            row.printer,
            row.printJob ? std::to_string(row.printJob) : std::string(),
            outcomeName(row.outcome),
            reasonName(row.reason),
            cp1251::toUtf8(row.note),
            row.operatorName,
            row.desk,
            row.listFile,
            std::to_string(row.listRow),
            row.issue ? cp1251::toUtf8(cardIdentity(row.number, row.issue)) : std::string(),
            stateName(row.state)};
}

std::string stateSince(const CardRow& card, CardState state)
{
    // Only Valid after a reinstatement, the change-bound states and Expired take a time other than
    // the printing. Expired takes a date, not a timestamp.
    switch (state) {
    case CardState::Lost:
    case CardState::Stolen:
    case CardState::Damaged:
    case CardState::Returned:
    case CardState::Revoked:
    case CardState::Suspended: return card.facts.changedAt;
    case CardState::Replaced: return card.replacedAt;
    case CardState::Expired: return dayAfter(card.facts.validUntil);
    case CardState::Valid:
        if (card.facts.change == Change::Reinstated)
            return card.facts.changedAt;
        break;
    case CardState::Void: break;
    }
    return card.facts.time;
}

std::vector<std::string> cardFields(const CardRow& card, CardState state, bool localTimes)
{
    const std::string since = stateSince(card, state);
    return {cp1251::toUtf8(cardIdentity(card.number, card.facts.issue)),
            cp1251::toUtf8(card.number),
            std::to_string(card.facts.issue),
            cp1251::toUtf8(card.name),
            cp1251::toUtf8(card.department),
            timeText(card.facts.time, localTimes),
            card.facts.validUntil,
            stateName(state),
            since.size() > 10 ? timeText(since, localTimes) : since};
}

std::string csvHeader(const TextTable& table)
{
    std::string line;
    for (const char* key : table.keys)
        line += std::string(line.empty() ? "" : ";") + key;
    return line + "\r\n";
}

std::string csvLine(const std::vector<std::string>& fields)
{
    std::string line;
    for (const std::string& field : fields)
        line += csvField(field) + ';';
    // Every field was followed by ';', so {"a","b"} gives "a;b;", and then "a;b\r\n".
    line.back() = '\r'; // the last ';'
    return line + '\n';
}

std::string jsonString(std::string_view utf8)
{
    std::string json = "\"";
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (c == '\n') {
            json += "\\n";
        } else if (c == '\r') {
            json += "\\r";
        } else if (c == '\t') {
            json += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            json += escaped;
        } else {
            json += c;
        }
    }
    return json + '"';
}

std::string jsonObject(const TextTable& table, const std::vector<std::string>& fields)
{
    std::string json = "{";
    // Keys and fields are paired only up to the shorter of the two lists.
    for (std::size_t i = 0; i < table.keys.size() && i < fields.size(); ++i) {
        if (i > 0)
            json += ',';
        json += jsonString(table.keys[i]);
        json += ':';
        const std::string_view key = table.keys[i];
        const bool number = std::any_of(table.numbers.begin(), table.numbers.end(),
                                        [&](const char* name) { return key == name; });
        // A number column's text is written unquoted, just as it is.
        if (number)
            json += fields[i].empty() ? "null" : fields[i];
        else
            json += jsonString(fields[i]);
    }
    return json + '}';
}

std::string textHeader(const TextTable& table)
{
    std::string line;
    for (const char* key : table.keys)
        line += std::string(line.empty() ? "" : "  ") + key;
    return line + '\n';
}

std::string textLine(const std::vector<std::string>& fields)
{
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += "  ";
        std::string value = fields[i].empty() ? "-" : fields[i];
        // Only bytes below 0x20 are replaced, so UTF-8 bytes, all 0x80 or above, survive.
        for (char& c : value)
            if (static_cast<unsigned char>(c) < 0x20)
                c = ' ';
        line += value;
    }
    return line + '\n';
}

void writeCsv(Store& store, const ListFilter& filter, const base::ByteSink& sink)
{
    sink(Utf8Bom);
    sink(csvHeader(RowTable));
    // rowFields runs with its default here, so the file's times are UTC.
    store.forEachRow(filter, [&](const IssueRow& row) { sink(csvLine(rowFields(row))); });
}

} // namespace issuing
