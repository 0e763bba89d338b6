#include "QtSurface.h"

#include "QtText.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPolygon>
#include <QString>

#include <cmath>
#include <vector>

namespace {

QColor qcolor(output::Rgb color)
{
    return QColor(color.r, color.g, color.b);
}

QPoint qpoint(output::Point point)
{
    return QPoint(point.x, point.y);
}

} // namespace

QtSurface::QtSurface(QPainter& painter, QColor defaultTextColor)
    : painter_(painter), textColor_(defaultTextColor)
{
    // Lines like a Windows pen: solid, round ends and joins, and no smoothing, so that
    // a 1-pixel box edge is one row of pixels.
    pen_ = QPen(Qt::black, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.setPen(pen_);
    font_.setPixelSize(pixelSizeOf(pointSize_, painter_.device()->logicalDpiY()));
    painter_.setFont(font_);
}

QImage QtSurface::previewImage(int width, int height, int dpiX, int dpiY)
{
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    // Qt reads the image's dots per inch back from dots per metre, rounded.
    image.setDotsPerMeterX(static_cast<int>(std::lround(dpiX / 0.0254)));
    image.setDotsPerMeterY(static_cast<int>(std::lround(dpiY / 0.0254)));
    image.fill(Qt::white);
    return image;
}

int QtSurface::pixelSizeOf(int points, int dpi)
{
    const long long product = static_cast<long long>(points) * dpi;
    return static_cast<int>(product >= 0 ? (product + 36) / 72 : (product - 36) / 72);
}

void QtSurface::setFontFace(const std::string& face)
{
    font_.setFamily(fromCp1251(face)); // fontconfig stands Liberation Sans in for "Arial"
    painter_.setFont(font_);
}

void QtSurface::setFontCharset(int)
{
    // Texts reach this surface as Windows-1251 and are drawn as the Unicode they stand
    // for, so every character set shows the same letters: the code would only choose
    // how bytes become glyphs, and here they already are characters.
}

void QtSurface::setFontSize(int points)
{
    // A whole-pixel em height at the device's resolution, as fonts on Windows get it,
    // so that texts measure alike on the screen, on paper and there.
    pointSize_ = points;
    if (textVisible()) {
        font_.setPixelSize(pixelSizeOf(points, painter_.device()->logicalDpiY()));
        painter_.setFont(font_);
    }
}

void QtSurface::setFontBold(bool bold)
{
    font_.setBold(bold);
    painter_.setFont(font_);
}

void QtSurface::setTextColor(output::Rgb color)
{
    textColor_ = qcolor(color);
}

std::int32_t QtSurface::textWidth(const std::string& text)
{
    if (!textVisible())
        return 0;
    return QFontMetrics(font_, painter_.device()).horizontalAdvance(fromCp1251(text));
}

void QtSurface::drawText(output::Point topLeft, const std::string& text)
{
    // A 0-point text has no size to be drawn at.
    if (!textVisible() || text.empty())
        return;
    // Qt places text by its baseline, which lies one ascent below the cell's top.
    const int ascent = QFontMetrics(font_, painter_.device()).ascent();
    painter_.save();
    painter_.setPen(textColor_);
    painter_.drawText(QPoint(topLeft.x, topLeft.y + ascent), fromCp1251(text));
    painter_.restore();
}

void QtSurface::setPenColor(output::Rgb color)
{
    pen_.setColor(qcolor(color));
    painter_.setPen(pen_);
}

void QtSurface::setPenStyle(output::PenStyle)
{
    pen_.setStyle(Qt::SolidLine); // the only style cards use
    painter_.setPen(pen_);
}

void QtSurface::setPenWidth(std::int32_t pixels)
{
    pen_.setWidth(pixels);
    painter_.setPen(pen_);
}

void QtSurface::setClearBrush()
{
    painter_.setBrush(Qt::NoBrush);
}

void QtSurface::drawPolygon(std::span<const output::Point> points)
{
    QPolygon polygon;
    for (const auto& point : points)
        polygon << qpoint(point);
    painter_.drawPolygon(polygon);
}

void QtSurface::moveTo(output::Point to)
{
    penPosition_ = qpoint(to);
}

void QtSurface::lineTo(output::Point to)
{
    painter_.drawLine(penPosition_, qpoint(to));
    penPosition_ = qpoint(to);
}
