#pragma once
// The name normalisation pass ("Старт"): re-cases the full name of every record line,
// can reduce the middle name to an initial, drop the words after the surname and put
// a space after a leading "инж.". Lines are Windows-1251 bytes. Each word, and each part
// of a hyphenated word, keeps only its first capital letter (А to Я, and Ё).
//
// A line is cut into three parts around the name field:
//   head  - up to and including the kSemicolonsBeforeName-th ';'
//   field - from there up to, not including, the next ';' (or the end of the line)
//   tail  - from that next ';' to the end of the line
// The head passes unchanged; the tail loses its trailing ';' and all its double quotes.
#include "RecordText.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace records {

// The three check boxes beside "Старт".
struct NamePassOptions {
    bool clearExtraWords = true; // CheckBox1: drop the fourth and later words
    bool titleSpace = true;      // CheckBox2: "инж.ИВАН" -> "инж. Иван"
    bool middleInitial = false;  // CheckBox3: "Иван Петров Георгиев" -> "Иван П. Георгиев"
};

// The name is field 4 of a record line: three ';' come before it.
inline constexpr int kSemicolonsBeforeName = 3;

// Lines shorter than this are dropped by the pass.
inline constexpr std::size_t kShortestLine = 10;

// The surname of a full name, its words parted as the pass parts them (a leading "инж."
// and the word after it are one): the last word of the name itself, which is the third
// word when more follow (they are the extra words the pass can drop), without a title
// written onto it. Spaces around the name are no word. Empty for an empty name.
std::string_view surname(std::string_view fullName);

// Re-cases a name field taken as a line of its own and spaces its title; no trimming.
std::string normaliseField(std::string_view field, const NamePassOptions& options);

// One record line, appended to `out`: the one line function of the window's pass and
// of morvel-batch. A line with fewer ';' than semicolonsBefore has no name field and
// is only trimmed of codes 0 to 32 at both ends.
void appendNormalisedLine(std::string_view line, const NamePassOptions& options, std::string& out,
                          int semicolonsBefore = kSemicolonsBeforeName);
std::string normaliseLine(std::string_view line, const NamePassOptions& options,
                          int semicolonsBefore = kSemicolonsBeforeName);

// The whole pass over the lines of a record file: lines under kShortestLine bytes are
// dropped, every other line is normalised; the order is kept.
std::vector<std::string> normaliseLines(std::vector<std::string> lines,
                                        const NamePassOptions& options,
                                        int semicolonsBefore = kSemicolonsBeforeName);

// "Старт": the record lines of a record file through the pass, appended one by one to
// a new record text (which therefore ends with a line break).
RecordText namePass(const RecordText& file, const NamePassOptions& options);

// The same pass over a record file read piece by piece, its result handed on in pieces:
// the bytes of the record file the window's pass would save, in constant memory.
// `read` fills the buffer it is given and answers how many bytes it put there, 0 at the
// end of the file; `write` takes the next piece of the result.
void streamNamePass(const std::function<std::size_t(char*, std::size_t)>& read,
                    const std::function<void(std::string_view)>& write, const NamePassOptions& options);

} // namespace records
