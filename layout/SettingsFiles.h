#pragma once
// The two settings files kept beside the executable: the preferences file
// "Morvel.ini" (character set name, font specs, printer name) and the dimensions file
// "Dim.ini" (34 little-endian doubles: the field geometry and the card size).
#include "CardLayout.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace layout {

inline constexpr const char* PreferencesFileName = "Morvel.ini";
inline constexpr const char* DimensionsFileName = "Dim.ini";
inline constexpr int DimensionsRecordCount = 34;

// What the preferences file selects in the two lists.
struct PreferencesRead {
    bool found = false;    // false: there was no file (the font size box is emptied)
    int charsetItem = -1;  // index into the charset list, -1 for none
    int printerItem = -1;  // index into the printer list, -1 for none: the default printer
};

// The item of `items` equal to `text` regardless of letter case, -1 for none.
int findItemIgnoringCase(const std::vector<std::string>& items, std::string_view text);

// Applies the bytes of a preferences file: selects the charset and printer items and
// sets the font specs it holds. Lines may end with CR LF, CR or LF; a missing line
// reads as empty, lines after the third are ignored.
PreferencesRead applyPreferences(std::string_view bytes, const std::vector<std::string>& charsetItems,
                                 const std::vector<std::string>& printerItems, CardLayout& layout);

// The preferences file's bytes: three lines, each ended by CR LF.
std::string preferencesBytes(std::string_view charsetText, const CardLayout& layout,
                             std::string_view printerText);

// Applies the bytes of a dimensions file record by record. A value that is not finite
// leaves its layout value as it was. A file shorter than 34 records keeps every
// complete record and then throws AppError("Read beyond end of file").
void applyDimensions(std::string_view bytes, CardLayout& layout);

// The dimensions file's 272 bytes. A card size in tenths (CR80: 85.6 x 54) is kept as
// it is: the file holds doubles, which an older reader takes whole too; a whole size
// gives the bytes it always gave.
std::string dimensionsBytes(const CardLayout& layout);

// The bounds of the values a settings file may set. Beyond them a value is no layout
// anyone made (a negative font spec prints at 1019 pt; 1e308 mm wraps on the page).
inline constexpr int MaxFontPoints = 200;
inline constexpr double MaxMillimetres = 10000; // positions and sizes, either sign

// Start-up: reads the preferences file and then the dimensions file from `dir`, each
// file of at most base::SettingsFileLimit bytes. `applySelections` gets the list
// selections as soon as the preferences are read, so they stand even when the
// dimensions file fails afterwards. A missing file is no error (no preferences file
// selects the default charset item). An error in the preferences file skips the
// dimensions file. Errors are thrown as AppError.
// A font size above MaxFontPoints, or a position or size beyond MaxMillimetres, is taken
// as the default; the result holds one warning line (UTF-8) for each such value, naming
// the file and the value, to be shown once.
std::vector<std::string> loadSettings(const std::filesystem::path& dir, const std::vector<std::string>& charsetItems,
                                      const std::vector<std::string>& printerItems, CardLayout& layout,
                                      const std::function<void(const PreferencesRead&)>& applySelections);

// The error for preferences in `dir` that select no character set: the standard text
// "Invalid CharSet" naming the file it comes from.
std::string invalidCharsetMessage(const std::filesystem::path& dir);

// Closing: writes the preferences file and then the dimensions file into `dir`, each
// whole or not at all. An error in the first leaves the second unwritten.
void saveSettings(const std::filesystem::path& dir, std::string_view charsetText,
                  const CardLayout& layout, std::string_view printerText);

} // namespace layout
