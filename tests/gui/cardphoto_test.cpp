// Reading a record's photo: JPEG and PNG decoded upright and to the size they print at,
// damaged and oversized files refused with a reason, thousands of mutated files read
// without a crash, and the photo drawn on the Qt surface.
#include "CardPhoto.h"
#include "Cp1251.h"
#include "Files.h"
#include "Placement.h"
#include "QtSurface.h"

#include "PhotoFiles.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

bool reddish(QRgb c) { return qRed(c) > 180 && qBlue(c) < 80; }
bool bluish(QRgb c) { return qBlue(c) > 180 && qRed(c) < 80; }

// Where the red half of a picture of two halves lies, the other half being blue.
enum class Red { Left, Right, Top, Bottom };

bool redLies(const QImage& image, Red where)
{
    const int w = image.width(), h = image.height();
    const QPoint left(w / 4, h / 2), right(3 * w / 4, h / 2), top(w / 2, h / 4), bottom(w / 2, 3 * h / 4);
    switch (where) {
    case Red::Left: return reddish(image.pixel(left)) && bluish(image.pixel(right));
    case Red::Right: return reddish(image.pixel(right)) && bluish(image.pixel(left));
    case Red::Top: return reddish(image.pixel(top)) && bluish(image.pixel(bottom));
    case Red::Bottom: return reddish(image.pixel(bottom)) && bluish(image.pixel(top));
    }
    return false;
}

} // namespace

