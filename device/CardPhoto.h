#pragma once
// A record's photo for its card: found in the photo folder (records::PhotoFolder), read
// with Qt's image reader within limits, and turned upright by its EXIF orientation.
//
// Only JPEG and PNG images are read, whatever the file's extension says. An image over
// 50 megapixels, or one that would take more than 256 MB decoded, is refused before it
// is decoded; a damaged one is reported, never drawn half.
#include "PhotoFolder.h"
#include "PrintCheck.h"
#include "QtSurface.h"

#include <QByteArray>
#include <QSize>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

inline constexpr qint64 MaxPhotoPixels = 50'000'000;
inline constexpr int MaxPhotoMegabytes = 256; // decoded
inline constexpr std::uint64_t MaxPhotoFileBytes = std::uint64_t {MaxPhotoMegabytes} << 20;

struct PhotoLoad {
    enum class Status {
        Loaded,
        Missing,    // no file in the folder for the service number
        Unreadable, // the file cannot be read, or is refused, or is no image
        NotAFile,   // the name is a folder, a FIFO, a device or a symbolic link (the reason)
        NoFolder,   // the photo folder cannot be listed
    };
    Status status = Status::Missing;
    std::shared_ptr<const QtImage> photo; // when loaded: upright, of the size asked for
    std::filesystem::path file;           // the photo's file, when there is one
    std::string reason;                   // why it cannot be read, or the folder listed (UTF-8)

    bool loaded() const { return status == Status::Loaded; }
};

// Decodes the bytes of an image file. Without `box`, the whole image; with one (device
// pixels), straight to the size it fills that box with (output::fitImage), so a page
// gets its photo decoded once and scaled once, but never to more than its own pixels.
// `maxPixels` is the limit of a photo unless told. Answers Loaded or Unreadable, with
// no file.
PhotoLoad decodePhoto(const QByteArray& bytes, std::optional<QSize> box = std::nullopt,
                      qint64 maxPixels = MaxPhotoPixels);

// The record's photo from a listed folder; `box` as for decodePhoto. Only the regular
// file listed is read: a symbolic link or another file put in its place since the
// listing is refused.
PhotoLoad loadPhoto(const records::PhotoFolder& folder, std::string_view serviceNumber,
                    std::optional<QSize> box = std::nullopt);

// The same from a folder listed for this one photo (the window's preview): NoFolder, with
// the reason, when it cannot be listed.
PhotoLoad loadPhoto(const std::filesystem::path& folder, std::string_view serviceNumber,
                    std::optional<QSize> box = std::nullopt);

// The preview's warning for an unreadable photo, Windows-1251 (empty for any other):
// Снимката не може да бъде прочетена: К-5000.jpg (reason)
std::string photoWarning(const PhotoLoad& load);

// What the check before printing says of a card whose photo is not loaded (its row and
// slot left to the caller): missing, unreadable or not a file; nothing when loaded.
std::optional<output::CheckProblem> photoProblem(const PhotoLoad& load, std::string_view serviceNumber);
