/*
 * Tests the layout panel of TForm1, which opens in print mode (grid double-click, header
 * double-click or Print1) or in setup mode (Bset). They cover its geometry, which controls are
 * enabled, the card size edits, the nudge buttons with their Timer1 repeat, the bold box, clicks
 * on the preview, printing and what is kept between runs. Each test builds a shown form holding
 * three records. Tests drive it through handlers called directly or through QTest events. They
 * read the outcome from the form's fields and from the fixture's dialogs and printers objects,
 * which record what the form asked of them.
 */
#include "FormFixture.h"

#include "ListGridView.h"

#include "CardDrawing.h"
#include "SettingsFiles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <utility>

namespace {

// Three semicolon-separated records of five fields with CRLF line ends; the third has a one-word
// name.
const std::string Records = "К-1;ИНЖЕНЕР;Склад;ИВАН ПЕТРОВ ИВАНОВ;01.02.2003\r\n"
                            "К-2;ШОФЬОР;ОТД-Север;МАРИЯ ТОДОРОВА;04.05.2006\r\n"
                            "К-3;ОПЕРАТОР;Склад;ЕЛЕНА;07.08.2009\r\n";

class LayoutPanel : public FormFixture {
protected:
    // Forces the C locale so expected texts such as "85" and "47.00" hold on any desktop; tests
    // that need Bulgarian formats set it again afterwards.
    void SetUp() override
    {
        FormFixture::SetUp();
        QLocale::setDefault(QLocale::c());
    }
    // Puts the system locale back so a locale set by one test does not carry into the next.
    void TearDown() override { QLocale::setDefault(QLocale::system()); }

    TForm1& formWithRecords() { return shownFormWith(Records); }
    // Sets the slot index and then calls the selection handler directly, the way every test here
    // picks a slot.
    void select(TForm1& f, int slot)
    {
        f.CBfilds->setCurrentIndex(slot);
        f.CBfildsSelect();
    }
    // The preview's pixel at a point, as shown.
    QColor previewPixel(TForm1& f, QPoint at) { return f.Image1->pixmap().toImage().pixelColor(at); }
};

} // namespace

