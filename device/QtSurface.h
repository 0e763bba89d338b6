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

    void setFontFace(const std::string& face) override;
    void setFontCharset(int code) override;
    void setFontSize(int points) override;
    void setFontBold(bool bold) override;
    void setTextColor(output::Rgb color) override;
    std::int32_t textWidth(const std::string& text) override;
    void drawText(output::Point topLeft, const std::string& text) override;
    void setPenColor(output::Rgb color) override;
    void setPenStyle(output::PenStyle style) override;
    void setPenWidth(std::int32_t pixels) override;
    void setClearBrush() override;
    void drawPolygon(std::span<const output::Point> points) override;
    void moveTo(output::Point to) override;
    void lineTo(output::Point to) override;

private:
    bool textVisible() const { return pointSize_ > 0; }
    // The text laid out (shaped) in the current font, kept from its measuring to its
    // drawing so that each text is shaped once.
    const QTextLayout& laidOut(const std::string& text);
    void fontChanged();

    QPainter& painter_;
    QFont font_;
    int pointSize_ = 8;
    QColor textColor_;
    QPen pen_;
    QPoint penPosition_;

    std::string laidOutText_;
    std::unique_ptr<QTextLayout> laidOut_; // empty after every change of the font
    std::optional<int> ascent_;            // likewise
};
