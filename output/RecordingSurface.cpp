/*
 * Stands in for a drawing device in tests. Each call is appended to calls_ in order, and the font
 * and pen state it sets is tracked, so each drawn text and polygon is stored with the state in
 * force at that moment. Nothing is drawn, and text widths come from the byte count.
 */
#include "RecordingSurface.h"

namespace output {

using Op = SurfaceCall::Op;

// The returned reference points into calls_ and is valid only until the next record, since
// emplace_back may reallocate.
SurfaceCall& RecordingSurface::record(Op op)
{
    calls_.emplace_back();
    calls_.back().op = op;
    return calls_.back();
}

void RecordingSurface::setFontFace(const std::string& face)
{
    record(Op::FontFace).text = face;
    font_.face = face;
}

void RecordingSurface::setFontCharset(int code)
{
    record(Op::FontCharset).value = code;
    font_.charset = code;
}

void RecordingSurface::setFontSize(int points)
{
    record(Op::FontSize).value = points;
    font_.size = points;
    // Setting a size also resets the half points to twice the size, so an earlier
    // setFontHalfPoints is lost: 11 points gives 22.
    font_.halfPoints = 2 * points;
}

void RecordingSurface::setFontBold(bool bold)
{
    record(Op::FontBold).value = bold ? 1 : 0;
    font_.bold = bold;
}

void RecordingSurface::setTextColor(Rgb color)
{
    record(Op::TextColor).color = color;
    font_.color = color;
}

std::int64_t RecordingSurface::measureText(std::string_view text, std::int64_t)
{
    record(Op::TextWidth).text = std::string(text);
    // The limit is ignored: the width is the byte count times pixelsPerByte_, so 5 bytes at the
    // default 10 measure 50, and a multi-byte character counts once per byte.
    return static_cast<std::int64_t>(text.size()) * pixelsPerByte_;
}

void RecordingSurface::drawText(Point topLeft, std::string_view text)
{
    auto& call = record(Op::DrawText);
    call.text = std::string(text);
    call.points = {topLeft};
    DrawnText drawn = font_;
    drawn.at = topLeft;
    drawn.text = std::string(text);
    texts_.push_back(drawn);
}

void RecordingSurface::setPenColor(Rgb color)
{
    record(Op::PenColor).color = color;
    pen_.penColor = color;
}

void RecordingSurface::setPenStyle(PenStyle style)
{
    // Recorded only; the style is not kept in the pen state stored with drawn polygons.
    record(Op::PenStyle).value = static_cast<std::int32_t>(style);
}

void RecordingSurface::setPenWidth(std::int32_t pixels)
{
    record(Op::PenWidth).value = pixels;
    pen_.penWidth = pixels;
}

void RecordingSurface::setClearBrush()
{
    record(Op::ClearBrush);
    pen_.clearBrush = true;
}

void RecordingSurface::drawPolygon(std::span<const Point> points)
{
    record(Op::Polygon).points = {points.begin(), points.end()};
    DrawnPolygon drawn = pen_;
    drawn.points.assign(points.begin(), points.end());
    polygons_.push_back(drawn);
}

void RecordingSurface::moveTo(Point to)
{
    // Lines are recorded as calls only, never added to polygons_.
    record(Op::MoveTo).points = {to};
}

void RecordingSurface::lineTo(Point to)
{
    record(Op::LineTo).points = {to};
}

void RecordingSurface::drawImage(Rect target, const Image& image)
{
    auto& call = record(Op::DrawImage);
    call.target = target;
    // Only the image's address is kept, so the image must outlive any reading of calls or images.
    call.image = &image;
    images_.push_back({target, &image});
}

void RecordingSurface::fillRects(std::span<const Rect> targets, Rgb color)
{
    // One call a rectangle, as they are filled.
    for (const Rect& target : targets) {
        // An empty span records nothing.
        auto& call = record(Op::FillRect);
        call.target = target;
        call.color = color;
    }
}

void RecordingSurface::setFontHalfPoints(int halfPoints)
{
    record(Op::FontHalfPoints).value = halfPoints;
    font_.halfPoints = halfPoints;
}

std::vector<SurfaceCall> RecordingSurface::callsOf(Op op) const
{
    std::vector<SurfaceCall> result;
    for (const auto& call : calls_)
        if (call.op == op)
            result.push_back(call);
    return result;
}

} // namespace output