// At 96 dpi the default 85 x 55 mm card truncates to 321 x 207 pixels (85 * 96 / 25.4 = 321.26, 55
// * 96 / 25.4 = 207.87), and the printer reports 600 dpi.
TEST_F(LayoutPanel, OpensInPrintModeForTheCurrentRow)
{
    TForm1& f = formWithRecords();
    f.StringGrid1->setCurrentGridRow(2);
    f.Print1->trigger();

    EXPECT_TRUE(f.Panel1->isVisible());
    EXPECT_EQ(f.Panel1->pos(), QPoint(200, 48));
    EXPECT_FALSE(f.Panel.SetupMode);
    EXPECT_EQ(f.Panel.CardRow, 2);
    EXPECT_EQ(f.Panel.PrnDpiX, 600);
    EXPECT_EQ(f.Panel.ImgDpiX, 96);
    EXPECT_EQ(f.Panel.ImgDpiY, 96);
    EXPECT_EQ(f.Image1->size(), QSize(321, 207));
    EXPECT_EQ(f.Image1->pixmap().size(), QSize(321, 207));
    EXPECT_EQ(f.Panel1->size(), QSize(384, 341));
    for (QWidget* w : std::initializer_list<QWidget*> {f.CBprinter, f.Efs, f.CBcharset, f.Bup, f.Bright, f.Bdown,
                                                       f.Bleft, f.BwigthUp, f.BwigthDown, f.BfontUp, f.BfontDown})
        EXPECT_FALSE(w->isEnabled());
    for (QWidget* w : std::initializer_list<QWidget*> {f.Bprint, f.CBfilds, f.CheckBox4, f.Bback, f.Bclose})
        EXPECT_TRUE(w->isEnabled());
    EXPECT_FALSE(f.GroupBox2->isVisible());
    EXPECT_FALSE(f.GroupBox3->isVisible());
    EXPECT_TRUE(f.edt_cardX->text().isEmpty()); // print mode leaves the size edits alone
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

// Setup mode sits 8 pixels higher than print mode and fills the size edits, which print mode
// leaves empty.
TEST_F(LayoutPanel, OpensInSetupMode)
{
    TForm1& f = formWithRecords();
    f.PageControl1->setCurrentIndex(0); // the panel belongs to the list page
    f.Bset->click();
    EXPECT_EQ(f.Panel1->pos(), QPoint(200, 40));
    EXPECT_TRUE(f.Panel.SetupMode);
    EXPECT_EQ(f.Panel.CardRow, 0);
    // The image's height and 180 pixels of controls, and the artwork's and the code's
    // rows under them.
    EXPECT_EQ(f.Panel1->size(), QSize(384, 387 + 28 + 26));
    EXPECT_EQ(f.GroupBox2->y(), 333);
    EXPECT_EQ(f.GroupBox3->y(), 333);
    EXPECT_EQ(f.edt_cardX->text(), "85");
    EXPECT_EQ(f.edt_cardY->text(), "55");
    EXPECT_TRUE(f.CBcharset->isEnabled());
    EXPECT_TRUE(f.Bup->isEnabled());
    EXPECT_FALSE(f.Panel1->isHidden());
    EXPECT_FALSE(f.Panel1->isVisible()); // seen once the list page is shown
    f.PageControl1->setCurrentIndex(1);
    EXPECT_TRUE(f.Panel1->isVisible());
    EXPECT_TRUE(f.GroupBox2->isVisible());
}

// A width of 85.6 mm gives 85.6 * 96 / 25.4 = 323.5, truncated to 323 pixels, in both modes, so
// the tenth is not rounded away on load.
TEST_F(LayoutPanel, TheCardSizeFromTheFileKeepsItsTenths)
{
    layout::CardLayout saved;
    saved.CardW = 85.6;
    writeBytes("Dim.ini", layout::dimensionsBytes(saved));
    TForm1& f = formWithRecords();
    f.StringGrid1DblClick();
    EXPECT_EQ(f.Image1->width(), 323);
    f.Bset->click();
    EXPECT_EQ(f.Layout.CardW, 85.6);
    EXPECT_EQ(f.Image1->width(), 323);
    EXPECT_EQ(f.edt_cardX->text(), "85.6");
    EXPECT_EQ(f.edt_cardY->text(), "55");
}

// Heights up to 120 mm are taken and 121 is not; hundredths, group separators, exponents, zero and
// negatives are refused, while a leading plus and a comma as the decimal mark are taken.
TEST_F(LayoutPanel, CardSizeEdits)
{
    // A text that is no size stays as typed, marked, and the card keeps its size.
    struct Case {
        const char* name;
        const char* width;
        const char* height;
        double cardW;
        double cardH;
        bool widthTaken;
        bool heightTaken;
    };
    const Case cases[] = {
        {"CR80", "85.6", "54", 85.6, 54, true, true},
        {"a comma as well", "85,6", "53,9", 85.6, 53.9, true, true},
        {"height 120 stays", "85", "120", 85, 120, true, true},
        {"height above 120", "85", "121", 85, 55, true, false},
        {"hundredths", "90.75", "54.2", 85, 54.2, false, true},
        {"not a number", "abc", "", 85, 55, false, false},
        {"zero and below", "0", "-4", 85, 55, false, false},
        {"a group separator is no number", "1,000", "1.0.0", 85, 55, false, false},
        // A plus sign, as Printers.ini has always taken it.
        {"an exponent is no number", "+90", "5e1", 90, 55, true, false},
    };
    for (const auto& c : cases) {
        TForm1& f = formWithRecords();
        f.Bset->click();
        f.edt_cardX->setText(c.width);
        f.edt_cardY->setText(c.height);
        EXPECT_EQ(f.Layout.CardW, c.cardW) << c.name;
        EXPECT_EQ(f.Layout.CardH, c.cardH) << c.name;
        EXPECT_EQ(f.edt_cardX->text(), c.width) << c.name; // nothing typed is dropped
        EXPECT_EQ(f.edt_cardY->text(), c.height) << c.name;
        EXPECT_EQ(f.edt_cardX->acceptable(), c.widthTaken) << c.name;
        EXPECT_EQ(f.edt_cardY->acceptable(), c.heightTaken) << c.name;
        EXPECT_EQ(f.edt_cardY->toolTip().startsWith("Въведете"), !c.heightTaken) << c.name; // says why
        // The preview height truncates, for example 54 mm gives 96 * 54 / 25.4 = 204.09, so 204
        // pixels.
        EXPECT_EQ(f.Image1->height(), static_cast<int>(96 * c.cardH / 25.4L)) << c.name;
    }
}

// Under bg_BG the point is still read as the decimal mark, and after closing and reopening the
// edit shows the text as typed, not a comma form.
TEST_F(LayoutPanel, CardSizeTypedUnderABulgarianDesktopKeepsEveryCharacter)
{
    QLocale::setDefault(QLocale("bg_BG"));
    TForm1& f = formWithRecords();
    f.Bset->click();
    EXPECT_EQ(f.edt_cardX->text(), "85");
    f.edt_cardX->setFocus();
    f.edt_cardX->selectAll();
    typeText(f.edt_cardX, "85.6"); // the point, though the desktop writes a comma
    f.edt_cardY->setFocus();
    f.edt_cardY->selectAll();
    typeText(f.edt_cardY, "54");
    EXPECT_EQ(f.edt_cardX->text(), "85.6");
    EXPECT_EQ(f.Layout.CardW, 85.6);
    EXPECT_EQ(f.Layout.CardH, 54);
    f.Bclose->click();
    f.Bset->click();
    EXPECT_EQ(f.edt_cardX->text(), "85.6"); // as typed: it is the card's size
}

// The card size typed with a comma under bg_BG must reach the calibration page printed through the
// profile button.
TEST_F(LayoutPanel, TheCalibrationCardsOutlineIsTheCardSizeTypedInThePanel)
{
    printers.installed = {"Cards"};
    QLocale::setDefault(QLocale("bg_BG"));
    TForm1& f = formWithRecords();
    f.CBprinter->setCurrentIndex(0);
    f.Bset->click();
    for (auto [edit, typed] : {std::pair {f.edt_cardX, "85,6"}, std::pair {f.edt_cardY, "54"}}) {
        edit->setFocus();
        edit->selectAll();
        typeText(edit, typed);
    }
    dialogs.pressCalibration = true;
    dialogs.profileAnswers = {std::nullopt};
    f.Bprofile->click();
    ASSERT_TRUE(printers.jobEnded);

    // The ink's extent: the outline and the crosses on its corners, whose arms reach
    // 3 mm beyond it each way.
    QRect ink;
    const QImage& page = printers.page;
    for (int y = 0; y < page.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(page.constScanLine(y));
        for (int x = 0; x < page.width(); ++x)
            if (line[x] != qRgb(255, 255, 255))
                ink |= QRect(x, y, 1, 1);
    }
    // At 600 dpi one millimetre is about 23.62 dots; the 6 mm subtracted is the 3 mm cross arm
    // beyond each side.
    const double dotsPerMm = 600 / 25.4;
    EXPECT_NEAR(ink.width() / dotsPerMm - 6, 85.6, 0.15);
    EXPECT_NEAR(ink.height() / dotsPerMm - 6, 54, 0.15);
}

// A value that rounds to zero at two decimals must not show as "-0.00".
TEST_F(LayoutPanel, AStepBackToZeroShowsZeroNotMinusZero)
{
    TForm1& f = formWithRecords();
    f.Bset->click();
    f.Layout.FieldX[0] = -2.7755575615628914e-17; // what 0.1 mm steps leave behind
    // -0.004 rounds to -0.00 at two places, so it checks the sign is dropped after rounding, not
    // only for exact zero.
    f.Layout.FieldY[0] = -0.004;
    select(f, 0);
    EXPECT_EQ(f.Ex->text(), "0.00");
    EXPECT_EQ(f.Ey->text(), "0.00");
    EXPECT_LT(f.Layout.FieldY[0], 0); // only the display is mended
}

// In print mode the nudge and font buttons are disabled; pressing, holding through 30 timer ticks
// and clicking them must leave the layout alone and never start Timer1.
TEST_F(LayoutPanel, GreyedButtonsDoNothingPressedOrHeld)
{
    TForm1& f = formWithRecords();
    f.StringGrid1DblClick(); // print mode: the layout cannot be edited
    select(f, 0);
    const layout::CardLayout before = f.Layout;
    for (QPushButton* b : {f.Bright, f.BwigthUp, f.BfontUp}) {
        ASSERT_FALSE(b->isEnabled());
        QTest::mousePress(b, Qt::LeftButton);
        for (int t = 0; t < 30; ++t)
            f.Timer1Timer();
        QTest::mouseRelease(b, Qt::LeftButton);
        QTest::mouseClick(b, Qt::LeftButton);
    }
    EXPECT_FALSE(f.Timer1->isActive());
    // The layout is compared by its serialised dimensions, and its fonts are compared on their own
    // as well.
    EXPECT_EQ(layout::dimensionsBytes(f.Layout), layout::dimensionsBytes(before));
    EXPECT_EQ(f.Layout.FieldFont, before.FieldFont);
}

// FieldFont 1034 is shown as size 10 with bold checked, the bold flag being 1024 (1024 + 10).
TEST_F(LayoutPanel, FieldSelectionShowsTheSlotInTheUsersNumberFormat)
{
    for (const char* localeName : {"C", "bg_BG"}) {
        QLocale::setDefault(QLocale(localeName));
        TForm1& f = formWithRecords();
        f.Bset->click();
        f.Layout.FieldFont[0] = 1034;
        select(f, 0);
        // Ten clicks of 0.1 mm move slot 0 from 47 to 48 mm.
        for (int i = 0; i < 10; ++i)
            f.Bright->click();
        EXPECT_EQ(f.Ex->text(), QLocale().decimalPoint() == "," ? "48,00" : "48.00") << localeName;
        EXPECT_EQ(f.Ey->text(), QLocale().toString(21.0, 'f', 2));
        EXPECT_EQ(f.Efs->text(), "10");
        EXPECT_TRUE(f.CheckBox4->isChecked());
        EXPECT_DOUBLE_EQ(f.Layout.FieldX[0], 48.0);
    }
}

// In print mode slot 6 switches to the back and shows the back text edit, and another slot
// switches to the front again.
TEST_F(LayoutPanel, SlotSixSwitchesSidesInPrintMode)
{
    TForm1& f = formWithRecords();
    f.StringGrid1DblClick();
    select(f, 6);
    EXPECT_EQ(f.Panel.BackSide, 1);
    EXPECT_TRUE(f.ed_back->isVisible());
    select(f, 2);
    EXPECT_EQ(f.Panel.BackSide, 0);
    EXPECT_FALSE(f.ed_back->isVisible());

    // The side button in setup mode leaves the back text edit as it was.
    f.Bset->click();
    f.Bback->click();
    EXPECT_EQ(f.Panel.BackSide, 1);
    EXPECT_FALSE(f.ed_back->isVisible());
    f.Bback->click();
    EXPECT_EQ(f.Panel.BackSide, 0);
}

// Clicking inside a slot's box on the preview selects that slot with any mouse button; a click
// outside every box keeps the selection.
TEST_F(LayoutPanel, ClickOnThePreviewSelectsASlot)
{
    TForm1& f = formWithRecords();
    f.Bset->click();
    // Slot 0's box at 96 dpi: 177..253 across, 79..92 down.
    QTest::mouseClick(f.Image1, Qt::LeftButton, {}, QPoint(200, 85));
    EXPECT_EQ(f.CBfilds->currentIndex(), 0);
    EXPECT_EQ(f.Ex->text(), "47.00");
    QTest::mouseClick(f.Image1, Qt::RightButton, {}, QPoint(60, 100)); // any button; the photo frame
    EXPECT_EQ(f.CBfilds->currentIndex(), 7);
    QTest::mouseClick(f.Image1, Qt::LeftButton, {}, QPoint(5, 200)); // no box: nothing changes
    EXPECT_EQ(f.CBfilds->currentIndex(), 7);
    // The selected box is drawn blue.
    const QColor edge = previewPixel(f, QPoint(15, 100));
    EXPECT_EQ(edge, QColor(0, 0, 255));
}

// Holding a button repeats through Timer1 ticks: 20 ticks of Bright give 12 steps of 0.1 mm and 5
// ticks only one, so a run of ticks passes before repeating starts; 20 ticks of BfontUp take the
// font from 8 to 11.
TEST_F(LayoutPanel, HeldButtonsRepeat)
{
    struct Case {
        // A pointer to member, so each case picks its button from the fresh form.
        QPushButton* TForm1::*button;
        int ticks;
        double x;
        std::int32_t font;
    };
    const Case cases[] = {
        {&TForm1::Bright, 20, 47 + 1.2, 8},
        {&TForm1::BfontUp, 20, 47, 11},
        {&TForm1::Bright, 5, 47 + 0.1, 8},
    };
    for (const auto& c : cases) {
        TForm1& f = formWithRecords();
        f.Bset->click();
        select(f, 0);
        QPushButton* button = f.*c.button;
        QTest::mousePress(button, Qt::LeftButton);
        EXPECT_TRUE(f.Timer1->isActive());
        for (int t = 0; t < c.ticks; ++t)
            f.Timer1Timer();
        QTest::mouseRelease(button, Qt::LeftButton);
        EXPECT_FALSE(f.Timer1->isActive());
        // The release clears Timer1Tag as well as stopping the timer, so stray ticks afterwards
        // move nothing.
        EXPECT_EQ(f.Timer1Tag, 0);
        EXPECT_NEAR(f.Layout.FieldX[0], c.x, 1e-9);
        EXPECT_EQ(f.Layout.FieldFont[0], c.font);
        // Nothing is held after the release.
        f.Timer1Timer();
        f.Timer1Timer();
        EXPECT_NEAR(f.Layout.FieldX[0], c.x, 1e-9);
    }
}

// Right after Bset no slot has been picked, so nudges, a height step and a bold click must leave
// the layout unchanged.
TEST_F(LayoutPanel, NudgesWithoutASlotChangeNothing)
{
    TForm1& f = formWithRecords();
    f.Bset->click();
    const layout::CardLayout before = f.Layout;
    for (QPushButton* b : {f.Bup, f.Bright, f.BfontUp, f.BheightDown})
        b->click();
    QTest::mouseClick(f.CheckBox4, Qt::LeftButton);
    EXPECT_EQ(layout::dimensionsBytes(f.Layout), layout::dimensionsBytes(before));
    EXPECT_EQ(f.Layout.FieldFont, before.FieldFont);
}

// Only a mouse click writes the box's state into the font. Space unchecks the box and leaves 1032.
// The next click checks it again and keeps 1032. The click after that unchecks it and gives 1032 -
// 1024 = 8.
TEST_F(LayoutPanel, BoldFollowsTheMouseOnly)
{
    TForm1& f = formWithRecords();
    f.StringGrid1DblClick(); // works in print mode too
    select(f, 3);
    QTest::mouseClick(f.CheckBox4, Qt::LeftButton);
    EXPECT_TRUE(f.CheckBox4->isChecked());
    EXPECT_EQ(f.Layout.FieldFont[3], 1032);
    f.CheckBox4->setFocus();
    QTest::keyClick(f.CheckBox4, Qt::Key_Space); // the keyboard toggles the box only
    EXPECT_FALSE(f.CheckBox4->isChecked());
    EXPECT_EQ(f.Layout.FieldFont[3], 1032);
    QTest::mouseClick(f.CheckBox4, Qt::LeftButton);
    EXPECT_EQ(f.Layout.FieldFont[3], 1032);
    QTest::mouseClick(f.CheckBox4, Qt::LeftButton);
    EXPECT_EQ(f.Layout.FieldFont[3], 8);
}

// With no charset chosen the form reports "Invalid CharSet", slot 0 stays white in the preview,
// and printing gives a second message without opening the printer dialog.
TEST_F(LayoutPanel, WithoutACharsetNothingIsDrawnOrPrinted)
{
    TForm1& f = formWithRecords();
    f.CBcharset->setCurrentIndex(-1);
    f.StringGrid1DblClick();
    EXPECT_EQ(dialogs.messages, QStringList {"Invalid CharSet"});
    EXPECT_EQ(previewPixel(f, QPoint(200, 85)), QColor(Qt::white));
    f.Bprint->click();
    EXPECT_EQ(dialogs.messages.size(), 2);
    EXPECT_EQ(printers.dialogs, 0);
    EXPECT_TRUE(printers.jobTitle.isEmpty());
}

// The first "Invalid CharSet" message during a hold stops Timer1, so later ticks neither move the
// slot nor repeat the message.
TEST_F(LayoutPanel, AMessageStopsAHeldButtonFromRepeating)
{
    TForm1& f = formWithRecords();
    f.Bset->click();
    select(f, 0);
    f.CBcharset->setCurrentIndex(-1); // every redraw now says "Invalid CharSet"
    dialogs.messages.clear();
    QTest::mousePress(f.Bright, Qt::LeftButton);
    for (int t = 0; t < 10; ++t)
        f.Timer1Timer();
    EXPECT_EQ(dialogs.messages, QStringList {"Invalid CharSet"});
    EXPECT_FALSE(f.Timer1->isActive());
    const double x = f.Layout.FieldX[0];
    for (int t = 0; t < 10; ++t)
        f.Timer1Timer();
    EXPECT_EQ(f.Layout.FieldX[0], x);
    EXPECT_EQ(dialogs.messages.size(), 1);
}

// Header section 1 opens card row 2 whatever row is current in the grid.
TEST_F(LayoutPanel, DoubleClickOnARowNumberOpensThatRow)
{
    TForm1& f = formWithRecords();
    f.StringGrid1->setCurrentGridRow(3);
    emit f.StringGrid1->verticalHeader()->sectionDoubleClicked(1);
    EXPECT_TRUE(f.Panel1->isVisible());
    EXPECT_EQ(f.Panel.CardRow, 2);
}

// A too long title is warned of in LabelWarning between the preview's bottom and the panel's
// bottom, never in a box, and only in print mode.
TEST_F(LayoutPanel, LongTextWarnsUnderThePreviewInPrintModeOnly)
{
    const QString titleWarning = "Текстът в поле \"Длъжност\" е много дълъг. Възможно е да излезе извън границите на полето.";
    const QString backWarning
        = "Текстът в поле \"Допълнителен текст\" е много дълъг. Възможно е да излезе извън границите на полето.";
    TForm1& f = createForm();
    f.show();
    open(writeRecords("long.csv", "К-1;ЕДНА МНОГО МНОГО МНОГО ДЪЛГА ДЛЪЖНОСТ ЗА ТАЗИ КАРТА;Склад;ИВАН ПЕТРОВ;01.02.2003\r\n"));
    f.StringGrid1DblClick();
    EXPECT_TRUE(dialogs.messages.isEmpty()); // no box
    EXPECT_TRUE(f.LabelWarning->isVisible());
    EXPECT_EQ(f.LabelWarning->text(), titleWarning);
    EXPECT_GE(f.LabelWarning->y(), f.Image1->geometry().bottom());
    EXPECT_LE(f.LabelWarning->geometry().bottom(), f.Panel1->height());
    // (177, 85) is the left edge of slot 0's box, still drawn black behind the warning.
    EXPECT_EQ(previewPixel(f, QPoint(177, 85)), QColor(Qt::black)); // the card is drawn behind it
    f.Bset->click();
    EXPECT_FALSE(f.LabelWarning->isVisible());

    // Every key typed into the back text stays there while the warning shows.
    f.StringGrid1DblClick();
    select(f, 6);
    f.ed_back->setFocus();
    const QString typed(81, QChar(u'Ш'));
    typeText(f.ed_back, typed);
    EXPECT_EQ(f.ed_back->text(), typed);
    EXPECT_TRUE(dialogs.messages.isEmpty());
    EXPECT_EQ(f.LabelWarning->text(), backWarning);
}

// Each print of a too long text asks once: No prints nothing and Yes prints the job.
TEST_F(LayoutPanel, PrintingATooLongTextAsksOnceFirst)
{
    using Answer = Dialogs::Answer;
    TForm1& f = createForm();
    open(writeRecords("long.csv", "К-1;ЕДНА МНОГО МНОГО МНОГО ДЪЛГА ДЛЪЖНОСТ ЗА ТАЗИ КАРТА;Склад;ИВАН ПЕТРОВ;01.02.2003\r\n"));
    f.StringGrid1DblClick();
    dialogs.confirmAnswers = {Answer::No};
    f.Bprint->click();
    EXPECT_EQ(dialogs.confirmations.size(), 1);
    EXPECT_EQ(printers.dialogs, 0); // no job
    dialogs.confirmAnswers = {Answer::Yes};
    f.Bprint->click();
    EXPECT_EQ(dialogs.confirmations.size(), 2);
    EXPECT_EQ(printers.jobTitle, "PrintTarsel");
}

// A cancelled printer dialog prints nothing; an answer of 3 gives three copies on the chosen
// printer, index 1.
TEST_F(LayoutPanel, PrintSendsOnePageTitledPrintTarsel)
{
    printers.installed = {"Office", "Cards"};
    TForm1& f = formWithRecords();
    f.CBprinter->setCurrentIndex(1);
    f.StringGrid1DblClick();

    printers.dialogAnswer = std::nullopt; // cancelled: nothing printed
    f.Bprint->click();
    EXPECT_EQ(printers.dialogs, 1);
    EXPECT_TRUE(printers.jobTitle.isEmpty());

    printers.dialogAnswer = 3;
    printers.selections.clear();
    f.Bprint->click();
    EXPECT_EQ(printers.selections, std::vector<int> {1});
    EXPECT_EQ(printers.jobTitle, "PrintTarsel");
    EXPECT_EQ(printers.jobCopies, 3);
    // Something was drawn where slot 0's text starts: 50 mm + 47 mm across at 600 dpi.
    const QImage& page = printers.page;
    bool inked = false;
    for (int x = 2291; x < 2291 + 472 && !inked; ++x)
        for (int y = 1903; y < 1903 + 60 && !inked; ++y)
            inked = page.pixelColor(x, y) != QColor(Qt::white);
    EXPECT_TRUE(inked);
}

// Closing only hides the panel; reopening restores the slot, the side and the back text with its
// edit shown.
TEST_F(LayoutPanel, ClosingThePanelKeepsItsState)
{
    TForm1& f = formWithRecords();
    f.StringGrid1DblClick();
    select(f, 6);
    f.ed_back->setText("чл. 70");
    f.Bclose->click();
    EXPECT_FALSE(f.Panel1->isVisible());
    f.StringGrid1DblClick();
    EXPECT_EQ(f.CBfilds->currentIndex(), 6);
    EXPECT_EQ(f.Panel.BackSide, 1);
    EXPECT_EQ(f.ed_back->text(), "чл. 70");
    EXPECT_TRUE(f.ed_back->isVisible());
}

// setCurrentIndex does not emit activated, so the test emits it to pass on the choice at once,
// while the printer's dpi is read again only when the panel is next opened.
TEST_F(LayoutPanel, PrinterChoiceTakesEffectAtOnce)
{
    printers.installed = {"Office", "Cards"};
    TForm1& f = formWithRecords();
    f.Bset->click();
    f.CBprinter->setCurrentIndex(1);
    emit f.CBprinter->activated(1);
    EXPECT_EQ(printers.selections.back(), 1);
    printers.dpi = {300, 300};
    EXPECT_EQ(f.Panel.PrnDpiX, 600); // read again at the next opening only
    f.Bset->click();
    EXPECT_EQ(f.Panel.PrnDpiX, 300);
}

// Closing the form writes the back text into Options.ini as a back-text line, and the next form
// reads it back into the edit.
TEST_F(LayoutPanel, TheBackTextIsKeptForTheNextRunAndItsEmptyBoxSaysWhatItIsFor)
{
    TForm1& f = formWithRecords();
    EXPECT_EQ(f.ed_back->placeholderText(), "Текст на гърба");
    f.StringGrid1DblClick();
    select(f, 6);
    f.ed_back->setFocus();
    typeText(f.ed_back, "чл. 70, ал. 1");
    EXPECT_TRUE(f.close());
    EXPECT_NE(readBytes("Options.ini").find("back-text=чл. 70, ал. 1\n"), std::string::npos);

    TForm1& again = formWithRecords();
    EXPECT_EQ(again.ed_back->text(), "чл. 70, ал. 1");
}

// The chosen photo folder's name is shown 5 pixels left of Bphotos and centred on it, with the
// full path as its tooltip.
TEST_F(LayoutPanel, ThePhotoFolderIsShownBesideItsButton)
{
    QDir(dir.path()).mkpath("Снимки 2024");
    TForm1& f = formWithRecords();
    f.StringGrid1DblClick();
    EXPECT_FALSE(f.LabelPhotos->isVisible()); // none chosen yet
    dialogs.folderAnswers.push_back(path("Снимки 2024"));
    f.Bphotos->click();
    EXPECT_TRUE(f.LabelPhotos->isVisible());
    EXPECT_EQ(f.LabelPhotos->text(), "Снимки 2024");
    EXPECT_EQ(f.LabelPhotos->toolTip(), path("Снимки 2024"));
    EXPECT_EQ(f.LabelPhotos->geometry().right() + 1 + 5, f.Bphotos->x()); // just left of the button
    EXPECT_EQ(f.LabelPhotos->y() + f.LabelPhotos->height() / 2, f.Bphotos->y() + f.Bphotos->height() / 2);

    // The back's text takes its place: the back has no photo.
    select(f, 6);
    EXPECT_TRUE(f.ed_back->isVisible());
    EXPECT_FALSE(f.LabelPhotos->isVisible());
    select(f, 0);
    EXPECT_TRUE(f.LabelPhotos->isVisible());

    // And again at the next run.
    EXPECT_TRUE(f.close());
    TForm1& again = formWithRecords();
    again.Bset->click();
    EXPECT_EQ(again.LabelPhotos->text(), "Снимки 2024");
    EXPECT_TRUE(again.LabelPhotos->isVisible());
}
