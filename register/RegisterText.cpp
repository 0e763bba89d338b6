#include "RegisterText.h"

#include "Cp1251.h"

#include <array>
#include <cstdio>

namespace issuing {

namespace {

// The fields of a row in the CSV's order, as UTF-8.
std::array<std::string, 15> fields(const IssueRow& row)
{
    return {row.time,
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
            std::to_string(row.listRow)};
}

constexpr std::array<const char*, 15> Keys {"time", "number",  "name", "title", "department",
                                            "sides", "printer", "job", "outcome", "reason",
                                            "note", "operator", "desk", "list", "row"};

std::string csvField(const std::string& text)
{
    if (text.find_first_of(";\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

} // namespace

std::string csvLine(const IssueRow& row)
{
    std::string line;
    for (const std::string& field : fields(row))
        line += csvField(field) + ';';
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

std::string jsonObject(const IssueRow& row)
{
    const auto values = fields(row);
    std::string json = "{";
    for (std::size_t i = 0; i < Keys.size(); ++i) {
        if (i > 0)
            json += ',';
        json += jsonString(Keys[i]);
        json += ':';
        const std::string key = Keys[i];
        if (key == "row")
            json += values[i];
        else if (key == "job")
            json += values[i].empty() ? "null" : values[i];
        else
            json += jsonString(values[i]);
    }
    return json + '}';
}

std::string textLine(const IssueRow& row)
{
    const auto values = fields(row);
    std::string line;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            line += "  ";
        std::string value = values[i].empty() ? "-" : values[i];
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
    sink(CsvHeader);
    store.forEachRow(filter, [&](const IssueRow& row) { sink(csvLine(row)); });
}

} // namespace issuing