TEST(PhotoDecode, WholeOrStraightToTheFittedSize)
{
    const QImage portrait = twoHalves(600, 800);
    const QImage landscape = twoHalves(800, 600);
    const struct {
        const char* what;
        QByteArray bytes;
        std::optional<QSize> box;
        QSize decoded;
        bool lossless;
    } cases[] = {
        {"jpeg whole", jpeg(portrait), std::nullopt, {600, 800}, false},
        {"png whole", png(landscape), std::nullopt, {800, 600}, true},
        // Slot 7 at 600 dpi is 591 x 708 pixels, at 96 dpi 94 x 113.
        {"jpeg portrait, 600 dpi", jpeg(portrait), QSize(591, 708), {531, 708}, false},
        {"jpeg landscape, 600 dpi", jpeg(landscape), QSize(591, 708), {591, 443}, false},
        {"png portrait, 96 dpi", png(portrait), QSize(94, 113), {84, 113}, true},
        {"jpeg landscape, 96 dpi", jpeg(landscape), QSize(94, 113), {94, 70}, false},
        // Never above its own pixels: the device scales it to its box.
        {"small jpeg at its own size", jpeg(twoHalves(60, 80)), QSize(591, 708), {60, 80}, false},
        {"jpeg in a box of its size", jpeg(portrait), QSize(600, 800), {600, 800}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const PhotoLoad load = decodePhoto(c.bytes, c.box);
        ASSERT_TRUE(load.loaded()) << load.reason;
        EXPECT_EQ(load.photo->image().size(), c.decoded);
        EXPECT_EQ(load.photo->lossless(), c.lossless);
        EXPECT_TRUE(load.file.empty());
        EXPECT_TRUE(redLies(load.photo->image(), Red::Left));
    }
}

TEST(PhotoDecode, ExifOrientationTurnsThePhotoUpright)
{
    // 40 x 20 as stored, red on the left.
    const QByteArray stored = jpeg(twoHalves(40, 20), 95);
    const struct {
        int orientation;
        QSize upright;
        Red red;
    } cases[] = {
        {1, {40, 20}, Red::Left},
        {2, {40, 20}, Red::Right},  // mirrored
        {3, {40, 20}, Red::Right},  // turned half round
        {6, {20, 40}, Red::Top},    // turned a quarter clockwise: the left edge on top
        {8, {20, 40}, Red::Bottom}, // a quarter anticlockwise: the left edge below
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        const QByteArray bytes = withOrientation(stored, c.orientation);
        const PhotoLoad whole = decodePhoto(bytes);
        ASSERT_TRUE(whole.loaded()) << whole.reason;
        EXPECT_EQ(whole.photo->image().size(), c.upright);
        EXPECT_TRUE(redLies(whole.photo->image(), c.red));
        // Fitted by its upright shape: in a 30 x 30 box, 30 x 15 or 15 x 30.
        const PhotoLoad fitted = decodePhoto(bytes, QSize(30, 30));
        ASSERT_TRUE(fitted.loaded()) << fitted.reason;
        EXPECT_EQ(fitted.photo->image().size(), c.upright * 3 / 4);
        EXPECT_TRUE(redLies(fitted.photo->image(), c.red));
    }
}

TEST(PhotoDecode, DamagedAndOversizedImagesAreRefusedWithTheirReason)
{
    const QByteArray good = jpeg(twoHalves(64, 48));
    const QByteArray photo = jpeg(twoHalves(600, 800));
    const QByteArray cutShortWithItsEnd = photo.left(photo.size() * 2 / 3) + QByteArray("\xFF\xD9", 2);
    QByteArray damagedPixelChunk = pngWithRows(64, 48, 48);
    damagedPixelChunk[damagedPixelChunk.indexOf("IDAT") + 10] ^= 1;
    const struct {
        const char* what;
        QByteArray bytes;
        const char* reason; // a part of it
    } cases[] = {
        {"empty", QByteArray(), "not a JPEG or PNG image"},
        {"text", QByteArray("К-5000;ШОФЬОР;Склад\r\n"), "not a JPEG or PNG image"},
        {"a GIF", encoded(twoHalves(8, 8), "gif"), "not a JPEG or PNG image"},
        {"a BMP", encoded(twoHalves(8, 8), "bmp"), "not a JPEG or PNG image"},
        {"jpeg cut in its header", good.left(20), ""},
        {"jpeg cut in its pixels", good.left(good.size() - 40), "the image is cut short"},
        {"png cut after its header", png(twoHalves(64, 48)).left(40), ""},
        {"png of 10000 x 10000", pngHeaderClaiming(10000, 10000),
         "the image is 10000 x 10000 pixels, over the limit of 50 megapixels"},
        {"jpeg of 65000 x 65000", jpegClaiming(good, 65000, 65000),
         "the image is 65000 x 65000 pixels, over the limit of 50 megapixels"},
        {"16-bit png of 6000 x 6000", pngHeaderClaiming(6000, 6000, 16),
         "the image would take 275 MB decoded, over the limit of 256 MB"},
        {"png of 7000 x 7000 without its pixels", pngHeaderClaiming(7000, 7000), "libpng error: "},
        // Decoded all the same by libjpeg, their missing part grey: its warning is the
        // reason. libpng's errors, which it writes to standard error, are the reason too.
        {"jpeg cut short but ending as a whole one does", cutShortWithItsEnd, "premature end of data segment"},
        {"jpeg header of 7000 x 7000 over 600 x 800 pixels", jpegClaiming(photo, 7000, 7000), "premature end of data segment"},
        {"png whose pixels stop half-way", pngWithRows(64, 48, 24), "libpng error: Not enough image data"},
        {"png whose pixel chunk is damaged", damagedPixelChunk, "libpng error: IDAT: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QElapsedTimer timer;
        timer.start();
        const PhotoLoad load = decodePhoto(c.bytes, QSize(591, 708));
        EXPECT_EQ(load.status, PhotoLoad::Status::Unreadable);
        EXPECT_FALSE(load.photo);
        EXPECT_FALSE(load.reason.empty());
        EXPECT_NE(load.reason.find(c.reason), std::string::npos) << load.reason;
        EXPECT_LT(timer.elapsed(), 5000); // refused without decoding what it claims
    }
}

TEST(PhotoDecode, ThousandsOfMutatedFilesNeverCrash)
{
    QImage picture(48, 32, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 5, y * 7, (x * y) % 256));
    const QByteArray seeds[] {jpeg(picture, 80), png(picture), withOrientation(jpeg(picture, 60), 6)};
    // Headers that claim much are refused below a megapixel, to keep the loop short.
    constexpr qint64 FuzzPixels = 1'000'000;
    std::mt19937 random(20261217);
    auto pick = [&](std::size_t n) { return static_cast<qsizetype>(std::uniform_int_distribution<std::size_t>(0, n - 1)(random)); };

    // The decoders' complaints about every damaged file are the photo's reason, never a
    // line of their own on standard error (libpng writes its errors there itself).
    QTemporaryDir dir;
    const QByteArray said = (dir.path() + "/stderr").toLocal8Bit();
    std::fflush(stderr);
    const int standardError = ::dup(2);
    const int file = ::open(said.constData(), O_WRONLY | O_CREAT, 0600);
    ::dup2(file, 2);
    ::close(file);
    int loaded = 0, refused = 0;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 5000 && timer.elapsed() < 8000; ++i) {
        QByteArray bytes = seeds[i % std::size(seeds)];
        switch (pick(4)) {
        case 0: // a few bytes changed
            for (int n = 1 + pick(4); n > 0; --n)
                bytes[pick(bytes.size())] = char(pick(256));
            break;
        case 1: // cut short
            bytes.truncate(pick(bytes.size()));
            break;
        case 2: // a run of bytes repeated or dropped
        {
            const qsizetype at = pick(bytes.size()), length = 1 + pick(16);
            if (pick(2))
                bytes.insert(at, bytes.mid(at, length));
            else
                bytes.remove(at, length);
            break;
        }
        default: // bits flipped in the headers
            for (int n = 1 + pick(3); n > 0; --n)
                bytes[pick(std::min<qsizetype>(bytes.size(), 200))] ^= char(1 << pick(8));
        }
        const std::optional<QSize> box = i % 2 ? std::optional<QSize>(QSize(40, 50)) : std::nullopt;
        const PhotoLoad load = decodePhoto(bytes, box, FuzzPixels);
        if (load.loaded()) {
            ++loaded;
            ASSERT_FALSE(load.photo->image().isNull());
            ASSERT_GT(qint64 {load.photo->width()} * load.photo->height(), 0);
            if (box) {
                ASSERT_TRUE(load.photo->width() <= 40 && load.photo->height() <= 50) << load.photo->width();
            }
        } else {
            ++refused;
            ASSERT_FALSE(load.reason.empty());
        }
    }
    std::fflush(stderr);
    ::dup2(standardError, 2);
    ::close(standardError);
    EXPECT_EQ(base::readFileBytes(said.toStdString()), "");
    EXPECT_GT(loaded, 0);
    EXPECT_GT(refused, 0);
    EXPECT_GE(loaded + refused, 1000) << "the loop ran out of time";
}

