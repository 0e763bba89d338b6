#pragma once
// The drawing surface the card preview and the printout draw on: the screen image or
// a printer page. Positions are device pixels from the surface's origin.
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>

namespace output {

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    bool operator==(const Rgb&) const = default;
};

inline constexpr Rgb Black {0, 0, 0};
inline constexpr Rgb Blue {0, 0, 255};
inline constexpr Rgb White {255, 255, 255};

struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const Point&) const = default;
};

enum class PenStyle { Solid };

// A rectangle of whole pixels: `width` columns from `left`, `height` rows from `top`.
struct Rect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool operator==(const Rect&) const = default;
};

// An image to draw, such as a card's photo: made and held by the device side, which
// alone knows its pixels. Its size is in its own pixels, upright.
class Image {
public:
    virtual ~Image() = default;
    virtual std::int32_t width() const = 0;
    virtual std::int32_t height() const = 0;
};

class Surface {
public:
    virtual ~Surface() = default;

    // The text font. A surface starts with its device's default text colour; a
    // drawing that never sets one keeps that default.
    virtual void setFontFace(const std::string& face) = 0;
    virtual void setFontCharset(int code) = 0; // a font character set code, 0 to 255
    virtual void setFontSize(int points) = 0;
    virtual void setFontBold(bool bold) = 0;
    virtual void setTextColor(Rgb color) = 0;

    // Width in device pixels of a Windows-1251 text in the current font, summed in 64
    // bits. Measuring stops once the text is found wider than `enough`: the answer is
    // then a width above `enough`, not the whole text's. A text of millions of
    // characters in a box of a few centimetres is measured no further than its box.
    virtual std::int64_t measureText(std::string_view text, std::int64_t enough) = 0;
    // The whole text's width.
    std::int64_t textWidth(std::string_view text) { return measureText(text, std::numeric_limits<std::int64_t>::max()); }
    // Draws a Windows-1251 text with the top-left corner of its text cell at `topLeft`.
    virtual void drawText(Point topLeft, std::string_view text) = 0;

    virtual void setPenColor(Rgb color) = 0;
    virtual void setPenStyle(PenStyle style) = 0;
    virtual void setPenWidth(std::int32_t pixels) = 0;
    // Shapes drawn after this are not filled.
    virtual void setClearBrush() = 0;

    // The outline of the closed polygon through the points.
    virtual void drawPolygon(std::span<const Point> points) = 0;
    virtual void moveTo(Point to) = 0;
    // A line from the pen position to `to`, which becomes the pen position.
    virtual void lineTo(Point to) = 0;

    // Draws the image filling `target`, scaled to its size when it has another.
    virtual void drawImage(Rect target, const Image& image) = 0;

    // Fills the rectangles with the colour, edge to edge, without an outline: the
    // modules of a code on the card. One call for all of them, so a PDF page holds one
    // fill of many rectangles rather than a fill with its own colour for each.
    virtual void fillRects(std::span<const Rect> targets, Rgb color) = 0;

    // A text font size in half points (15: 7.5 pt), for texts shrunk to fit their box.
    // Until the next setFontSize, it takes that one's place.
    virtual void setFontHalfPoints(int halfPoints) = 0;
};

} // namespace output
