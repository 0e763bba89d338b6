// The drawing surface on QPainter: font sizes at the device's resolution, text placed
// by the top-left corner of its cell, colours, and box lines on exact pixels.
#include "CardDrawing.h"
#include "Cp1251.h"
#include "Placement.h"
#include "QtSurface.h"

#include <QBuffer>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPdfWriter>
#include <QRect>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <limits>
#include <vector>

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

// ---- one shaping from measure to draw --------------------------------------------

namespace {

// The font QtSurface sets for a point size on a device, built by hand.
QFont cardFont(int points, int dpi, bool bold)
{
    QFont font("Arial");
    font.setPixelSize(QtSurface::pixelSizeOf(points, dpi));
    font.setBold(bold);
    return font;
}

const char* const MeasuredTexts[] {
    "К", "5", " ", "Иван ", " Иван", "инж. Иван Петров Иванов", "01.02.2020г.", "№ 5 «Север» — ОТД", "AVAWAY Te",
    "ТЕХНИК ТЕЛЕКОМ.", "ЁЛКА ИВАНОВА-ПЕТРОВА", "\"ШОФЬОР\"", "К-1\tСклад", "\x01\x1f",
};

} // namespace

TEST(QtSurface, WidthsAreTheWidthsQtMeasures)
{
    struct Font {
        int points;
        bool bold;
    };
    const Font fonts[] {{8, false}, {8, true}, {14, false}, {1, false}, {36, true}};
    QBuffer scratch;
    scratch.open(QIODevice::WriteOnly);
    QPdfWriter pdf(&scratch);
    pdf.setResolution(600);
    QImage images[] {QtSurface::previewImage(4, 4, 96, 96), QtSurface::previewImage(4, 4, 300, 300),
                     QtSurface::previewImage(4, 4, 1200, 1200)};
    std::vector<QPaintDevice*> devices {&pdf};
    for (QImage& image : images)
        devices.push_back(&image);
    for (QPaintDevice* device : devices) {
        QPainter painter(device);
        QtSurface surface(painter);
        surface.setFontFace("Arial");
        for (const Font& font : fonts) {
            surface.setFontSize(font.points);
            surface.setFontBold(font.bold);
            const QFontMetrics qt(cardFont(font.points, device->logicalDpiY(), font.bold), device);
            for (const char* text : MeasuredTexts) {
                SCOPED_TRACE(::testing::Message() << text << " " << font.points << " pt at " << device->logicalDpiY());
                EXPECT_EQ(surface.textWidth(cp(text)), qt.horizontalAdvance(QString::fromUtf8(text)));
            }
        }
    }
}

TEST(QtSurface, TextsAreDrawnAsQtDrawsThem)
{
    // The same texts in the same fonts, once through the surface (measured first or
    // not) and once with QPainter::drawText at the baseline: the same pixels.
    QImage ours = QtSurface::previewImage(700, 400, 96, 96);
    QImage qts = ours.copy();
    {
        QPainter painter(&ours);
        QtSurface surface(painter);
        surface.setFontFace("Arial");
        int y = 5;
        for (const char* text : MeasuredTexts) {
            surface.setFontSize(y % 2 ? 8 : 13);
            surface.setFontBold(y % 3 == 0);
            if (y % 2)
                surface.textWidth(cp(text));
            surface.drawText({7 + y % 11, y}, cp(text));
            y += 31;
        }
    }
    {
        QPainter painter(&qts);
        int y = 5;
        for (const char* text : MeasuredTexts) {
            const QFont font = cardFont(y % 2 ? 8 : 13, 96, y % 3 == 0);
            painter.setFont(font);
            painter.drawText(QPoint(7 + y % 11, y + QFontMetrics(font, &qts).ascent()), QString::fromUtf8(text));
            y += 31;
        }
    }
    if (const char* dir = std::getenv("MORVEL_SAVE_PICTURES"))
        ours.save(QString::fromLocal8Bit(dir) + "/drawn-texts.png");
    EXPECT_FALSE(inkBounds(ours).isNull());
    EXPECT_TRUE(ours == qts);
}

TEST_F(TextFixture, ATextMeasuredInOneFontIsDrawnInTheFontInForce)
{
    // The layout kept from a measure is for that font: a change of font between the
    // measure and the draw draws in the new one.
    const std::string text = cp("ТЕСТ");
    const std::int32_t small = surface.textWidth(text);
    surface.setFontSize(40);
    surface.drawText({10, 10}, text);
    painter.end();
    EXPECT_GT(inkBounds(image).width(), small * 3 / 2);
}

// ---- positions far off the page ----------------------------------------------------

namespace {

// A paint device that draws nothing and keeps where each text's baseline was handed
// to it.
class TextPositions : public QPaintDevice {
public:
    std::vector<QPointF> baselines;

