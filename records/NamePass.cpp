#include "NamePass.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace records {
namespace {

constexpr std::string_view kTitle = "\xE8\xED\xE6."; // "инж."
constexpr std::size_t kTitlePosition = 5;             // the space right after a leading title

constexpr unsigned char kCapitalYo = 0xA8; // Ё
constexpr unsigned char kSmallYo = 0xB8;   // ё

// А to Я, and Ё.
bool isCapital(unsigned char c) { return (c >= 0xC0 && c <= 0xDF) || c == kCapitalYo; }
char lowered(unsigned char c) { return static_cast<char>(c == kCapitalYo ? kSmallYo : c + 32); }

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

// The re-cased field written from `to` on (room for the field and two more bytes);
// answers where it ends.
char* recase(std::string_view field, const WordStarts& starts, const NamePassOptions& options, char* to)
{
    // The current word, or the part of a hyphenated word, has passed its capital letter.
    bool capitalSeen = false;
    auto emit = [&](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        if (isCapital(c)) {
            *to++ = capitalSeen ? lowered(c) : ch;
            capitalSeen = true;
        } else {
            *to++ = ch;
            if (ch == '-') // "ИВАНОВА-ПЕТРОВА": each part keeps its first capital
                capitalSeen = false;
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
        return to;
    }

    bool skipping = false; // leaving out the rest of the middle name
    for (std::size_t j = 1; j <= n; ++j) {
        if (!skipping)
            emit(field[j - 1]);
        if (j == w1) {
            capitalSeen = false;
            if (options.middleInitial && j < n) {
                *to++ = field[j]; // the initial keeps its case
                *to++ = '.';
                *to++ = ' ';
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
    return to;
}

// The field re-cased and its title spaced, appended to `out`.
void appendField(std::string_view field, const WordStarts& starts, const NamePassOptions& options, std::string& out)
{
    const std::size_t at = out.size();
    // The initial adds three bytes where it leaves out two at least, and the title
    // space one more.
    out.resize(at + field.size() + 2);
    char* const end = recase(field, starts, options, out.data() + at);
    out.resize(static_cast<std::size_t>(end - out.data()));

    const std::string_view result = std::string_view(out).substr(at);
    if (options.titleSpace && result.starts_with(kTitle)
        && (result.size() == kTitle.size() || result[kTitle.size()] != ' '))
        out.insert(at + kTitle.size(), 1, ' ');
}

// Removes codes 0 to 32 from both ends of what `out` holds from `at` on.
void trimFrom(std::string& out, std::size_t at)
{
    std::size_t first = at;
    while (first < out.size() && isControlOrSpace(out[first]))
        ++first;
    out.erase(at, first - at);
    while (out.size() > at && isControlOrSpace(out.back()))
        out.pop_back();
}

} // namespace

std::string_view surname(std::string_view fullName)
{
    while (!fullName.empty() && isControlOrSpace(fullName.front()))
        fullName.remove_prefix(1);
    while (!fullName.empty() && isControlOrSpace(fullName.back()))
        fullName.remove_suffix(1);
    const bool hasTitle = fullName.starts_with(kTitle);
    const WordStarts starts = findWordStarts(fullName, true, hasTitle);
    // The spaces before the second and third words; the surname runs to the next one.
    const int word = std::min(starts.count, 2);
    std::size_t begin = word == 0 ? 0 : starts[word];
    std::size_t end = starts.count > word ? starts[word + 1] - 1 : fullName.size();
    std::string_view name = fullName.substr(begin, end - begin);
    while (!name.empty() && name.back() == ' ')
        name.remove_suffix(1);
    // "инж. Тодоров", one word to the pass: the title is no part of the surname.
    if (word == 0 && hasTitle) {
        name.remove_prefix(kTitle.size());
        while (!name.empty() && name.front() == ' ')
            name.remove_prefix(1);
    }
    return name;
}

std::string normaliseField(std::string_view field, const NamePassOptions& options)
{
    const bool hasTitle = field.find(kTitle) != std::string_view::npos;
    std::string result;
    appendField(field, findWordStarts(field, true, hasTitle), options, result);
    return result;
}

void appendNormalisedLine(std::string_view line, const NamePassOptions& options, std::string& out,
                          int semicolonsBefore)
{
    const std::size_t at = out.size();
    std::size_t headEnd = 0;
    for (int n = 0; n < semicolonsBefore; ++n) {
        const std::size_t semicolon = line.find(';', headEnd);
        if (semicolon == std::string_view::npos) {
            out += line; // no name field
            trimFrom(out, at);
            return;
        }
        headEnd = semicolon + 1;
    }
    std::size_t fieldEnd = line.find(';', headEnd);
    if (fieldEnd == std::string_view::npos)
        fieldEnd = line.size();

    const std::string_view field = line.substr(headEnd, fieldEnd - headEnd);
    std::string_view tail = line.substr(fieldEnd);

    const bool hasTitle = line.find(kTitle) != std::string_view::npos;
    out += line.substr(0, headEnd);
    appendField(field, findWordStarts(field, tail.empty(), hasTitle), options, out);
    trimFrom(out, at);

    while (!tail.empty() && tail.back() == ';')
        tail.remove_suffix(1);
    for (char c : tail)
        if (c != '"')
            out += c;
}

std::string normaliseLine(std::string_view line, const NamePassOptions& options, int semicolonsBefore)
{
    std::string out;
    out.reserve(line.size() + 2);
    appendNormalisedLine(line, options, out, semicolonsBefore);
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
    std::string bytes;
    bytes.reserve(file.bytes().size());
    for (std::size_t i = 0; i < file.count(); ++i) {
        const std::string_view line = file.line(i);
        if (line.size() < kShortestLine)
            continue;
        appendNormalisedLine(line, options, bytes);
        bytes += "\r\n";
    }
    // The lines hold no line breaks, so this is the text the lines appended one by one
    // would make.
    return RecordText::fromBytes(std::move(bytes));
}

void streamNamePass(const std::function<std::size_t(char*, std::size_t)>& read,
                    const std::function<void(std::string_view)>& write, const NamePassOptions& options)
{
    constexpr std::size_t kPiece = 1 << 20;
    std::string out;
    out.reserve(kPiece + kPiece / 8);
    forEachRecordLine(read, [&](std::string_view line) {
        if (line.size() < kShortestLine)
            return;
        appendNormalisedLine(line, options, out);
        out += "\r\n";
        if (out.size() >= kPiece) {
            write(out);
            out.clear();
        }
    });
    if (!out.empty())
        write(out);
}

} // namespace records
