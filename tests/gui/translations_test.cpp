// The toolkit's words in the operator's language: under a Bulgarian desktop a question
// box speaks one language, and the program's own captions stay as they are.
#include "FormFixture.h"

#include "QtPlatform.h"
#include "Translations.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

namespace {

// The title and button texts of the question box `ask` shows, which is then closed.
std::pair<QString, QStringList> questionBoxWords()
{
    std::pair<QString, QStringList> words;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible()) {
                look.stop();
                words.first = box->windowTitle();
                for (QAbstractButton* button : box->buttons())
                    words.second << button->text().remove('&');
                box->reject();
            }
    });
    look.start(10);
    QtDialogs().ask(nullptr, "Да се продължи ли?", Dialogs::Buttons::YesNoCancel, Dialogs::Answer::Yes);
    return words;
}

class Translations : public FormFixture {
protected:
    void TearDown() override { installTranslations(QLocale::c()); } // the words as written
};

} // namespace

TEST_F(Translations, AQuestionBoxUnderABulgarianDesktopSpeaksBulgarianOnly)
{
    installTranslations(QLocale("bg_BG"));
    const auto [title, buttons] = questionBoxWords();
    EXPECT_EQ(title, "Потвърждение");
    EXPECT_TRUE(buttons.contains("Да")) << buttons.join(',').toStdString();
    EXPECT_TRUE(buttons.contains("Не")) << buttons.join(',').toStdString();

    // Without a translation for the desktop's language, the words as written.
    installTranslations(QLocale("en_GB"));
    EXPECT_EQ(questionBoxWords().first, "Confirm");
}

TEST_F(Translations, TheProgramsOwnCaptionsStayAndTheCharacterSetsSayWhatTheyMean)
{
    installTranslations(QLocale("bg_BG"));
    TForm1& f = createForm();
    EXPECT_EQ(f.Bprint->text(), "Print");
    EXPECT_EQ(f.CheckBox4->text(), "Bold");
    EXPECT_EQ(f.btn_ok->text(), "Ok");
    EXPECT_EQ(f.Label5->text(), "CharSet");
    EXPECT_EQ(f.CheckBox1->text(), "Изчисти доп. инфо е полето на името");

    ASSERT_EQ(f.CBcharset->count(), 19);
    EXPECT_EQ(f.CBcharset->itemText(15), "RUSSIAN_CHARSET"); // the values stay
    EXPECT_EQ(f.CBcharset->itemData(15, Qt::ToolTipRole).toString(), "Кирилица (Windows-1251)");
    for (int i = 0; i < f.CBcharset->count(); ++i)
        EXPECT_FALSE(f.CBcharset->itemData(i, Qt::ToolTipRole).toString().isEmpty()) << i;
    f.CBcharset->setCurrentIndex(15);
    EXPECT_EQ(f.CBcharset->toolTip(), "Кирилица (Windows-1251)");
}
