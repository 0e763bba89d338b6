#include "QtSurface.h"

#include "CardPhoto.h"
#include "QtText.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPolygon>
#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdint>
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

// Qt holds text positions as 26.6 fixed-point numbers, which end at 2^25 pixels, and
// adds to them on the way. A text farther than this from the origin of the page lies on
// no page (at 4800 dpi it is 22 metres away) and is not handed to Qt.
constexpr std::int64_t MaxTextPosition = std::int64_t {1} << 22;

bool textPositionFits(std::int64_t x, std::int64_t baseline)
{
    return x >= -MaxTextPosition && x <= MaxTextPosition && baseline >= -MaxTextPosition
        && baseline <= MaxTextPosition;
}

// Qt shapes a text as a whole, at some hundred bytes a character, and sums its advances
// in 26.6 fixed point, which ends at 2^25 pixels: a name of three million letters
// measured narrow. Texts are measured and drawn in pieces whose widths stay below
// MaxPieceWidth, summed in 64 bits; every text a card can hold is one piece, shaped
// whole as before.
constexpr std::size_t MaxPieceLength = 4096;
constexpr std::int64_t MaxPieceWidth = std::int64_t {1} << 22;

// The most pixels an image is scaled to before it is drawn: the limit of a photo.
constexpr qint64 MaxScaledPixels = MaxPhotoPixels;

} // namespace

const QImage& QtImage::at(QSize size) const
{
    if (size == image_.size())
        return image_;
    if (scaled_.size() != size)
        scaled_ = resized(image_, size);
    return scaled_;
}

QImage QtImage::resized(const QImage& image, QSize size)
{
    if (image.isNull() || size.isEmpty())
        return {};
    if (2 * size.width() < image.width() || 2 * size.height() < image.height())
        return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage result(size, image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (result.isNull())
        return result;
    if (image.hasAlphaChannel())
        result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QRect(QPoint(), size), image);
    return result;
}

