#pragma once
// Card.ini read once: what the card carries beyond its texts and photo (the code, the
// artwork), with a line for every value it holds that is not taken.
#include "CardArtwork.h"
#include "CodeSettings.h"
#include "OptionsFile.h"

#include <filesystem>
#include <string>
#include <vector>

namespace layout {

struct CardOptions {
    Options options; // as read: written back with the keys this program does not know
    CodeSettings code;
    CardArtwork artwork;
    // UTF-8, each naming the file and the key, to be said once as Morvel.ini's values
    // out of bounds are: "<dir>/Card.ini: code-field is '{7}', not ...; field 1 is used".
    std::vector<std::string> warnings;
};

// The code and artwork of the options of `file`, and their bad values as warnings.
CardOptions cardOptions(Options options, const std::filesystem::path& file);

// Card.ini in `dir`. No file: the defaults and no warning. A file that cannot be read
// (not a regular file, larger than 1 MB): the defaults, and a warning with the reason.
CardOptions loadCardOptions(const std::filesystem::path& dir);

} // namespace layout
