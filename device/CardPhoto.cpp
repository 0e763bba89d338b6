#include "CardPhoto.h"

#include "CardDrawing.h"
#include "Cp1251.h"
#include "Errors.h"
#include "Files.h"
#include "Placement.h"

#include <QBuffer>
#include <QImageIOHandler>
#include <QImageReader>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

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

// ---- What the image libraries say while a photo is decoded

// Qt's readers answer a damaged image with an image all the same, its missing part grey,
// and say what is wrong only in Qt's messages: libjpeg's "Corrupt JPEG data: premature
// end of data segment", libpng's warnings. While a thread decodes a photo, the messages
// of Qt's image readers are the photo's, kept here; other messages go on as before.
thread_local std::vector<std::string>* photoMessages = nullptr;
std::atomic<QtMessageHandler> otherMessages {nullptr};

void takePhotoMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const bool imageReader = context.category && std::string_view(context.category).starts_with("qt.gui.imageio");
    if (photoMessages && imageReader && type != QtDebugMsg) {
        photoMessages->push_back(message.toStdString());
        return;
    }
    if (const QtMessageHandler other = otherMessages.load())
        other(type, context, message);
}

// A libpng warning about an ancillary chunk (its name begins with a small letter: a
// colour profile, a text, a date) says nothing of the pixels, which are whole.
bool aboutAncillaryChunk(std::string_view message)
{
    constexpr std::string_view Warning = "libpng warning: ";
    if (!message.starts_with(Warning))
        return false;
    message.remove_prefix(Warning.size());
    return message.size() > 5 && message[4] == ':' && message[0] >= 'a' && message[0] <= 'z';
}

// libpng writes its errors to standard error itself ("libpng error: Read Error"), past
// Qt's messages. While a PNG is decoded, standard error goes into a file in memory; the
// library's lines there are the photo's, and whatever else was written meanwhile (by
// another thread) is passed on to standard error afterwards. PNG decodes take turns.
class LibpngErrors {
public:
    LibpngErrors() : turn_(mutex())
    {
        taken_ = ::memfd_create("morvel-libpng-errors", MFD_CLOEXEC);
        std::fflush(stderr);
        standardError_ = taken_ < 0 ? -1 : ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        if (standardError_ < 0 || ::dup2(taken_, STDERR_FILENO) < 0) {
            if (standardError_ >= 0)
                ::close(standardError_);
            standardError_ = -1;
        }
    }
    LibpngErrors(const LibpngErrors&) = delete;
    LibpngErrors& operator=(const LibpngErrors&) = delete;

    // Puts standard error back and hands on what others wrote; the library's lines.
    std::vector<std::string> end()
    {
        std::vector<std::string> lines;
        if (standardError_ >= 0) {
            std::fflush(stderr);
            ::dup2(standardError_, STDERR_FILENO);
            ::close(standardError_);
            standardError_ = -1;
            std::string written = everything();
            for (std::size_t at; (at = written.find("libpng ")) != std::string::npos;) {
                const std::size_t end = written.find('\n', at);
                lines.push_back(written.substr(at, end == std::string::npos ? end : end - at));
                written.erase(at, end == std::string::npos ? end : end - at + 1);
            }
            for (std::size_t done = 0; done < written.size();) {
                const ssize_t n = ::write(STDERR_FILENO, written.data() + done, written.size() - done);
                if (n <= 0)
                    break;
                done += static_cast<std::size_t>(n);
            }
        }
        if (taken_ >= 0)
            ::close(taken_);
        taken_ = -1;
        return lines;
    }
    ~LibpngErrors() { end(); }

private:
    static std::mutex& mutex()
    {
        static std::mutex turns;
        return turns;
    }

    std::string everything() const
    {
        std::string bytes;
        char piece[4096];
        for (off_t at = 0;;) {
            const ssize_t n = ::pread(taken_, piece, sizeof piece, at);
            if (n <= 0)
                return bytes;
            bytes.append(piece, static_cast<std::size_t>(n));
            at += n;
        }
    }

    std::lock_guard<std::mutex> turn_;
    int taken_ = -1;
    int standardError_ = -1;
};

// For the length of a decode on this thread: what the image libraries say of the photo.
class PhotoMessages {
public:
    explicit PhotoMessages(bool png)
    {
        // Taken again at each decode, in case a handler was put in since.
        const QtMessageHandler before = qInstallMessageHandler(takePhotoMessages);
        if (before != takePhotoMessages)
            otherMessages = before;
        photoMessages = &said_;
        if (png)
            libpng_.emplace();
    }
    ~PhotoMessages() { photoMessages = nullptr; }
    PhotoMessages(const PhotoMessages&) = delete;
    PhotoMessages& operator=(const PhotoMessages&) = delete;

    // The first thing said that means the image is damaged, once the decode is over.
    std::optional<std::string> damage()
    {
        photoMessages = nullptr;
        if (libpng_)
            for (std::string& line : libpng_->end())
                said_.push_back(std::move(line));
        for (const std::string& message : said_)
            if (!aboutAncillaryChunk(message))
                return message;
        return std::nullopt;
    }

private:
    std::vector<std::string> said_;
    std::optional<LibpngErrors> libpng_;
};

