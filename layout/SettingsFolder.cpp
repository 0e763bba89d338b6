/*
 * Picks the folder settings are read from and writes them with one fallback. The user's folder is
 * read only when it is set, differs from the program's folder and already holds a preferences or
 * dimensions file; otherwise the program's folder is used. If a write fails there, it is tried
 * once in the user's folder, and when both fail the two messages are thrown together.
 */
#include "SettingsFolder.h"

#include "Errors.h"
#include "SettingsFiles.h"

#include <string>
#include <system_error>

namespace layout {

namespace {

bool holdsSettings(const std::filesystem::path& dir)
{
    // The error_code overloads make a folder that cannot be checked count as holding nothing, so
    // the program's folder is read instead of an exception escaping.
    std::error_code ec;
    return std::filesystem::exists(dir / PreferencesFileName, ec)
        || std::filesystem::exists(dir / DimensionsFileName, ec);
}

} // namespace

std::filesystem::path settingsReadFolder(const SettingsFolders& folders)
{
    if (!folders.user.empty() && folders.user != folders.program && holdsSettings(folders.user))
        return folders.user;
    return folders.program;
}

std::filesystem::path writeSettingsFolder(const SettingsFolders& folders,
                                          const std::function<void(const std::filesystem::path&)>& write)
{
    const std::filesystem::path first = settingsReadFolder(folders);
    try {
        write(first);
        return first;
    } catch (const base::AppError& e) {
        // A failure in the user's folder, or with no user folder set, has nowhere else to go and
        // is rethrown unchanged.
        if (first == folders.user || folders.user.empty())
            throw;
        std::string failures = e.what();
        try {
            std::error_code ec;
            // Any error in making the folder is ignored here; the write that follows reports it.
            std::filesystem::create_directories(folders.user, ec);
            write(folders.user);
            return folders.user;
        } catch (const base::AppError& again) {
            failures += "\n";
            failures += again.what();
        }
        throw base::AppError(failures);
    }
}

} // namespace layout
