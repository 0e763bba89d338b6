#pragma once
// "Options.ini": the options that Morvel.ini and Dim.ini have no place for (the last
// folder of the file dialogs, the photo folder, whether photos print, the back text, the
// issuing register), kept beside them.
// Plain UTF-8 text, one "key=value" per line; a line without '=' is ignored, a later
// line wins over an earlier one with the same key, and keys this program does not know
// are written back as they were read.
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace layout {

inline constexpr const char* OptionsFileName = "Options.ini";
// What the card carries beyond the eight texts and the photo (its code, the artwork behind
// it, texts that shrink to fit), in the same form as Options.ini, in a file of its own so
// that Morvel.ini and Dim.ini keep their formats.
inline constexpr const char* CardOptionsFileName = "Card.ini";

// The keys the program uses.
inline constexpr const char* LastFolderOption = "last-folder";
inline constexpr const char* PhotoFolderOption = "photo-folder";
inline constexpr const char* PrintPhotosOption = "print-photos"; // "1" or "0"
inline constexpr const char* BackTextOption = "back-text";       // the layout panel's, in UTF-8
inline constexpr const char* RegisterOption = "register";         // "off": print without the register
inline constexpr const char* RegisterDatabaseOption = "register-database"; // a PostgreSQL URI or an SQLite file
inline constexpr const char* RegisterTimeoutOption = "register-timeout"; // seconds the register is waited for
inline constexpr const char* DeskOption = "desk";                     // the desk's name in the register
inline constexpr const char* ValidityOption = "validity";             // "3y", "18m", "0": how long a card is valid
inline constexpr const char* ValidityFieldOption = "validity-field";  // the record's field with the last valid day

struct Options {
    std::map<std::string, std::string> values;

    std::string get(const std::string& key, const std::string& otherwise = {}) const;
    void set(const std::string& key, std::string value);
    bool operator==(const Options&) const = default;
};

Options parseOptions(std::string_view bytes);
// One line per key in key order, each ended by LF. Line breaks inside a value become
// spaces, so every value reads back as one line.
std::string optionsBytes(const Options& options);

// The options of the file `name` in `dir`; a missing, unreadable or damaged file gives
// what could be read, never an error.
Options loadOptions(const std::filesystem::path& dir, const char* name = OptionsFileName);
// Writes the file whole or not at all; throws base::AppError.
void saveOptions(const std::filesystem::path& dir, const Options& options, const char* name = OptionsFileName);

} // namespace layout
