// The code in the layout panel: chosen in the code's row, selected as "Код" in the field
// list or by a click on it, moved and sized by the nudge buttons (held too), and kept
// in Card.ini.
#include "FormFixture.h"

#include "CardCode.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

const std::string Records = "К-1;ИНЖЕНЕР;Склад;ИВАН ПЕТРОВ ИВАНОВ;01.02.2003\r\n";

class CodePanel : public FormFixture {
protected:
    // Dark pixels of the preview inside the code's box, the box's outline left out.
    static int darkInCode(TForm1& f)
    {
        const QImage image = f.Image1->pixmap().toImage();
        const output::FieldBox box = output::previewCodeBox(f.Layout, f.cardCode(), output::imageDpi(f.Panel));
        int dark = 0;
        for (int y = box.top + 3; y < box.bottom - 3; ++y)
            for (int x = box.left + 3; x < box.right - 3; ++x)
                dark += qGray(image.pixel(x, y)) < 64;
        return dark;
    }

    static void choose(QComboBox* box, const QString& text)
    {
        box->setCurrentIndex(box->findText(text));
        emit box->activated(box->currentIndex());
    }
};

} // namespace

TEST_F(CodePanel, ChosenMovedAndKept)
{
    TForm1& f = shownFormWith(Records);
    f.Bset->click();
    for (QWidget* w : std::initializer_list<QWidget*> {f.CBcode, f.EcodeField, f.CheckCodeBack}) {
        EXPECT_TRUE(w->isVisible());
        EXPECT_GT(w->y(), f.Bbackground->geometry().bottom());
        EXPECT_LT(w->geometry().bottom(), f.Panel1->height());
    }
    EXPECT_EQ(f.CBcode->currentText(), "Без код");
    EXPECT_EQ(f.EcodeField->text(), "{1}");

    choose(f.CBcode, "QR Code");
    EXPECT_GT(darkInCode(f), 100); // drawn on the preview, with the sample card's number

    // Selected from the list: its box in the edits, and no font to set.
    f.CBfilds->setCurrentIndex(output::CodeElement);
    f.CBfildsSelect();
    const layout::CodeBox drawn = layout::codeBox(f.Layout, f.cardCode());
    EXPECT_EQ(f.Ex->text(), QLocale().toString(drawn.x, 'f', 2));
    EXPECT_FALSE(f.BfontUp->isEnabled());
    EXPECT_FALSE(f.CheckBox4->isEnabled());
    EXPECT_FALSE(f.CheckShrink->isEnabled());

    // Three steps left and one wider, the last two by a held button's repeat.
    f.Bleft->click();
    f.BupMouseDown(f.Bleft);
    for (int tick = 0; tick < 11; ++tick)
        f.Timer1Timer();
    f.BupMouseUp();
    f.BwigthUp->click();
    ASSERT_TRUE(f.cardCode().box);
    EXPECT_NEAR(f.cardCode().box->x, drawn.x - 0.3, 1e-9);
    EXPECT_NEAR(f.cardCode().box->width, drawn.width + 0.1, 1e-9);
    EXPECT_EQ(f.Ex->text(), QLocale().toString(drawn.x - 0.3, 'f', 2));
    EXPECT_EQ(f.Layout.FieldX, layout::CardLayout().FieldX); // no field moved with it
    EXPECT_EQ(f.Layout.FieldW, layout::CardLayout().FieldW);

    // A click on a field, then on the code, selects each.
    const output::FieldBox box = output::previewCodeBox(f.Layout, f.cardCode(), output::imageDpi(f.Panel));
    const output::FieldBox name = output::fieldBox(f.Layout, layout::NameSlot, output::imageDpi(f.Panel));
    f.Image1MouseDown({(name.left + name.right) / 2, (name.top + name.bottom) / 2});
    EXPECT_EQ(f.CBfilds->currentIndex(), layout::NameSlot);
    EXPECT_TRUE(f.BfontUp->isEnabled());
    f.Image1MouseDown({(box.left + box.right) / 2, (box.top + box.bottom) / 2});
    EXPECT_EQ(f.CBfilds->currentIndex(), output::CodeElement);

    // Its fields: a pattern is taken, a text that names none is not.
    f.EcodeField->setText("{1}/{5}");
    emit f.EcodeField->editingFinished();
    f.EcodeField->setText("без поле");
    emit f.EcodeField->editingFinished();
    EXPECT_EQ(f.EcodeField->text(), "{1}/{5}");

    // To the back: the panel turns with the selected code.
    f.CheckCodeBack->click();
    EXPECT_TRUE(output::showsBack(f.Panel));
    EXPECT_GT(darkInCode(f), 100);

    EXPECT_TRUE(f.close());
    const std::string saved = readBytes("Card.ini");
    for (const char* line : {"code=qr\n", "code-field={1}/{5}\n", "code-side=back\n", "code-width="})
        EXPECT_NE(saved.find(line), std::string::npos) << line << "\n" << saved;

    TForm1& again = shownFormWith(Records);
    again.Bset->click();
    EXPECT_EQ(again.CBcode->currentText(), "QR Code");
    EXPECT_EQ(again.EcodeField->text(), "{1}/{5}");
    EXPECT_TRUE(again.CheckCodeBack->isChecked());
    ASSERT_TRUE(again.cardCode().box);
    EXPECT_NEAR(again.cardCode().box->x, drawn.x - 0.3, 1e-9);
}

TEST_F(CodePanel, NoCodeDrawsNothingAndLeavesCardIniAlone)
{
    TForm1& f = shownFormWith(Records);
    f.Bset->click();
    f.CBfilds->setCurrentIndex(output::CodeElement);
    f.CBfildsSelect();
    EXPECT_EQ(darkInCode(f), 0);
    EXPECT_TRUE(f.close());
    EXPECT_FALSE(QFile::exists(path("Card.ini")));
}
