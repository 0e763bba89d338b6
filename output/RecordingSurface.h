#pragma once
// A surface that draws nothing and keeps every call, for tests that check exact pixel
// positions and the order of drawing. It measures a text as a fixed number of pixels
// per byte.
#include "Surface.h"

#include <optional>
#include <string>
#include <vector>

namespace output {

struct SurfaceCall {
    enum class Op {
        FontFace, FontCharset, FontSize, FontBold, TextColor, TextWidth, DrawText,
        PenColor, PenStyle, PenWidth, ClearBrush, Polygon, MoveTo, LineTo, DrawImage,
        FillRect, FontHalfPoints,
    };
    Op op {};
    std::string text;          // FontFace, TextWidth, DrawText
    std::int32_t value = 0;    // FontCharset, FontSize, FontBold (0/1), PenStyle, PenWidth, FontHalfPoints
    Rgb color {};              // TextColor, PenColor, FillRect
    std::vector<Point> points; // DrawText, Polygon, MoveTo, LineTo
    Rect target {};            // DrawImage, FillRect
    const Image* image = nullptr; // DrawImage
};

// An image drawn, and where.
struct DrawnImage {
    Rect target;
    const Image* image = nullptr;
};

// The state in force when a text was drawn.
struct DrawnText {
    Point at;
    std::string text;
    std::string face;
    int charset = -1;
    int size = -1;
    int halfPoints = -1; // set by setFontHalfPoints, else twice `size`
    bool bold = false;
    std::optional<Rgb> color; // empty: never set, the device's default
};

// The state in force when a polygon was drawn.
struct DrawnPolygon {
    std::vector<Point> points;
    std::optional<Rgb> penColor;
    std::optional<std::int32_t> penWidth;
    bool clearBrush = false;
};

class RecordingSurface : public Surface {
public:
    explicit RecordingSurface(std::int32_t pixelsPerByte = 10) : pixelsPerByte_(pixelsPerByte) {}

    void setPixelsPerByte(std::int32_t pixels) { pixelsPerByte_ = pixels; }

    void setFontFace(const std::string& face) override;
    void setFontCharset(int code) override;
    void setFontSize(int points) override;
    void setFontBold(bool bold) override;
    void setTextColor(Rgb color) override;
    std::int64_t measureText(std::string_view text, std::int64_t enough) override;
    void drawText(Point topLeft, std::string_view text) override;
    void setPenColor(Rgb color) override;
    void setPenStyle(PenStyle style) override;
    void setPenWidth(std::int32_t pixels) override;
    void setClearBrush() override;
    void drawPolygon(std::span<const Point> points) override;
    void moveTo(Point to) override;
    void lineTo(Point to) override;
    void drawImage(Rect target, const Image& image) override;
    void setFontHalfPoints(int halfPoints) override;

    void fillRects(std::span<const Rect> targets, Rgb color) override;

    const std::vector<SurfaceCall>& calls() const { return calls_; }
    const std::vector<DrawnText>& texts() const { return texts_; }
    const std::vector<DrawnPolygon>& polygons() const { return polygons_; }
    const std::vector<DrawnImage>& images() const { return images_; }
    // The font in force now.
    const DrawnText& font() const { return font_; }
    // The calls of one kind, in order.
    std::vector<SurfaceCall> callsOf(SurfaceCall::Op op) const;

private:
    SurfaceCall& record(SurfaceCall::Op op);

    std::int32_t pixelsPerByte_;
    std::vector<SurfaceCall> calls_;
    std::vector<DrawnText> texts_;
    std::vector<DrawnPolygon> polygons_;
    std::vector<DrawnImage> images_;
    DrawnText font_;
    DrawnPolygon pen_;
};

} // namespace output