QtSurface::QtSurface(QPainter& painter, QColor defaultTextColor)
    : painter_(painter), textColor_(defaultTextColor)
{
    // Lines like a Windows pen: solid, round ends and joins, and no smoothing, so that
    // a 1-pixel box edge is one row of pixels.
    pen_ = QPen(Qt::black, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.setPen(pen_);
    font_.setPixelSize(pixelSizeOf(fontSize_, painter_.device()->logicalDpiY()));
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

int QtSurface::pixelSizeOfHalfPoints(int halfPoints, int dpi)
{
    const long long product = static_cast<long long>(halfPoints) * dpi;
    return static_cast<int>(product >= 0 ? (product + 72) / 144 : (product - 72) / 144);
}

void QtSurface::fontChanged()
{
    painter_.setFont(font_);
    laidOut_.reset();
    ascent_.reset();
    pieceLength_.reset();
}

void QtSurface::setFontFace(const std::string& face)
{
    font_.setFamily(fromCp1251(face)); // fontconfig stands Liberation Sans in for "Arial"
    fontChanged();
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
    fontSize_ = points;
    if (textVisible()) {
        font_.setPixelSize(pixelSizeOf(points, painter_.device()->logicalDpiY()));
        fontChanged();
    }
}

void QtSurface::setFontBold(bool bold)
{
    font_.setBold(bold);
    fontChanged();
}

void QtSurface::setTextColor(output::Rgb color)
{
    textColor_ = qcolor(color);
}

std::size_t QtSurface::pieceLength()
{
    if (!pieceLength_) {
        const std::int64_t widest = std::max(1, QFontMetrics(font_, painter_.device()).maxWidth());
        pieceLength_ = static_cast<std::size_t>(
            std::clamp<std::int64_t>(MaxPieceWidth / widest, 1, static_cast<std::int64_t>(MaxPieceLength)));
    }
    return *pieceLength_;
}

const QTextLayout& QtSurface::laidOut(std::string_view text)
{
    if (laidOut_ && laidOutText_ == text)
        return *laidOut_;
    // One line, never wrapped: the glyphs and advances QPainter::drawText and
    // QFontMetrics would shape the text into, shaped once for both.
    laidOut_ = std::make_unique<QTextLayout>(fromCp1251(text), font_, painter_.device());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(painter_.layoutDirection());
    laidOut_->setTextOption(option);
    laidOut_->setCacheEnabled(true); // else the glyphs are dropped after the layout and shaped again to draw
    laidOut_->beginLayout();
    laidOut_->createLine();
    laidOut_->endLayout();
    laidOutText_ = text;
    return *laidOut_;
}

std::int64_t QtSurface::measureText(std::string_view all, std::int64_t enough)
{
    if (!textVisible())
        return 0;
    const std::size_t piece = pieceLength();
    std::int64_t width = 0;
    for (std::size_t at = 0; at < all.size() && width <= enough; at += piece)
        width += qRound(laidOut(all.substr(at, piece)).lineAt(0).horizontalAdvance());
    return width;
}

qreal QtSurface::visibleRight() const
{
    const QPaintDevice* device = painter_.device();
    bool invertible = false;
    const QTransform toPainter = painter_.combinedTransform().inverted(&invertible);
    if (!device || !invertible)
        return std::numeric_limits<qreal>::infinity();
    return toPainter.mapRect(QRectF(0, 0, device->width(), device->height())).right();
}

void QtSurface::drawText(output::Point topLeft, std::string_view text)
{
    // A 0-point text has no size to be drawn at.
    if (!textVisible() || text.empty())
        return;
    // Qt places text by its baseline, which lies one ascent below the cell's top: a sum
    // in 64 bits, since a position from a settings file may lie near the 32-bit end.
    if (!ascent_)
        ascent_ = QFontMetrics(font_, painter_.device()).ascent();
    const std::int64_t baseline = static_cast<std::int64_t>(topLeft.y) + *ascent_;
    if (!textPositionFits(topLeft.x, baseline))
        return;
    // Text is filled with the pen's colour, whatever its width: the lines' pen serves
    // when its colour is the text's, else it is put back after the text (a pen change
    // costs a new graphics state on a PDF page).
    const bool recolour = pen_.color() != textColor_;
    if (recolour)
        painter_.setPen(textColor_);
    // Piece by piece, up to the device's edge: nothing after it shows.
    const std::string_view all = text;
    const std::size_t piece = pieceLength();
    const qreal rightEdge = visibleRight();
    qreal x = topLeft.x;
    for (std::size_t at = 0; at < all.size() && x <= rightEdge; at += piece) {
        const QTextLine line = laidOut(all.substr(at, piece)).lineAt(0);
        // The line's own origin is its top, one line ascent above its baseline.
        line.draw(&painter_, QPointF(x, static_cast<qreal>(baseline) - line.ascent()));
        x += qRound(line.horizontalAdvance());
    }
    if (recolour)
        painter_.setPen(pen_);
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

void QtSurface::drawImage(output::Rect target, const output::Image& image)
{
    const auto* qtImage = dynamic_cast<const QtImage*>(&image);
    if (!qtImage || target.width <= 0 || target.height <= 0 || qtImage->image().isNull())
        return;
    // A PDF page embeds an image as JPEG unless told to keep it lossless.
    const bool wasLossless = painter_.testRenderHint(QPainter::LosslessImageRendering);
    if (qtImage->lossless() != wasLossless)
        painter_.setRenderHint(QPainter::LosslessImageRendering, qtImage->lossless());
    const QRect rect(target.left, target.top, target.width, target.height);
    const QSize own = qtImage->image().size();
    const bool smaller = rect.width() <= own.width() && rect.height() <= own.height();
    if (smaller && static_cast<qint64>(target.width) * target.height <= MaxScaledPixels) {
        const QImage& pixels = qtImage->at(rect.size());
        if (!pixels.isNull())
            painter_.drawImage(rect.topLeft(), pixels);
    } else {
        // Larger than the photo's own pixels: the device scales it (a PDF keeps the photo
        // as it is and scales it on the page), smoothly on an image.
        const bool wasSmooth = painter_.testRenderHint(QPainter::SmoothPixmapTransform);
        painter_.setRenderHint(QPainter::SmoothPixmapTransform);
        painter_.drawImage(rect, qtImage->image());
        painter_.setRenderHint(QPainter::SmoothPixmapTransform, wasSmooth);
    }
    if (qtImage->lossless() != wasLossless)
        painter_.setRenderHint(QPainter::LosslessImageRendering, wasLossless);
}

void QtSurface::fillRects(std::span<const output::Rect> targets, output::Rgb color)
{
    // Integer rectangles, no pen and no antialiasing: pixel-exact edges, so a code's
    // modules never blur into each other. The colour is set once; each rectangle stays a
    // fill of its own, which a PDF rasteriser snaps to whole pixels even when the page
    // sits at a fraction of a pixel (one fill of many rectangles would get grey edges).
    painter_.save();
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.setPen(Qt::NoPen);
    painter_.setBrush(QColor(color.r, color.g, color.b));
    for (const output::Rect& target : targets)
        painter_.drawRect(QRect(target.left, target.top, target.width, target.height));
    painter_.restore();
}

void QtSurface::setFontHalfPoints(int halfPoints)
{
    fontSize_ = halfPoints;
    if (textVisible()) {
        font_.setPixelSize(std::max(1, pixelSizeOfHalfPoints(halfPoints, painter_.device()->logicalDpiY())));
        fontChanged();
    }
}
