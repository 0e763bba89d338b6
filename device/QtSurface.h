#pragma once
// The card's drawing surface on a QPainter: the preview image or a printer page.
#include "Surface.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QTextLayout>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

// An image the Qt surface draws, such as a card's photo.
class QtImage : public output::Image {
public:
    // `lossless`: the image came from a lossless file (PNG), and a PDF keeps it so;
    // other images are embedded in a PDF as JPEG (DCT).
    explicit QtImage(QImage image, bool lossless = false) : image_(std::move(image)), lossless_(lossless) {}

    std::int32_t width() const override { return image_.width(); }
    std::int32_t height() const override { return image_.height(); }
    const QImage& image() const { return image_; }
    bool lossless() const { return lossless_; }

    // The image at `size`: itself when it has that size, else resized and kept for the
    // next drawing at the same size, so that a preview redrawn again and again scales
    // once.
    const QImage& at(QSize size) const;

    // An image resized to `size`, its aspect ratio not kept: to no less than half its
    // size across and down by bilinear filtering (quick, and all a change of that much
    // needs), to less by averaging its pixels.
    static QImage resized(const QImage& image, QSize size);

private:
    QImage image_;
    bool lossless_ = false;
    mutable QImage scaled_;
};

class QtSurface : public output::Surface {
public:
    // Draws with `painter`, which stays active while the surface is used. Text that is
    // never given a colour is drawn in `defaultTextColor`.
    explicit QtSurface(QPainter& painter, QColor defaultTextColor = Qt::black);

    // A blank (white) preview image whose resolution is the one the card's pixels are
    // placed at, so that its fonts get the same pixel sizes as on the screen.
    static QImage previewImage(int width, int height, int dpiX, int dpiY);

    // The em height in pixels of a point size on a device: points × dpi ÷ 72 rounded
    // to a whole pixel, halves away from zero.
    static int pixelSizeOf(int points, int dpi);
    // The same for half points: halfPoints × dpi ÷ 144, rounded likewise.
    static int pixelSizeOfHalfPoints(int halfPoints, int dpi);

    void setFontFace(const std::string& face) override;
    void setFontCharset(int code) override;
    void setFontSize(int points) override;
    void setFontBold(bool bold) override;
    void setTextColor(output::Rgb color) override;
    // Measures and draws in pieces (see QtSurface.cpp): a text of any length costs no
    // more than the part of it that decides its place, or that reaches the device's edge.
    std::int64_t measureText(std::string_view text, std::int64_t enough) override;
    void drawText(output::Point topLeft, std::string_view text) override;
    void setPenColor(output::Rgb color) override;
    void setPenStyle(output::PenStyle style) override;
    void setPenWidth(std::int32_t pixels) override;
    void setClearBrush() override;
    void drawPolygon(std::span<const output::Point> points) override;
    void moveTo(output::Point to) override;
    void lineTo(output::Point to) override;
    // A QtImage, drawn pixel for pixel at the target's size: scaled down once to it,
    // unless it is smaller than the target or that would make more pixels than a photo
    // may have (then the device scales it). Other images draw nothing.
    void drawImage(output::Rect target, const output::Image& image) override;
    void setFontHalfPoints(int halfPoints) override;

    void fillRects(std::span<const output::Rect> targets, output::Rgb color) override;

private:
    bool textVisible() const { return fontSize_ > 0; }
    // The characters of a text shaped at once: as many as keep a piece's width far
    // below the end of Qt's fixed-point positions, in the current font.
    std::size_t pieceLength();
    // A piece laid out (shaped) in the current font, kept from its measuring to its
    // drawing so that each text is shaped once.
    const QTextLayout& laidOut(std::string_view piece);
    // The right edge of what the device shows, in the painter's coordinates.
    qreal visibleRight() const;
    void fontChanged();

    QPainter& painter_;
    QFont font_;
    int fontSize_ = 8; // points or half points, as last set: a text shows when it is above 0
    QColor textColor_;
    QPen pen_;
    QPoint penPosition_;

    std::string laidOutText_;
    std::unique_ptr<QTextLayout> laidOut_; // empty after every change of the font
    std::optional<int> ascent_;            // likewise
    std::optional<std::size_t> pieceLength_; // likewise
};
