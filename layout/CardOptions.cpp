/*
 * Turns Card.ini's options into code settings and artwork, prefixing each rejected value with the
 * file's shown path. Loading treats a missing file as the defaults, and a failed read as the
 * defaults with one warning.
 */
#include "CardOptions.h"

#include "Errors.h"
#include "Files.h"

namespace layout {

CardOptions cardOptions(Options options, const std::filesystem::path& file)
{
    CardOptions card;
    std::vector<std::string> bad;
    card.code = codeSettings(options, &bad);
    card.artwork = cardArtwork(options, &bad);
    // Moved only after both readers have used the options.
    card.options = std::move(options);
    for (const std::string& line : bad)
        card.warnings.push_back(base::shownPath(file) + ": " + line);
    return card;
}

CardOptions loadCardOptions(const std::filesystem::path& dir)
{
    const std::filesystem::path file = dir / CardOptionsFileName;
    std::error_code ec;
    // symlink_status does not follow links, so a link that points nowhere still counts as present,
    // and its failed read becomes a warning.
    if (!std::filesystem::exists(std::filesystem::symlink_status(file, ec)))
        return {};
    try {
        return cardOptions(parseOptions(base::readFileBytes(file, base::SettingsFileLimit)), file);
    } catch (const std::exception& e) {
        CardOptions card;
        card.warnings.push_back(std::string(e.what()) + ": the cards are printed without its code and artwork");
        return card;
    }
}

} // namespace layout
