// Photos in the window: the folder chosen in the layout panel, the photo in the preview,
// the warning for a photo that cannot be read, the tick that prints it, and the check.
#include "FormFixture.h"
#include "PhotoFiles.h"

#include "ListGridView.h"
#include "QtText.h"

#include "OptionsFile.h"
#include "Placement.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

namespace {

const std::string Records = "К-1;ИНЖЕНЕР;Склад;ИВАН ПЕТРОВ ИВАНОВ;01.02.2003\r\n"
                            "К-2;ШОФЬОР;Склад;МАРИЯ ТОДОРОВА;04.05.2006\r\n";

class WindowPhotos : public FormFixture {
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        ASSERT_TRUE(QDir(dir.path()).mkdir("photos"));
        photos = localPath(path("photos"));
        // Solid red: wherever the photo lands, it can be told from the card.
        ::writeBytes(photos / "К-1.jpg", jpeg(twoHalves(60, 80, Qt::red, Qt::red)));
        ::writeBytes(photos / "к-2.PNG", QByteArray("not a picture"));
    }

    TForm1& formWithRecords() { return shownFormWith(Records); }

    // Opens the card panel in print mode for a row.
    static void showCard(TForm1& f, int row)
    {
        f.StringGrid1->setCurrentGridRow(row);
        f.StringGrid1DblClick();
    }

    void choosePhotoFolder(TForm1& f)
    {
        dialogs.folderAnswers.push_back(QFile::decodeName(photos.c_str()));
        f.Bphotos->click();
    }

    // The preview's colour at the centre of the photo's box.
    static QColor photoBoxCentre(TForm1& f)
    {
        const output::FieldBox box = output::fieldBox(f.Layout, layout::PhotoSlot, output::imageDpi(f.Panel));
        return f.Image1->pixmap().toImage().pixelColor((box.left + box.right) / 2, (box.top + box.bottom) / 2);
    }

    static bool redOnPrintedPage(const QImage& page)
    {
        for (int y = 0; y < page.height(); y += 2)
            for (int x = 0; x < page.width(); x += 2) {
                const QColor c = page.pixelColor(x, y);
                if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
                    return true;
            }
        return false;
    }

    std::filesystem::path photos;
};

} // namespace

TEST_F(WindowPhotos, TheChosenFolderShowsTheRecordsPhotoInThePreview)
{
    TForm1& f = formWithRecords();
    showCard(f, 1);
    EXPECT_NE(photoBoxCentre(f), QColor(Qt::red)) << "no folder chosen: the frame only";

    choosePhotoFolder(f);
    EXPECT_EQ(dialogs.folderCaptions, QStringList {"Папка със снимки"});
    const QColor shown = photoBoxCentre(f);
    EXPECT_GT(shown.red(), 200);
    EXPECT_LT(shown.green(), 60);
    EXPECT_FALSE(f.LabelWarning->isVisible());

    // Cancelling the dialog keeps the folder.
    dialogs.folderAnswers.push_back(std::nullopt);
    f.Bphotos->click();
    EXPECT_GT(photoBoxCentre(f).red(), 200);

    // Setup mode never shows a photo.
    f.BcloseClick();
    f.Bset->click();
    ASSERT_TRUE(f.Panel.SetupMode);
    EXPECT_NE(photoBoxCentre(f), QColor(Qt::red));
}

TEST_F(WindowPhotos, APhotoThatCannotBeReadIsNamedOnTheWarningLine)
{
    TForm1& f = formWithRecords();
    choosePhotoFolder(f);
    showCard(f, 2);
    EXPECT_TRUE(f.LabelWarning->isVisible());
    EXPECT_TRUE(f.LabelWarning->text().startsWith("Снимката не може да бъде прочетена: к-2.PNG"))
        << f.LabelWarning->text().toStdString();
    EXPECT_TRUE(dialogs.messages.isEmpty()) << "the warning is not a message box";

    f.BcloseClick();
    showCard(f, 1);
    EXPECT_FALSE(f.LabelWarning->isVisible());
}

TEST_F(WindowPhotos, TheTickPrintsThePhotoAndIsKeptWithTheFolder)
{
    {
        TForm1& f = formWithRecords();
        choosePhotoFolder(f);
        showCard(f, 1);
        EXPECT_FALSE(f.CheckPhotos->isChecked()) << "not ticked by default";
        f.Bprint->click();
        EXPECT_FALSE(redOnPrintedPage(printers.page)) << "without the tick the photo never prints";

        f.CheckPhotos->click();
        printers.page = {};
        f.Bprint->click();
        EXPECT_TRUE(printers.jobEnded);
        EXPECT_TRUE(redOnPrintedPage(printers.page)) << "the photo printed in its box";
        f.BcloseClick();
        form->close();
    }
    form.reset();

    TForm1& again = shownFormWith(Records);
    showCard(again, 1);
    EXPECT_TRUE(again.CheckPhotos->isChecked());
    EXPECT_GT(photoBoxCentre(again).red(), 200) << "the folder is kept across runs";
}

TEST_F(WindowPhotos, TheCheckBeforePrintingNamesMissingAndUnreadablePhotos)
{
    TForm1& f = formWithRecords();
    choosePhotoFolder(f);
    showCard(f, 2);
    f.CheckPhotos->click();
    f.BcloseClick();

    // The card of row 2: its photo cannot be read; the operator is asked first.
    showCard(f, 2);
    dialogs.confirmAnswers.push_back(Dialogs::Answer::No);
    f.Bprint->click();
    ASSERT_EQ(dialogs.confirmations.size(), 1);
    EXPECT_TRUE(dialogs.confirmations[0].contains("к-2.PNG")) << dialogs.confirmations[0].toStdString();
    EXPECT_TRUE(printers.jobTitle.isEmpty()) << "No prints nothing";

    // The whole list: row 2's photo unreadable, a third record without a photo.
    f.BcloseClick();
    open(writeRecords("list3.csv", Records + "К-3;ТЕХНИК;Склад;ПЕТЪР ПЕТРОВ;10.11.2012\r\n"));
    BatchChoice all;
    dialogs.batchAnswers = {all};
    f.PrintAllClick();
    ASSERT_FALSE(dialogs.batchChecks.empty());
    const QString check = dialogs.batchChecks.back().join('\n');
    EXPECT_TRUE(check.contains("Ред 2")) << check.toStdString();
    EXPECT_TRUE(check.contains("Ред 3")) << check.toStdString();
    EXPECT_FALSE(check.contains("Ред 1")) << check.toStdString();
}
