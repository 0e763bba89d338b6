#pragma once
// Photos made by the tests: JPEG and PNG files of plain pictures (never of people), a
// JPEG with an EXIF orientation, and files whose headers claim what they do not hold.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <string>

// Left half one colour, right half another: which way up it lies can be seen.
inline QImage twoHalves(int width, int height, QColor left = Qt::red, QColor right = Qt::blue)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(right);
    QPainter(&image).fillRect(0, 0, width / 2, height, left);
    return image;
}

inline QByteArray encoded(const QImage& image, const char* format, int quality = 90)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

inline QByteArray jpeg(const QImage& image, int quality = 90) { return encoded(image, "jpeg", quality); }
inline QByteArray png(const QImage& image) { return encoded(image, "png"); }

// A JPEG with an EXIF block (APP1) that holds one tag, the orientation (1 to 8), put
// right after the start-of-image marker; Qt's writer cannot write one.
inline QByteArray withOrientation(const QByteArray& jpegBytes, int orientation)
{
    QByteArray app1("\xFF\xE1", 2);
    QByteArray exif("Exif\0\0", 6);
    exif += QByteArray("MM\0\x2A\0\0\0\x08", 8); // big-endian TIFF header, first IFD at 8
    exif += QByteArray("\0\x01", 2);              // one entry
    exif += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8); // Orientation, SHORT, count 1
    exif += char(0);
    exif += char(orientation);
    exif += QByteArray(2, '\0');                  // the value's padding
    exif += QByteArray(4, '\0');                  // no next IFD
    const int length = static_cast<int>(exif.size()) + 2;
    app1 += char(length >> 8);
    app1 += char(length & 0xFF);
    return jpegBytes.left(2) + app1 + exif + jpegBytes.mid(2);
}

inline void appendBigEndian(QByteArray& bytes, quint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes += char((value >> shift) & 0xFF);
}

// A PNG chunk: length, type, data and CRC.
inline QByteArray pngChunk(const char* type, const QByteArray& data)
{
    const QByteArray typed = QByteArray(type) + data;
    QByteArray chunk;
    appendBigEndian(chunk, static_cast<quint32>(data.size()));
    chunk += typed;
    appendBigEndian(chunk, static_cast<quint32>(
                               crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), static_cast<uInt>(typed.size()))));
    return chunk;
}

// A PNG whose header claims `width` x `height` pixels of `bitDepth`-bit RGBA, followed
// by a few bytes of image data: the header is read whole, the pixels are not there.
inline QByteArray pngHeaderClaiming(quint32 width, quint32 height, int bitDepth = 8)
{
    QByteArray header;
    appendBigEndian(header, width);
    appendBigEndian(header, height);
    header += char(bitDepth);
    header += char(6); // RGBA
    header += QByteArray(3, '\0');
    return QByteArray("\x89PNG\r\n\x1A\n", 8) + pngChunk("IHDR", header)
        + pngChunk("IDAT", QByteArray("\x78\x9C\x63\x00\x00", 5)) + pngChunk("IEND", {});
}

// The JPEG with the size in its frame header (SOF0) changed to claim width x height.
inline QByteArray jpegClaiming(QByteArray jpegBytes, quint16 width, quint16 height)
{
    const qsizetype sof = jpegBytes.indexOf(QByteArray("\xFF\xC0", 2));
    if (sof < 0)
        return {};
    jpegBytes[sof + 5] = char(height >> 8);
    jpegBytes[sof + 6] = char(height & 0xFF);
    jpegBytes[sof + 7] = char(width >> 8);
    jpegBytes[sof + 8] = char(width & 0xFF);
    return jpegBytes;
}

inline void writeBytes(const std::filesystem::path& path, const QByteArray& bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.constData(), bytes.size());
}

// A PNG of width x height grey pixels whose compressed pixels hold only `rows` rows:
// every chunk whole and sound, the picture not.
inline QByteArray pngWithRows(quint32 width, quint32 height, quint32 rows)
{
    QByteArray header;
    appendBigEndian(header, width);
    appendBigEndian(header, height);
    header += char(8); // 8-bit grey
    header += QByteArray(4, '\0');
    QByteArray pixels;
    for (quint32 row = 0; row < rows; ++row)
        pixels += char(0) + QByteArray(static_cast<qsizetype>(width), char(0x80)); // filter 0, mid-grey
    uLongf size = compressBound(static_cast<uLong>(pixels.size()));
    QByteArray packed(static_cast<qsizetype>(size), '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(pixels.constData()),
             static_cast<uLong>(pixels.size()));
    packed.truncate(static_cast<qsizetype>(size));
    return QByteArray("\x89PNG\r\n\x1A\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", packed)
        + pngChunk("IEND", {});
}
