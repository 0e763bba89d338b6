#pragma once
// The photo folder: a record's photo is the file whose name, less its extension .jpg,
// .jpeg or .png (in any case), matches the record's service number (field 1) as service
// numbers match (ServiceNumber.h): spaces around either and letter case aside.
//
// The folder is listed once and records are looked up in the listing, so that nothing
// but a file of that listing is ever opened: a service number is never made into a path.
// Only regular files are photos; a symbolic link, a folder, a FIFO or a device named
// like a photo is found as what it is, and is never opened.
#include "Files.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace records {

// The longest service number a file name can hold with its extension.
inline constexpr std::size_t MaxPhotoKeyBytes = 250;

// The service number that names a record's photo (Windows-1251): field 1 trimmed of
// spaces. Nothing when it can name no file: empty, "." or "..", longer than
// MaxPhotoKeyBytes, or holding '/', '\\' or a NUL byte.
std::optional<std::string> photoKey(std::string_view serviceNumber);

// Whether a file name (bytes, as the file system holds them) ends in one of the photo
// extensions, in any letter case.
bool hasPhotoExtension(std::string_view fileName);

// A name of the folder that fits a service number.
struct PhotoFile {
    std::filesystem::path path;
    // What the name stands for when it is not a regular file ("a folder", "a FIFO", "a
    // symbolic link", "a device", "a socket"); empty for a photo file.
    std::string notAFile;
    // The regular file as it was listed, so that the file opened is the one listed.
    base::FileIdentity identity;
    bool operator==(const PhotoFile&) const = default;
};

class PhotoFolder {
public:
    // No folder: every record is without a photo.
    PhotoFolder() = default;
    // Lists `dir`. Throws base::AppError when it cannot be read.
    explicit PhotoFolder(std::filesystem::path dir);

    // The record's photo, inside the folder; nothing when no name fits. When several
    // names fit (K-1.jpg and k-1.PNG), the first in byte order wins.
    std::optional<PhotoFile> find(std::string_view serviceNumber) const;

    const std::filesystem::path& dir() const { return dir_; }
    std::size_t size() const { return files_.size(); }

private:
    std::filesystem::path dir_;
    struct Listed {
        std::string name;
        std::string notAFile;
        base::FileIdentity identity;
    };
    // The service number key (ServiceNumber.h) of each photo's Windows-1251 name, less
    // its extension, and what the listing found. A name that Windows-1251 cannot spell
    // names no record and is left out.
    std::map<std::string, Listed> files_;
};

} // namespace records