TEST(PhotoLoading, FromTheFolderByServiceNumber)
{
    QTemporaryDir dir;
    const fs::path photos = dir.filePath("photos").toStdString();
    fs::create_directory(photos);
    writeBytes(photos / "К-5000.jpg", jpeg(twoHalves(60, 80)));
    writeBytes(photos / "к-5001.PNG", png(twoHalves(80, 60)));
    writeBytes(photos / "K-5002.jpeg", QByteArray("not a photo"));
    const records::PhotoFolder folder(photos);

    const PhotoLoad found = loadPhoto(folder, cp1251::fromUtf8("  к-5000"), QSize(94, 113));
    ASSERT_TRUE(found.loaded()) << found.reason;
    EXPECT_EQ(found.file, photos / "К-5000.jpg");
    EXPECT_EQ(found.photo->image().size(), QSize(60, 80)); // its own pixels: the box is larger
    EXPECT_EQ(photoWarning(found), "");

    const PhotoLoad png = loadPhoto(photos, cp1251::fromUtf8("К-5001")); // the window's preview: whole
    ASSERT_TRUE(png.loaded()) << png.reason;
    EXPECT_EQ(png.photo->image().size(), QSize(80, 60));

    const PhotoLoad missing = loadPhoto(folder, "K-9999");
    EXPECT_EQ(missing.status, PhotoLoad::Status::Missing);
    EXPECT_TRUE(missing.file.empty());
    EXPECT_EQ(photoWarning(missing), "");

    const PhotoLoad damaged = loadPhoto(folder, "k-5002");
    EXPECT_EQ(damaged.status, PhotoLoad::Status::Unreadable);
    EXPECT_EQ(damaged.file, photos / "K-5002.jpeg");
    EXPECT_EQ(cp1251::toUtf8(photoWarning(damaged)),
              "Снимката не може да бъде прочетена: K-5002.jpeg (not a JPEG or PNG image)");

    // A file gone since the folder was listed.
    fs::remove(photos / "К-5000.jpg");
    const PhotoLoad gone = loadPhoto(folder, cp1251::fromUtf8("К-5000"));
    EXPECT_EQ(gone.status, PhotoLoad::Status::Unreadable);
    EXPECT_NE(gone.reason.find("No such file or directory"), std::string::npos) << gone.reason;

    const PhotoLoad noFolder = loadPhoto(photos / "none", "K-5001");
    EXPECT_EQ(noFolder.status, PhotoLoad::Status::NoFolder);
    EXPECT_NE(noFolder.reason.find("Cannot open folder"), std::string::npos) << noFolder.reason;
}