// Reads the image; what the image libraries say is the caller's to look at. `ownRule`
// is set when the photo is refused by a rule of this program, whose reason stands.
PhotoLoad readPhoto(const QByteArray& bytes, std::optional<QSize> box, qint64 maxPixels, bool& ownRule);

} // namespace

PhotoLoad decodePhoto(const QByteArray& bytes, std::optional<QSize> box, qint64 maxPixels)
{
    limitAllocations();
    PhotoMessages messages(bytes.startsWith("\x89PNG"));
    bool ownRule = false;
    PhotoLoad load = readPhoto(bytes, box, maxPixels, ownRule);
    // A warning of the decoder means a damaged image, however whole it looks; an error
    // says better than Qt's own words why there is none.
    if (const std::optional<std::string> damage = messages.damage(); damage && !ownRule)
        return unreadable(*damage);
    return load;
}

namespace {

PhotoLoad readPhoto(const QByteArray& bytes, std::optional<QSize> box, qint64 maxPixels, bool& ownRule)
{
    const auto refuse = [&ownRule](std::string reason) {
        ownRule = true;
        return unreadable(std::move(reason));
    };
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QByteArray format = reader.format(); // from the content, not the file's name
    if (format != "jpeg" && format != "png")
        return refuse("not a JPEG or PNG image");
    if (format == "jpeg" && jpegCutShort(bytes))
        return refuse("the image is cut short");
    const QSize stored = reader.size();
    if (stored.isEmpty())
        return unreadable("a damaged image: its header cannot be read");
    if (auto refused = refusal(stored, reader.imageFormat(), maxPixels))
        return refuse(*refused);

    // The size the upright image fills the box with; the reader works on the image as
    // stored, before turning it.
    QSize target;
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    if (box) {
        const QSize upright = turned ? stored.transposed() : stored;
        const output::Rect fitted = output::fitImage({0, 0, box->width(), box->height()}, upright.width(),
                                                     upright.height());
        target = QSize(fitted.width, fitted.height);
        // Never above the photo's own pixels: a larger box is the device's to scale to
        // (a printer at 4800 dpi would otherwise get a photo of 60 megabytes a page).
        if (qint64 {target.width()} * target.height() > maxPixels || target.width() >= upright.width())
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
        return refuse("the image cannot be scaled to " + sizeText(target) + " pixels");
    PhotoLoad load;
    load.status = PhotoLoad::Status::Loaded;
    load.photo = std::make_shared<const QtImage>(std::move(image), format == "png");
    return load;
}

} // namespace

PhotoLoad loadPhoto(const records::PhotoFolder& folder, std::string_view serviceNumber, std::optional<QSize> box)
{
    const auto file = folder.find(serviceNumber);
    if (!file)
        return {};
    PhotoLoad load;
    if (!file->notAFile.empty()) {
        load.status = PhotoLoad::Status::NotAFile;
        load.reason = file->notAFile;
    } else {
        std::string bytes;
        try {
            // The name itself, never a link put in its place, and the file listed.
            base::FileReader reader(file->path, MaxPhotoFileBytes, base::FileReader::Links::NotFollowed);
            if (reader.identity() != file->identity)
                throw base::AppError(base::cannotOpenFile(file->path, "another file than the one listed"));
            bytes = reader.readAll();
        } catch (const std::exception& e) {
            load = unreadable(e.what());
        }
        if (load.status != PhotoLoad::Status::Unreadable)
            load = decodePhoto(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())), box);
    }
    load.file = file->path;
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
    if (load.status != PhotoLoad::Status::Unreadable && load.status != PhotoLoad::Status::NotAFile)
        return {};
    const std::string reason = load.status == PhotoLoad::Status::NotAFile ? "not a regular file: " + load.reason
                                                                            : load.reason;
    return output::unreadablePhotoMessage(cp1251::fromUtf8(load.file.filename().native()), cp1251::fromUtf8(reason));
}

std::optional<output::CheckProblem> photoProblem(const PhotoLoad& load, std::string_view serviceNumber)
{
    output::CheckProblem problem;
    problem.detail = cp1251::fromUtf8(load.file.filename().native());
    problem.reason = cp1251::fromUtf8(load.reason);
    switch (load.status) {
    case PhotoLoad::Status::Loaded:
        return std::nullopt;
    case PhotoLoad::Status::Unreadable:
        problem.kind = output::CheckProblem::Kind::PhotoUnreadable;
        return problem;
    case PhotoLoad::Status::NotAFile:
        problem.kind = output::CheckProblem::Kind::PhotoNotAFile;
        return problem;
    case PhotoLoad::Status::Missing:
    case PhotoLoad::Status::NoFolder:
        break;
    }
    problem.kind = output::CheckProblem::Kind::PhotoMissing;
    // A service number too long to name a file is shown by its beginning.
    constexpr std::size_t Shown = 100;
    problem.detail = records::photoKey(serviceNumber)
                         .value_or(serviceNumber.size() > Shown ? std::string(serviceNumber.substr(0, Shown)) + "..."
                                                                : std::string(serviceNumber));
    problem.reason.clear();
    return problem;
}
