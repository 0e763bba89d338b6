#include "NamePass.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace records {
namespace {

constexpr std::string_view kTitle = "\xE8\xED\xE6."; // "инж."
constexpr std::size_t kTitlePosition = 5;             // the space right after a leading title

// А to Я; Ё (168) is not among them.
bool isCapital(unsigned char c) { return c >= 0xC0 && c <= 0xDF; }
char lowered(unsigned char c) { return static_cast<char>(c + 32); }

bool isControlOrSpace(char c) { return static_cast<unsigned char>(c) <= 32; }

// The word starts of one field: 1-based positions inside the field of the spaces that
// begin a word. Only the first three positions are ever read; the table keeps 32, and
// the count goes on past them.
struct WordStarts {
    std::array<std::uint16_t, 32> table {}; // 0 matches no position
    int count = 0;

    void record(std::size_t position)
    {
        ++count;
        if (static_cast<std::size_t>(count) <= table.size())
            table[count - 1] = static_cast<std::uint16_t>(position);
    }
    std::size_t operator[](int n) const { return table[n - 1]; }
};

constexpr std::size_t kLastStorablePosition = UINT16_MAX;

// fieldEndsLine: nothing follows the field (no ';'), so a space at its end still
// begins a word. lineHasTitle: "инж." stands somewhere in the whole line, and then a
// space at position 5 of the field is never a word start.
WordStarts findWordStarts(std::string_view field, bool fieldEndsLine, bool lineHasTitle)
{
    WordStarts starts;
    // Beyond this a position does not fit the table; such a space is an ordinary
    // character rather than a word start that would match a wrong position.
    const std::size_t end = std::min(field.size(), kLastStorablePosition);
    for (std::size_t i = 0; i < end; ++i) {
        if (field[i] != ' ')
            continue;
        const bool last = i + 1 == field.size();
        const bool wordFollows = last ? fieldEndsLine : field[i + 1] != ' ';
        const std::size_t position = i + 1;
        if (wordFollows && !(position == kTitlePosition && lineHasTitle))
            starts.record(position);
    }
    return starts;
}

std::string recase(std::string_view field, const WordStarts& starts,
                   const NamePassOptions& options)
{
    std::string result;
    result.reserve(field.size() + 2);
    bool capitalSeen = false; // the current word has passed its capital letter
    auto emit = [&](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        if (isCapital(c)) {
            result += capitalSeen ? lowered(c) : ch;
            capitalSeen = true;
        } else {
            result += ch;
        }
    };

    const std::size_t w1 = starts[1], w2 = starts[2], w3 = starts[3];
    const std::size_t n = field.size();

    if (starts.count == 1) {
        for (std::size_t j = 1; j <= n; ++j) {
            emit(field[j - 1]);
            if (j == w1)
                capitalSeen = false;
        }
        return result;
    }

    bool skipping = false; // leaving out the rest of the middle name
    for (std::size_t j = 1; j <= n; ++j) {
        if (!skipping)
            emit(field[j - 1]);
        if (j == w1) {
            capitalSeen = false;
            if (options.middleInitial && j < n) {
                result += field[j]; // the initial keeps its case
                result += ". ";
                skipping = true;
            }
        }
        if (j == w2) {
            skipping = false;
            capitalSeen = false;
        }
        if (starts.count != 2 && options.clearExtraWords && j == w3)
            break;
    }
    return result;
}

void spaceTitle(std::string& result, const NamePassOptions& options)
{
    if (options.titleSpace && result.starts_with(kTitle)
        && (result.size() == kTitle.size() || result[kTitle.size()] != ' '))
        result.insert(kTitle.size(), 1, ' ');
}

std::string trimmed(std::string_view text)
{
    std::size_t first = 0, last = text.size();
    while (first < last && isControlOrSpace(text[first]))
        ++first;
    while (last > first && isControlOrSpace(text[last - 1]))
        --last;
    return std::string(text.substr(first, last - first));
}

} // namespace

std::string normaliseField(std::string_view field, const NamePassOptions& options)
{
    const bool hasTitle = field.find(kTitle) != std::string_view::npos;
    std::string result = recase(field, findWordStarts(field, true, hasTitle), options);
    spaceTitle(result, options);
    return result;
}

std::string normaliseLine(std::string_view line, const NamePassOptions& options,
                          int semicolonsBefore)
{
    std::size_t headEnd = 0;
    for (int n = 0; n < semicolonsBefore; ++n) {
        const std::size_t semicolon = line.find(';', headEnd);
        if (semicolon == std::string_view::npos)
            return trimmed(line); // no name field
        headEnd = semicolon + 1;
    }
    std::size_t fieldEnd = line.find(';', headEnd);
    if (fieldEnd == std::string_view::npos)
        fieldEnd = line.size();

    const std::string_view head = line.substr(0, headEnd);
    const std::string_view field = line.substr(headEnd, fieldEnd - headEnd);
    std::string_view tail = line.substr(fieldEnd);

    const bool hasTitle = line.find(kTitle) != std::string_view::npos;
    std::string result = recase(field, findWordStarts(field, tail.empty(), hasTitle), options);
    spaceTitle(result, options);

    std::string joined(head);
    joined += result;
    std::string out = trimmed(joined);

    while (!tail.empty() && tail.back() == ';')
        tail.remove_suffix(1);
    for (char c : tail)
        if (c != '"')
            out += c;
    return out;
}

std::vector<std::string> normaliseLines(std::vector<std::string> lines,
                                        const NamePassOptions& options, int semicolonsBefore)
{
    std::erase_if(lines, [](const std::string& line) { return line.size() < kShortestLine; });
    for (std::string& line : lines)
        line = normaliseLine(line, options, semicolonsBefore);
    return lines;
}

RecordText namePass(const RecordText& file, const NamePassOptions& options)
{
    std::vector<std::string> lines;
    lines.reserve(file.count());
    for (std::size_t i = 0; i < file.count(); ++i)
        lines.emplace_back(file.line(i));
    RecordText text;
    for (const std::string& line : normaliseLines(std::move(lines), options))
        text.appendLine(line);
    return text;
}

} // namespace records
