// The drawing surface on QPainter: font sizes at the device's resolution, text placed
// by the top-left corner of its cell, colours, and box lines on exact pixels.
#include "CardDrawing.h"
#include "Cp1251.h"
#include "Placement.h"
#include "QtSurface.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

namespace {

std::string cp(const char* utf8) { return cp1251::fromUtf8(utf8); }

bool isWhite(QRgb pixel) { return (pixel & 0xFFFFFF) == 0xFFFFFF; }

// The bounding box of all pixels that are not white.
QRect inkBounds(const QImage& image)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!isWhite(image.pixel(x, y)))
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

TEST(QtSurface, PointSizesBecomeWholePixelsAtTheDevicesResolution)
{
    struct Case { int points, dpi, pixels; };
    const Case cases[] {{8, 96, 11}, {8, 120, 13}, {8, 600, 67}, {9, 96, 12}, {12, 96, 16},
                        {1, 96, 1}, {0, 96, 0}, {1023, 600, 8525}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.points << " pt at " << c.dpi);
        EXPECT_EQ(QtSurface::pixelSizeOf(c.points, c.dpi), c.pixels);
    }
}

TEST(QtSurface, PreviewImageCarriesItsResolution)
{
    const std::array<int, 2> resolutions[] {{96, 96}, {120, 120}, {96, 120}, {600, 300}};
    for (const auto& [x, y] : resolutions) {
        const QImage image = QtSurface::previewImage(50, 40, x, y);
        EXPECT_EQ(image.logicalDpiX(), x);
        EXPECT_EQ(image.logicalDpiY(), y);
        EXPECT_TRUE(inkBounds(image).isNull()); // blank
    }
    EXPECT_TRUE(QtSurface::previewImage(0, 207, 96, 96).isNull());
}

TEST(QtSurface, ArialIsAMetricCompatibleFace)
{
    QImage image = QtSurface::previewImage(10, 10, 96, 96);
    QPainter painter(&image);
    QtSurface surface(painter);
    surface.setFontFace("Arial");
    EXPECT_EQ(QFontInfo(painter.font()).family(), "Liberation Sans");
}

struct TextFixture : ::testing::Test {
    QImage image = QtSurface::previewImage(300, 120, 96, 96);
    QPainter painter {&image};
    QtSurface surface {painter};

    void SetUp() override
    {
        surface.setFontFace("Arial");
        surface.setFontCharset(204);
        surface.setFontSize(20);
        surface.setFontBold(false);
    }
};

TEST_F(TextFixture, TextCellsTopLeftCornerLandsOnThePoint)
{
    surface.drawText({40, 30}, cp("ТЕСТ"));
    painter.end();

    QFont font("Arial");
    font.setPixelSize(27); // 20 pt at 96 dpi
    const QFontMetrics metrics(font, &image);
    const QRect ink = inkBounds(image);
    // Capitals stand on the baseline, one ascent below the cell's top, and reach up
    // to the cap height.
    const int baseline = 30 + metrics.ascent();
    EXPECT_NEAR(ink.bottom(), baseline - 1, 1);
    EXPECT_NEAR(ink.top(), baseline - metrics.capHeight(), 1);
    EXPECT_GE(ink.left(), 40);
    EXPECT_LE(ink.left(), 42);
}

TEST_F(TextFixture, WidthIsMeasuredOnTheDeviceInTheCurrentFont)
{
    const std::string text = cp("Иван Иванов");
    const std::int32_t regular = surface.textWidth(text);
    surface.setFontBold(true);
    const std::int32_t bold = surface.textWidth(text);
    surface.setFontSize(40);
    const std::int32_t large = surface.textWidth(text);
    EXPECT_GT(regular, 100);
    EXPECT_GT(bold, regular);
    EXPECT_NEAR(large, 2 * bold, bold * 0.03); // hinting rounds small sizes' advances
    // Bytes are Windows-1251 letters, not placeholders.
    surface.setFontBold(false);
    surface.setFontSize(20);
    EXPECT_NE(surface.textWidth(cp("ШШШШ")), surface.textWidth("????"));
    EXPECT_EQ(surface.textWidth(""), 0);

    // The same text on a 600 dpi image is about 600/96 times as wide.
    QImage fine = QtSurface::previewImage(10, 10, 600, 600);
    QPainter finePainter(&fine);
    QtSurface fineSurface(finePainter);
    fineSurface.setFontFace("Arial");
    fineSurface.setFontSize(20);
    EXPECT_NEAR(fineSurface.textWidth(text), regular * 600.0 / 96.0, regular * 600.0 / 96.0 * 0.03);
}

TEST_F(TextFixture, ZeroPointTextIsNeitherDrawnNorMeasured)
{
    surface.setFontSize(0);
    EXPECT_EQ(surface.textWidth(cp("Иванов")), 0);
    surface.drawText({10, 10}, cp("Иванов"));
    painter.end();
    EXPECT_TRUE(inkBounds(image).isNull());
}