    QPaintEngine* paintEngine() const override { return &engine_; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: case PdmHeight: return 10000;
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 600;
        case PdmDepth: return 32;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
        default: return 1000;
        }
    }

private:
    class Engine : public QPaintEngine {
    public:
        explicit Engine(TextPositions& device) : QPaintEngine(AllFeatures), device_(device) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState& state) override
        {
            if (state.state() & DirtyTransform)
                transform_ = state.transform();
        }
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        // Qt may move a far text's position into the transform.
        void drawTextItem(const QPointF& p, const QTextItem&) override
        {
            device_.baselines.push_back(transform_.map(p));
        }
        Type type() const override { return User; }

    private:
        TextPositions& device_;
        QTransform transform_;
    };
    mutable Engine engine_ {*this};
};

} // namespace

TEST(QtSurface, TextsFarOffAnyPageAreNotHandedOn)
{
    TextPositions device;
    const int ascent = QFontMetrics(cardFont(8, 600, false), &device).ascent();
    const struct {
        output::Point at;
        bool drawn;
    } cases[] {
        {{10, 20}, true},
        {{-300, -400}, true},
        {{10, (1 << 22) - ascent}, true}, // the farthest baseline handed to Qt
        {{10, (1 << 22) - ascent + 1}, false},
        {{-(1 << 22), 20}, true},
        {{10, std::numeric_limits<std::int32_t>::max() - 5}, false}, // its baseline passes 2^31
        {{10, std::numeric_limits<std::int32_t>::min()}, false},
        {{std::numeric_limits<std::int32_t>::max(), 20}, false},
    };
    QPainter painter(&device);
    QtSurface surface(painter);
    surface.setFontFace("Arial");
    surface.setFontSize(8);
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.at.x << ", " << c.at.y);
        device.baselines.clear();
        surface.drawText(c.at, cp("Иван"));
        if (c.drawn) {
            ASSERT_EQ(device.baselines.size(), 1u);
            EXPECT_EQ(device.baselines[0].x(), c.at.x);
            EXPECT_EQ(device.baselines[0].y(), static_cast<double>(c.at.y) + ascent);
        } else {
            EXPECT_TRUE(device.baselines.empty());
        }
    }
}

// Names of millions of letters: Qt's own measure of a whole text ends at 2^25 pixels in
// fixed point, and shapes all of it at once.
TEST(QtSurface, LongTextsAreMeasuredIn64BitsAsFarAsAsked)
{
    QBuffer scratch;
    scratch.open(QIODevice::WriteOnly);
    QPdfWriter pdf(&scratch);
    pdf.setResolution(600);
    QPainter painter(&pdf);
    QtSurface surface(painter);
    surface.setFontFace("Arial");
    surface.setFontSize(8);
    const double perLetter = surface.textWidth(std::string(1000, 'A')) / 1000.0;
    for (const std::size_t letters : {100'000u, 750'884u, 1'000'000u, 3'000'000u}) {
        SCOPED_TRACE(letters);
        EXPECT_NEAR(static_cast<double>(surface.textWidth(std::string(letters, 'A'))), letters * perLetter,
                    letters * perLetter * 0.001);
    }
    // Asked whether it passes 1000 pixels, ten million letters are measured no further
    // than a few thousand of them.
    const std::int64_t some = surface.measureText(std::string(10'000'000, 'A'), 1000);
    EXPECT_GT(some, 1000);
    EXPECT_LT(some, 5000 * perLetter);
    EXPECT_EQ(surface.measureText(cp("Иван"), 0), surface.textWidth(cp("Иван")));
}

TEST(QtSurface, ALongTextIsDrawnUpToTheDevicesEdge)
{
    // The part of a million letters that shows is the part 400 of them show, on a page
    // as it stands and on one turned by 180 degrees.
    for (const bool turned : {false, true}) {
        SCOPED_TRACE(turned ? "turned" : "upright");
        QImage images[] {QtSurface::previewImage(300, 60, 96, 96), QtSurface::previewImage(300, 60, 96, 96)};
        const std::string texts[] {std::string(1'000'000, 'A'), std::string(400, 'A')};
        for (int i = 0; i < 2; ++i) {
            QPainter painter(&images[i]);
            if (turned) {
                painter.translate(300, 60);
                painter.rotate(180);
            }
            QtSurface surface(painter);
            surface.setFontFace("Arial");
            surface.setFontSize(8);
            surface.drawText({-40, 20}, texts[i]);
        }
        EXPECT_EQ(inkBounds(images[0]), QRect(0, inkBounds(images[0]).top(), 300, inkBounds(images[0]).height()));
        EXPECT_TRUE(images[0] == images[1]);
    }
}
