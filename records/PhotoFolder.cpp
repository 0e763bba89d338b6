#include "PhotoFolder.h"

#include "Cp1251.h"
#include "Errors.h"
#include "ServiceNumber.h"

#include <array>

#include <sys/stat.h>

namespace records {

namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 3> PhotoExtensions {".jpg", ".jpeg", ".png"};

// The name less its photo extension; nothing for a name without one.
std::optional<std::string_view> photoStem(std::string_view fileName)
{
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos)
        return std::nullopt;
    const std::string_view extension = fileName.substr(dot);
    for (const std::string_view photo : PhotoExtensions)
        if (cp1251::equalsIgnoringCase(extension, photo))
            return fileName.substr(0, dot);
    return std::nullopt;
}

// What a name of the folder stands for, when not a regular file.
std::string whatIsThere(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISLNK(mode))
        return "a symbolic link";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a file";
}

[[noreturn]] void cannotList(const fs::path& dir, const std::error_code& error)
{
    throw base::AppError("Cannot open folder " + base::shownPath(dir) + " (" + base::systemReason(error.value()) + ")");
}

} // namespace

std::optional<std::string> photoKey(std::string_view serviceNumber)
{
    const std::string_view trimmed = trimmedServiceNumber(serviceNumber);
    if (trimmed.empty() || trimmed == "." || trimmed == ".."
        || trimmed.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos
        || trimmed.size() > MaxPhotoKeyBytes)
        return std::nullopt;
    return std::string(trimmed);
}

bool hasPhotoExtension(std::string_view fileName) { return photoStem(fileName).has_value(); }

PhotoFolder::PhotoFolder(fs::path dir) : dir_(std::move(dir))
{
    std::error_code error;
    fs::directory_iterator entry(dir_, error);
    if (error)
        cannotList(dir_, error);
    // A failed step ends the listing with the error set.
    for (; entry != fs::directory_iterator(); entry.increment(error)) {
        const std::string name = entry->path().filename().native();
        const auto stem = photoStem(name);
        if (!stem || stem->empty())
            continue;
        // The file system's names are UTF-8; a record's service number is Windows-1251.
        // Only a name that converts both ways unchanged can equal one.
        const std::string stem1251 = cp1251::fromUtf8(*stem);
        if (cp1251::toUtf8(stem1251) != *stem)
            continue;
        // The entry itself, not what a link leads to; one gone since is left out.
        struct stat info {};
        if (::lstat(entry->path().c_str(), &info) != 0)
            continue;
        Listed listed {name, S_ISREG(info.st_mode) ? std::string() : whatIsThere(info.st_mode),
                       base::FileIdentity {info.st_dev, info.st_ino}};
        auto [place, added] = files_.try_emplace(serviceNumberKey(stem1251), listed);
        if (!added && name < place->second.name)
            place->second = std::move(listed);
    }
    if (error)
        cannotList(dir_, error);
}

std::optional<PhotoFile> PhotoFolder::find(std::string_view serviceNumber) const
{
    const auto key = photoKey(serviceNumber);
    if (!key)
        return std::nullopt;
    const auto found = files_.find(serviceNumberKey(*key));
    if (found == files_.end())
        return std::nullopt;
    const Listed& listed = found->second;
    return PhotoFile {dir_ / listed.name, listed.notAFile, listed.identity};
}

} // namespace records
