#pragma once
// Where the settings files live. The program's folder when they can be written there;
// otherwise the user's own settings folder, so that a program installed read-only (say
// under /usr) keeps its layout per user. Start-up reads the user's folder when it holds
// settings files, else the program's folder; closing writes into the folder read from,
// and into the user's folder when that fails.
#include <filesystem>
#include <functional>

namespace layout {

struct SettingsFolders {
    std::filesystem::path program; // beside the executable
    std::filesystem::path user;    // the user's settings folder; empty: none
};

// The folder the settings are read from.
std::filesystem::path settingsReadFolder(const SettingsFolders& folders);

// Runs `write` (which writes every settings file into the folder it is given, and
// throws base::AppError on failure) on the read folder, then, if that fails and the
// program's folder was tried, on the user's folder, which is made when missing. Returns
// the folder written; throws an AppError naming every failure when none worked.
std::filesystem::path writeSettingsFolder(const SettingsFolders& folders,
                                          const std::function<void(const std::filesystem::path&)>& write);

} // namespace layout