TEST(PhotoLoading, OnlyTheRegularFileListedIsRead)
{
    // Names swapped after the folder was listed, and names that were never photos: none
    // is read, each says what it is.
    QTemporaryDir dir;
    const fs::path photos = dir.filePath("photos").toStdString();
    const fs::path outside = dir.filePath("outside.jpg").toStdString();
    fs::create_directory(photos);
    writeBytes(outside, jpeg(twoHalves(60, 80)));
    for (const char* name : {"K-1.jpg", "K-2.jpg", "K-3.jpg"})
        writeBytes(photos / name, jpeg(twoHalves(60, 80)));
    ASSERT_EQ(::mkfifo((photos / "K-4.jpg").c_str(), 0600), 0);
    fs::create_directory(photos / "K-5.png");
    fs::create_symlink(outside, photos / "K-6.jpg");
    const records::PhotoFolder folder(photos);

    fs::remove(photos / "K-2.jpg");
    fs::create_symlink(outside, photos / "K-2.jpg");
    writeBytes(photos / "K-3.new", jpeg(twoHalves(60, 80)));
    fs::rename(photos / "K-3.new", photos / "K-3.jpg");

    const struct {
        const char* serviceNumber;
        PhotoLoad::Status status;
        const char* reason; // a part of it
        const char* warning;
    } cases[] {
        {"K-1", PhotoLoad::Status::Loaded, "", ""},
        {"K-2", PhotoLoad::Status::Unreadable, "(a symbolic link, which is not followed)", "K-2.jpg (Cannot open file"},
        {"K-3", PhotoLoad::Status::Unreadable, "(another file than the one listed)", "K-3.jpg (Cannot open file"},
        {"K-4", PhotoLoad::Status::NotAFile, "a FIFO", "K-4.jpg (not a regular file: a FIFO)"},
        {"K-5", PhotoLoad::Status::NotAFile, "a folder", "K-5.png (not a regular file: a folder)"},
        {"K-6", PhotoLoad::Status::NotAFile, "a symbolic link", "K-6.jpg (not a regular file: a symbolic link)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serviceNumber);
        const PhotoLoad load = loadPhoto(folder, c.serviceNumber);
        EXPECT_EQ(load.status, c.status);
        EXPECT_NE(load.reason.find(c.reason), std::string::npos) << load.reason;
        EXPECT_NE(cp1251::toUtf8(photoWarning(load)).find(c.warning), std::string::npos) << photoWarning(load);
        EXPECT_EQ(load.photo != nullptr, load.loaded());
    }
}

TEST(PhotoOnQtSurface, DrawnPixelForPixelInItsRectangle)
{
    QImage page = QtSurface::previewImage(200, 200, 96, 96);
    const QtImage photo(twoHalves(600, 800));
    {
        QPainter painter(&page);
        QtSurface surface(painter);
        surface.drawImage({20, 30, 60, 80}, photo);
    }
    EXPECT_EQ(page.pixel(19, 70), qRgb(255, 255, 255));
    EXPECT_TRUE(reddish(page.pixel(20, 30)));
    EXPECT_TRUE(reddish(page.pixel(20, 109)));
    EXPECT_TRUE(bluish(page.pixel(79, 109)));
    EXPECT_EQ(page.pixel(80, 70), qRgb(255, 255, 255));
    EXPECT_EQ(page.pixel(50, 110), qRgb(255, 255, 255));
    // Scaled once for a size drawn again and again.
    const QImage* first = &photo.at(QSize(60, 80));
    EXPECT_EQ(first->cacheKey(), photo.at(QSize(60, 80)).cacheKey());
    EXPECT_EQ(&photo.at(QSize(600, 800)), &photo.image());
}
