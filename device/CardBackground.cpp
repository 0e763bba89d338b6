#include "CardBackground.h"

#include "CardPhoto.h"
#include "Cp1251.h"
#include "Files.h"
#include "Placement.h"

#include <QByteArray>
#include <QPainter>
#include <QSvgRenderer>

namespace {

BackgroundLoad unreadable(std::string reason) { return {nullptr, std::move(reason)}; }

bool isRaster(const QByteArray& bytes)
{
    return bytes.startsWith("\x89PNG") || bytes.startsWith("\xFF\xD8");
}

// A raster image cut to the area's shape and scaled to its size.
QImage covering(const QImage& image, QSize area)
{
    const output::Rect crop = output::coverCrop(image.width(), image.height(), area.width(), area.height());
    const QImage part = image.copy(crop.left, crop.top, crop.width, crop.height);
    return QtImage::resized(part, area);
}

// An SVG drawn to cover the area, centred, what passes it cut off.
QImage coveringSvg(QSvgRenderer& svg, QSize area)
{
    const QSizeF own = svg.viewBoxF().isEmpty() ? QSizeF(svg.defaultSize()) : svg.viewBoxF().size();
    if (own.isEmpty())
        return {};
    const qreal scale = std::max(area.width() / own.width(), area.height() / own.height());
    const QSizeF drawn = own * scale;
    QImage image(area, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.setAspectRatioMode(Qt::KeepAspectRatio);
    svg.render(&painter, QRectF(QPointF((area.width() - drawn.width()) / 2, (area.height() - drawn.height()) / 2), drawn));
    return image;
}

} // namespace

BackgroundLoad loadBackground(const std::filesystem::path& file, QSize area)
{
    if (area.isEmpty())
        return unreadable("nothing to draw it on");
    if (static_cast<qint64>(area.width()) * area.height() > MaxPhotoPixels)
        return unreadable("the card is larger than an image may be at this resolution");
    QByteArray bytes;
    try {
        const std::string read = base::readFileBytes(file, MaxBackgroundFileBytes);
        bytes = QByteArray(read.data(), static_cast<qsizetype>(read.size()));
    } catch (const std::exception& error) {
        return unreadable(error.what());
    }
    if (isRaster(bytes)) {
        const PhotoLoad photo = decodePhoto(bytes);
        if (!photo.loaded())
            return unreadable(photo.reason);
        QImage image = covering(photo.photo->image(), area);
        if (image.isNull())
            return unreadable("out of memory");
        return {std::make_shared<const QtImage>(std::move(image), photo.photo->lossless()), {}};
    }
    QSvgRenderer svg(bytes);
    if (!svg.isValid())
        return unreadable("not a PNG, JPEG or SVG image");
    QImage image = coveringSvg(svg, area);
    if (image.isNull())
        return unreadable("an SVG image of no size");
    return {std::make_shared<const QtImage>(std::move(image), true), {}};
}

std::filesystem::path backgroundFile(const layout::CardArtwork& artwork, bool back)
{
    return std::filesystem::u8path(artwork.backgrounds[back ? 1 : 0]);
}

output::CheckProblem backgroundProblem(const layout::CardArtwork& artwork, bool back, const std::string& reason)
{
    output::CheckProblem problem {0, output::CheckProblem::Kind::BackgroundUnreadable, back ? layout::BackSlot : -1};
    problem.detail = cp1251::fromUtf8(artwork.backgrounds[back ? 1 : 0]);
    problem.reason = cp1251::fromUtf8(reason);
    return problem;
}
