#pragma once
// The artwork behind a side's texts: a PNG, JPEG or SVG file made, once for a job or
// a preview, into an image of exactly the size it is drawn at on the device. Drawn at
// its own size on every page, it is one image of the PDF however many cards there are.
#include "CardArtwork.h"
#include "PrintCheck.h"
#include "QtSurface.h"

#include <QSize>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

// A background image file is read up to this size.
inline constexpr std::uint64_t MaxBackgroundFileBytes = std::uint64_t {64} << 20;
// An SVG image is drawn by Qt SVG, whose memory and time grow with the file's elements
// (some hundreds of bytes and microseconds each): it is taken up to this size and this
// many elements, counted before Qt SVG reads it.
inline constexpr std::uint64_t MaxSvgBytes = std::uint64_t {16} << 20;
inline constexpr std::int64_t MaxSvgElements = 100'000;

struct BackgroundLoad {
    std::shared_ptr<const QtImage> image; // of the area's size; empty when it cannot be read
    std::string reason;                   // why not (UTF-8)
    bool loaded() const { return image != nullptr; }
};

// Reads `file` and makes it `area`'s size: scaled to cover the area with its aspect
// ratio kept, what passes the area cut evenly from both ends (output::coverCrop). An SVG
// is drawn at that size, not scaled from pixels; one beyond MaxSvgBytes or
// MaxSvgElements, or compressed (.svgz), is refused with the reason. JPEG and PNG are
// read as photos are, within their limits, and turned upright; an area larger than a
// photo may be is refused.
BackgroundLoad loadBackground(const std::filesystem::path& file, QSize area);

// The backgrounds of a side (0 front, 1 back) named by the artwork: the file's path.
std::filesystem::path backgroundFile(const layout::CardArtwork& artwork, bool back);

// What the check says of a background that cannot be read (its row 0: no card's own).
output::CheckProblem backgroundProblem(const layout::CardArtwork& artwork, bool back, const std::string& reason);
