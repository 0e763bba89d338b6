#pragma once
// The photo folder: a record's photo is the file whose name, less its extension .jpg,
// .jpeg or .png (in any case), matches the record's service number (field 1) as service
// numbers match (ServiceNumber.h): spaces around either and letter case aside.
//
// The folder is listed once and records are looked up in the listing, so that nothing
// but a file of that listing is ever opened: a service number is never made into a path.
// Only regular files are listed; symbolic links are not followed out of the folder.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace records {

// The service number that names a record's photo (Windows-1251): field 1 trimmed of
// spaces. Nothing when it can name no file: empty, "." or "..", or holding '/', '\\' or
// a NUL byte.
std::optional<std::string> photoKey(std::string_view serviceNumber);

// Whether a file name (bytes, as the file system holds them) ends in one of the photo
// extensions, in any letter case.
bool hasPhotoExtension(std::string_view fileName);

class PhotoFolder {
public:
    // No folder: every record is without a photo.
    PhotoFolder() = default;
    // Lists `dir`. Throws base::AppError when it cannot be read.
    explicit PhotoFolder(std::filesystem::path dir);

    // The path of the record's photo, inside the folder; nothing when there is none.
    // When several files fit (K-1.jpg and k-1.PNG), the first name in byte order wins.
    std::optional<std::filesystem::path> find(std::string_view serviceNumber) const;

    const std::filesystem::path& dir() const { return dir_; }
    std::size_t size() const { return files_.size(); }

private:
    std::filesystem::path dir_;
    // The service number key (ServiceNumber.h) of each photo's Windows-1251 name, less
    // its extension, and its file name. A name that Windows-1251 cannot spell names no
    // record and is left out.
    std::map<std::string, std::string> files_;
};

} // namespace records