TEST_F(TextFixture, TextUsesTheDefaultColourUntilOneIsSet)
{
    QImage red = QtSurface::previewImage(300, 120, 96, 96);
    {
        QPainter redPainter(&red);
        QtSurface redDefault(redPainter, Qt::red);
        redDefault.setFontFace("Arial");
        redDefault.setFontSize(20);
        redDefault.drawText({10, 10}, cp("Ш"));
        redDefault.setTextColor(output::Blue);
        redDefault.drawText({150, 10}, cp("Ш"));
    }
    // The middle of the letter's left stem is solid colour.
    auto stemColour = [&](int left) {
        for (int x = left; x < left + 20; ++x) {
            const QRgb pixel = red.pixel(x, 10 + 15);
            if (!isWhite(pixel))
                return QColor(pixel);
        }
        return QColor();
    };
    const QColor first = stemColour(10);
    const QColor second = stemColour(150);
    EXPECT_GT(first.red(), 200);
    EXPECT_LT(first.blue(), 80);
    EXPECT_GT(second.blue(), 200);
    EXPECT_LT(second.red(), 80);
}

TEST(QtSurface, BoxEdgesLieOnTheirPixels)
{
    QImage image = QtSurface::previewImage(321, 207, 96, 96);
    {
        QPainter painter(&image);
        QtSurface surface(painter);
        const output::Point slot0[] {{177, 79}, {253, 79}, {253, 92}, {177, 92}};
        surface.setPenWidth(1);
        surface.setPenColor(output::Black);
        surface.setClearBrush();
        surface.drawPolygon(slot0);
        const output::Point slot1[] {{136, 102}, {321, 102}, {321, 115}, {136, 115}};
        surface.setPenWidth(2);
        surface.setPenColor(output::Blue);
        surface.drawPolygon(slot1);
    }
    EXPECT_EQ(inkBounds(image).left(), 136 - 1);
    // One-pixel black edges on the box's own rows and columns, nothing filled.
    EXPECT_EQ(QColor(image.pixel(177, 85)), QColor(Qt::black));
    EXPECT_EQ(QColor(image.pixel(253, 85)), QColor(Qt::black));
    EXPECT_EQ(QColor(image.pixel(200, 79)), QColor(Qt::black));
    EXPECT_EQ(QColor(image.pixel(200, 92)), QColor(Qt::black));
    EXPECT_TRUE(isWhite(image.pixel(176, 85)));
    EXPECT_TRUE(isWhite(image.pixel(178, 85)));
    EXPECT_TRUE(isWhite(image.pixel(200, 80)));
    EXPECT_TRUE(isWhite(image.pixel(200, 91)));
    // The blue box is two pixels wide across its edge.
    EXPECT_EQ(QColor(image.pixel(200, 102)), QColor(Qt::blue));
    EXPECT_EQ(QColor(image.pixel(200, 101)), QColor(Qt::blue));
    EXPECT_TRUE(isWhite(image.pixel(200, 104)));
    EXPECT_TRUE(isWhite(image.pixel(200, 99)));
}

TEST(QtSurface, LinesRunFromThePenPosition)
{
    QImage image = QtSurface::previewImage(100, 100, 96, 96);
    {
        QPainter painter(&image);
        QtSurface surface(painter);
        surface.setPenColor(output::Black);
        surface.setPenStyle(output::PenStyle::Solid);
        surface.setPenWidth(4);
        surface.moveTo({20, 20});
        surface.lineTo({80, 20});
        surface.lineTo({80, 60});
    }
    EXPECT_EQ(QColor(image.pixel(50, 20)), QColor(Qt::black));
    EXPECT_EQ(QColor(image.pixel(80, 40)), QColor(Qt::black));
    EXPECT_TRUE(isWhite(image.pixel(50, 40))); // no line back to the start
    EXPECT_TRUE(isWhite(image.pixel(20, 40)));
    const QRect ink = inkBounds(image);
    EXPECT_NEAR(ink.top(), 18, 1);
    EXPECT_NEAR(ink.bottom(), 62, 1);
}

// The whole preview of a record on the screen's image, as the window shows it.
TEST(QtSurface, PreviewOfARecordFillsItsBoxes)
{
    const layout::CardLayout card;
    layout::PanelState panel;
    panel.ImgDpiX = panel.ImgDpiY = 96;
    const output::ImageSize size = output::previewImageSize(card, output::imageDpi(panel));
    QImage image = QtSurface::previewImage(size.width, size.height, 96, 96);
    const output::CardTexts record {
        {cp("К-1234"), cp("ИНЖЕНЕР"), cp("ОТД-Север"), cp("инж. Иван Петров Иванов"),
         cp("01.02.2020г.")},
        cp("чл. 12")};
    int warnings = 0;
    {
        QPainter painter(&image);
        QtSurface surface(painter);
        output::drawPreview(surface, card, panel, 204, record, 3,
                            [&](const std::string&) { ++warnings; });
    }
    if (const char* dir = std::getenv("MORVEL_SAVE_PICTURES"))
        image.save(QString::fromLocal8Bit(dir) + "/preview-record.png");

    EXPECT_EQ(warnings, 0);
    EXPECT_EQ(image.size(), QSize(321, 207));
    // Ink inside every front box (its text), and blue only round slot 3.
    const int frontSlots[] {0, 1, 2, 3, 4, 5, 7};
    for (int slot : frontSlots) {
        SCOPED_TRACE(slot);
        const output::FieldBox box = output::fieldBox(card, slot, {96, 96});
        const QRect inside(box.left + 3, box.top + 2, box.right - box.left - 6, 8);
        EXPECT_FALSE(inkBounds(image.copy(inside)).isNull());
    }
    EXPECT_EQ(QColor(image.pixel(200, 132)), QColor(Qt::blue));
    EXPECT_EQ(QColor(image.pixel(200, 153)), QColor(Qt::black));
}

} // namespace
