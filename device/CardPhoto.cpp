#include "CardPhoto.h"

#include "CardDrawing.h"
#include "Cp1251.h"
#include "Errors.h"
#include "Files.h"
#include "Placement.h"

#include <QBuffer>
#include <QImageIOHandler>
#include <QImageReader>

namespace {

PhotoLoad unreadable(std::string reason)
{
    PhotoLoad load;
    load.status = PhotoLoad::Status::Unreadable;
    load.reason = std::move(reason);
    return load;
}

// Qt's own limit on what one image may take decoded, for the formats whose size the
// check below cannot know; the setting is the process's.
void limitAllocations()
{
    static const bool limited = (QImageReader::setAllocationLimit(MaxPhotoMegabytes), true);
    (void)limited;
}

std::string sizeText(QSize size) { return std::to_string(size.width()) + " x " + std::to_string(size.height()); }

// The reason to refuse an image of this size and pixel format before decoding it.
std::optional<std::string> refusal(QSize size, QImage::Format format, qint64 maxPixels)
{
    const qint64 pixels = qint64 {size.width()} * size.height();
    if (pixels > maxPixels)
        return "the image is " + sizeText(size) + " pixels, over the limit of "
            + std::to_string(maxPixels / 1'000'000) + " megapixels";
    const int bits = format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
    const qint64 megabytes = (pixels * std::max(bits, 32) / 8 + (1 << 20) - 1) >> 20;
    if (megabytes > MaxPhotoMegabytes)
        return "the image would take " + std::to_string(megabytes) + " MB decoded, over the limit of "
            + std::to_string(MaxPhotoMegabytes) + " MB";
    return std::nullopt;
}

// A JPEG cut short is decoded by libjpeg all the same, its missing part grey. Its last
// scan then lacks the end-of-image marker after it (inside a scan, a 0xFF byte is always
// followed by 0x00 or a restart marker, so neither marker can appear there by chance).
bool jpegCutShort(const QByteArray& bytes)
{
    const qsizetype lastScan = bytes.lastIndexOf(QByteArrayView("\xFF\xDA", 2));
    return lastScan < 0 || bytes.indexOf(QByteArrayView("\xFF\xD9", 2), lastScan) < 0;
}

} // namespace

PhotoLoad decodePhoto(const QByteArray& bytes, std::optional<QSize> box, qint64 maxPixels)
{
    limitAllocations();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QByteArray format = reader.format(); // from the content, not the file's name
    if (format != "jpeg" && format != "png")
        return unreadable("not a JPEG or PNG image");
    if (format == "jpeg" && jpegCutShort(bytes))
        return unreadable("the image is cut short");
    const QSize stored = reader.size();
    if (stored.isEmpty())
        return unreadable("a damaged image: its header cannot be read");
    if (auto refused = refusal(stored, reader.imageFormat(), maxPixels))
        return unreadable(*refused);

    // The size the upright image fills the box with; the reader works on the image as
    // stored, before turning it.
    QSize target;
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    if (box) {
        const QSize upright = turned ? stored.transposed() : stored;
        const output::Rect fitted = output::fitImage({0, 0, box->width(), box->height()}, upright.width(),
                                                     upright.height());
        target = QSize(fitted.width, fitted.height);
        if (qint64 {target.width()} * target.height() > maxPixels)
            target = QSize();
    }
    // An image of more than twice the size is decoded smaller by the reader (a JPEG at a
    // half, a quarter or an eighth of its pixels) and scaled to the size there.
    const QSize storedTarget = turned ? target.transposed() : target;
    if (!target.isEmpty() && (stored.width() > 2 * storedTarget.width() || stored.height() > 2 * storedTarget.height()))
        reader.setScaledSize(storedTarget);
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return unreadable(reader.errorString().toStdString());
    if (!target.isEmpty() && image.size() != target)
        image = QtImage::resized(image, target);
    if (image.isNull())
        return unreadable("the image cannot be scaled to " + sizeText(target) + " pixels");
    PhotoLoad load;
    load.status = PhotoLoad::Status::Loaded;
    load.photo = std::make_shared<const QtImage>(std::move(image), format == "png");
    return load;
}

PhotoLoad loadPhoto(const records::PhotoFolder& folder, std::string_view serviceNumber, std::optional<QSize> box)
{
    const auto file = folder.find(serviceNumber);
    if (!file)
        return {};
    std::string bytes;
    try {
        bytes = base::readFileBytes(*file, MaxPhotoFileBytes);
    } catch (const std::exception& e) {
        PhotoLoad load = unreadable(e.what());
        load.file = *file;
        return load;
    }
    PhotoLoad load = decodePhoto(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())), box);
    load.file = *file;
    return load;
}

PhotoLoad loadPhoto(const std::filesystem::path& folder, std::string_view serviceNumber, std::optional<QSize> box)
{
    try {
        return loadPhoto(records::PhotoFolder(folder), serviceNumber, box);
    } catch (const base::AppError& e) {
        PhotoLoad load;
        load.status = PhotoLoad::Status::NoFolder;
        load.reason = e.what();
        return load;
    }
}

std::string photoWarning(const PhotoLoad& load)
{
    if (load.status != PhotoLoad::Status::Unreadable)
        return {};
    return output::unreadablePhotoMessage(cp1251::fromUtf8(load.file.filename().native()),
                                          cp1251::fromUtf8(load.reason));
}
