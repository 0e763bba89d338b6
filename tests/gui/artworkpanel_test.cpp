// The layout panel's artwork row: the shrink box of the selected slot, the smallest
// size, and the shown side's background, kept in Card.ini; the preview draws the
// background and says once, on its warning line, when it cannot be read.
#include "FormFixture.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QTest>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

const std::string Records = "К-1;ИНЖЕНЕР;Склад;ИВАН ПЕТРОВ ИВАНОВ;01.02.2003\r\n";

class ArtworkPanel : public FormFixture {
protected:
    QColor previewPixel(TForm1& f, QPoint at) { return f.Image1->pixmap().toImage().pixelColor(at); }
};

} // namespace

TEST_F(ArtworkPanel, RowUnderTheSizesInSetupModeOnlyAndNothingElseMoves)
{
    TForm1& f = shownFormWith(Records);
    f.Bset->click();
    EXPECT_EQ(f.GroupBox2->y(), 333);
    EXPECT_EQ(f.CheckBox4->geometry(), QRect(137, 76, 45, 17));
    for (QWidget* w : std::initializer_list<QWidget*> {f.CheckShrink, f.EshrinkMin, f.Bbackground, f.BclearBackground}) {
        EXPECT_TRUE(w->isVisible());
        EXPECT_GT(w->y(), f.GroupBox2->geometry().bottom());
        EXPECT_LT(w->geometry().bottom(), f.Panel1->height());
    }
    EXPECT_FALSE(f.CheckShrink->isEnabled()); // no slot selected
    EXPECT_EQ(f.EshrinkMin->text(), "6");
    f.Bclose->click();
    f.StringGrid1DblClick();
    EXPECT_FALSE(f.CheckShrink->isVisible());
    EXPECT_FALSE(f.Bbackground->isVisible());
}

TEST_F(ArtworkPanel, ChoicesReachThePreviewAndCardIni)
{
    const QString svg = writeBytes("фон.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='85' height='55'>"
                                              "<rect width='85' height='55' fill='#dc00dc'/></svg>");
    TForm1& f = shownFormWith(Records);
    f.Bset->click();
    f.CBfilds->setCurrentIndex(1);
    f.CBfildsSelect();
    EXPECT_TRUE(f.CheckShrink->isEnabled());
    f.CheckShrink->click();
    f.EshrinkMin->setText("6,5");
    emit f.EshrinkMin->editingFinished();
    EXPECT_EQ(f.EshrinkMin->text(), "6,5");
    f.EshrinkMin->setText("много");
    emit f.EshrinkMin->editingFinished();
    EXPECT_EQ(f.EshrinkMin->text(), "6,5"); // not a size: the one there was

    EXPECT_EQ(previewPixel(f, {2, 2}), QColor(Qt::white));
    dialogs.openAnswers.push_back(svg);
    f.Bbackground->click();
    EXPECT_EQ(previewPixel(f, {2, 2}), QColor(220, 0, 220));
    EXPECT_EQ(f.LabelBackground->text(), "фон.svg");
    f.Bback->click(); // the back has none of its own
    EXPECT_EQ(previewPixel(f, {2, 2}), QColor(Qt::white));
    f.Bback->click();

    EXPECT_TRUE(f.close());
    const std::string saved = readBytes("Card.ini");
    EXPECT_NE(saved.find("background-front=" + svg.toStdString() + "\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("shrink-1=1\n"), std::string::npos);
    EXPECT_NE(saved.find("shrink-min=6.5\n"), std::string::npos);

    TForm1& again = shownFormWith(Records);
    again.Bset->click();
    EXPECT_EQ(previewPixel(again, {2, 2}), QColor(220, 0, 220));
    again.BclearBackground->click();
    EXPECT_EQ(previewPixel(again, {2, 2}), QColor(Qt::white));
}

TEST_F(ArtworkPanel, TheShrinkBoxTicksTheSlotTheFieldListMarks)
{
    TForm1& f = shownFormWith(Records);
    f.Bset->click();
    // "Фамилия" chosen in the field list's list, then slot 0 by a click on its box.
    f.CBfilds->showPopup();
    QAbstractItemView* list = f.CBfilds->view();
    const QRect surname = list->visualRect(list->model()->index(layout::SurnameSlot, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, surname.center());
    ASSERT_EQ(f.CBfilds->currentIndex(), layout::SurnameSlot);
    QTest::mouseClick(f.Image1, Qt::LeftButton, {}, QPoint(200, 85)); // slot 0's box at 96 dpi
    ASSERT_EQ(f.CBfilds->currentIndex(), 0);
    EXPECT_EQ(list->currentIndex().row(), 0);

    // The panel opens again with the list on the slot the preview shows.
    f.Bclose->click();
    f.Bset->click();
    EXPECT_EQ(list->currentIndex().row(), 0);
    EXPECT_TRUE(list->selectionModel()->isRowSelected(0, {}));
    EXPECT_FALSE(list->selectionModel()->isRowSelected(layout::SurnameSlot, {}));
    QTest::mouseClick(f.CheckShrink, Qt::LeftButton, {}, QPoint(5, f.CheckShrink->height() / 2));
    EXPECT_TRUE(f.CheckShrink->isChecked());

    EXPECT_TRUE(f.close());
    const std::string saved = readBytes("Card.ini");
    EXPECT_NE(saved.find("shrink-0=1\n"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("shrink-4=1"), std::string::npos) << saved;
}

TEST_F(ArtworkPanel, AnUnreadableBackgroundIsSaidUnderThePreview)
{
    writeBytes("Card.ini", "background-front=" + path("missing.png").toStdString() + "\n");
    TForm1& f = shownFormWith(Records);
    f.StringGrid1DblClick();
    EXPECT_TRUE(f.LabelWarning->isVisible());
    EXPECT_TRUE(f.LabelWarning->text().startsWith("Фонът на лицето не може да бъде прочетен: " + path("missing.png")))
        << f.LabelWarning->text().toStdString();
    EXPECT_EQ(previewPixel(f, {2, 2}), QColor(Qt::white));
}
