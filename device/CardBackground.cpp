#include "CardBackground.h"

#include "CardPhoto.h"
#include "Cp1251.h"
#include "Files.h"
#include "Placement.h"

#include <QByteArray>
#include <QPainter>
#include <QSvgRenderer>
#include <QXmlStreamReader>

#include <cctype>

namespace {

BackgroundLoad unreadable(std::string reason) { return {nullptr, std::move(reason)}; }

constexpr const char* NotAnImage = "not a PNG, JPEG or SVG image";

bool isRaster(const QByteArray& bytes)
{
    return bytes.startsWith("\x89PNG") || bytes.startsWith("\xFF\xD8");
}

// Whether the bytes may be XML: '<' first, after a byte order mark and white space.
bool mayBeXml(const QByteArray& bytes)
{
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return true; // UTF-16
    qsizetype at = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (at < bytes.size() && (bytes[at] == ' ' || bytes[at] == '\t' || bytes[at] == '\r' || bytes[at] == '\n'))
        ++at;
    return at < bytes.size() && bytes[at] == '<';
}

// How many elements the bytes may hold at most: each begins with '<' and a letter of its
// name (a comment or character data may hold more of these than elements).
std::int64_t elementsAtMost(const QByteArray& bytes)
{
    std::int64_t count = 0;
    for (qsizetype at = bytes.indexOf('<'); at >= 0 && at + 1 < bytes.size(); at = bytes.indexOf('<', at + 1)) {
        const auto next = static_cast<unsigned char>(bytes[at + 1]);
        count += std::isalpha(next) || next == '_' || next == ':' || next >= 0x80;
    }
    return count;
}

// Why these bytes are not given to Qt SVG, if they are not: no XML, too large, too many
// elements (counted as Qt SVG's own reader sees them, entities expanded), or compressed,
// which Qt SVG would inflate to a size no one bounds.
std::string svgRefusal(const QByteArray& bytes)
{
    if (bytes.startsWith("\x1F\x8B"))
        return "a compressed SVG image (.svgz): save it as plain SVG";
    if (!mayBeXml(bytes))
        return NotAnImage;
    if (static_cast<std::uint64_t>(bytes.size()) > MaxSvgBytes)
        return "an SVG image larger than " + std::to_string(MaxSvgBytes >> 20) + " MB";
    // The elements' '<' are a bound that costs a scan; only a file near the limit, or
    // one whose entities may hold elements, is read as XML to count them.
    if (!bytes.contains("<!ENTITY") && elementsAtMost(bytes) <= MaxSvgElements)
        return {};
    QXmlStreamReader xml(bytes);
    std::int64_t elements = 0;
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && ++elements > MaxSvgElements)
            return "an SVG image of more than " + std::to_string(MaxSvgElements) + " elements";
    return {};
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
    std::string read;
    try {
        read = base::readFileBytes(file, MaxBackgroundFileBytes);
    } catch (const std::exception& error) {
        return unreadable(error.what());
    }
    // The bytes read, not a copy of them: `read` outlives every use.
    const QByteArray bytes = QByteArray::fromRawData(read.data(), static_cast<qsizetype>(read.size()));
    if (isRaster(bytes)) {
        const PhotoLoad photo = decodePhoto(bytes);
        if (!photo.loaded())
            return unreadable(photo.reason);
        QImage image = covering(photo.photo->image(), area);
        if (image.isNull())
            return unreadable("out of memory");
        return {std::make_shared<const QtImage>(std::move(image), photo.photo->lossless()), {}};
    }
    if (std::string beyond = svgRefusal(bytes); !beyond.empty())
        return unreadable(std::move(beyond));
    QSvgRenderer svg(bytes);
    if (!svg.isValid())
        return unreadable(NotAnImage);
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
