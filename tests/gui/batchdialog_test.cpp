// The batch print dialog of the window: shown at once, the check following in the
// background, and a change of the back text or the side measuring no card again.
#include "FormFixture.h"

#include "QtPlatform.h"

#include <QComboBox>
#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <utility>
#include <vector>

namespace {

// A list whose every card has a job title too long for its box.
std::string longList(int rows)
{
    std::string list;
    for (int i = 1; i <= rows; ++i)
        list += "К-" + std::to_string(i) + ";ЕДНА МНОГО МНОГО МНОГО ДЪЛГА ДЛЪЖНОСТ ЗА ТАЗИ КАРТА;Склад;ИВАН ПЕТРОВ;01.02.2003\r\n";
    return list;
}

class BatchDialog : public FormFixture {
protected:
    // The window's batch dialog is the real one: `atShow` runs as it shows, before it
    // handles any event, and `drive` right after, to answer it.
    void driveTheDialog(std::function<void(QDialog&)> atShow, std::function<void(QDialog&)> drive)
    {
        dialogs.batchDialog = [atShow, drive](QWidget* parent, const BatchChoice& initial, const QStringList& printers,
                                              BatchCheck& check) {
            struct Driver : QObject {
                std::function<void(QDialog&)> atShow, drive;
                bool eventFilter(QObject* watched, QEvent* event) override
                {
                    auto* dialog = qobject_cast<QDialog*>(watched);
                    if (event->type() == QEvent::Show && dialog && dialog->windowTitle() == "Печат на карти" && drive) {
                        std::exchange(atShow, nullptr)(*dialog);
                        QTimer::singleShot(0, dialog, [once = std::exchange(drive, nullptr), dialog] { once(*dialog); });
                    }
                    return false;
                }
            } driver;
            driver.atShow = atShow;
            driver.drive = drive;
            qApp->installEventFilter(&driver);
            const auto answer = QtDialogs().batchPrint(parent, initial, printers, check);
            qApp->removeEventFilter(&driver);
            return answer;
        };
    }
    static bool checking(QDialog& dialog)
    {
        auto* progress = dialog.findChild<QProgressBar*>();
        return progress && progress->isVisibleTo(&dialog);
    }
    static void waitForTheCheck(QDialog& dialog)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !checking(dialog); }, 60000));
    }
    static QString problems(QDialog& dialog) { return dialog.findChild<QPlainTextEdit*>()->toPlainText(); }
    static QPushButton* button(QDialog& dialog, const QString& text)
    {
        for (QPushButton* b : dialog.findChildren<QPushButton*>())
            if (b->text() == text)
                return b;
        return nullptr;
    }
    static bool says(QDialog& dialog, const QString& text)
    {
        for (QLabel* label : dialog.findChildren<QLabel*>())
            if (label->text() == text)
                return true;
        return false;
    }
};

} // namespace

TEST_F(BatchDialog, ShowsAtOnceAndAChangeOfTheBackTextMeasuresNoCardAgain)
{
    TForm1& f = shownFormWith(longList(2000));
    bool checkingAsItShowed = false;
    driveTheDialog([&](QDialog& dialog) { checkingAsItShowed = checking(dialog); },
                   [&](QDialog& dialog) {
                       waitForTheCheck(dialog);
                       EXPECT_EQ(problems(dialog).count('\n') + 1, 2000); // every card's title
                       EXPECT_TRUE(problems(dialog).startsWith("Ред 1: текстът в поле \"Длъжност\" е много дълъг."));

                       // Both sides, then a back text typed key by key: answered at once from
                       // what the check measured, with no printer set up and no background again.
                       dialog.findChild<QComboBox*>()->setCurrentIndex(2);
                       const std::size_t setUps = printers.setUps.size();
                       auto* back = dialog.findChild<QLineEdit*>();
                       back->setFocus();
                       typeText(back, QString(90, QChar(u'Ш')));
                       EXPECT_FALSE(checking(dialog));
                       EXPECT_EQ(printers.setUps.size(), setUps);
                       EXPECT_EQ(problems(dialog).count("\"Текст на гърба\" е много дълъг"), 2000);
                       dialog.reject();
                   });
    f.PrintAll->trigger();
    EXPECT_TRUE(checkingAsItShowed); // up before the check was done, showing its progress
    EXPECT_TRUE(dialogs.errors.isEmpty());
}

TEST_F(BatchDialog, TheCheckCanBeStoppedAndTheCardsPrintedWithoutIt)
{
    TForm1& f = shownFormWith(longList(3000));
    driveTheDialog(
        [&](QDialog& dialog) {
            QPushButton* stop = button(dialog, "Спри проверката");
            ASSERT_NE(stop, nullptr);
            stop->click();
            EXPECT_FALSE(checking(dialog));
            EXPECT_TRUE(says(dialog, "Проверката е спряна."));
        },
        [&](QDialog& dialog) {
            QPushButton* print = button(dialog, "Печат без проверка");
            ASSERT_NE(print, nullptr);
            print->click();
        });
    f.PrintAll->trigger();
    EXPECT_TRUE(dialogs.errors.isEmpty());
    EXPECT_EQ(printers.jobPages, 3000);
}

// The dialog lists the problems morvel-batch check lists for the same cards and sides:
// the front's background that cannot be read, then each card's, on both sides, the
// back's code and the back text among them.
TEST_F(BatchDialog, ListsWhatMorvelBatchCheckListsForBothSides)
{
    writeBytes("Card.ini", "code=code39\ncode-field={4}\ncode-side=back\nbackground-front="
                               + path("missing.svg").toStdString() + "\n");
    const std::string list = "К-1;ИНЖЕНЕР;Склад;ИВАН ПЕТРОВ;01.02.2003\r\n"
                             "К-2;ЕДНА МНОГО МНОГО МНОГО ДЪЛГА ДЛЪЖНОСТ ЗА ТАЗИ КАРТА;Склад;МАРИЯ ИВАНОВА;01.02.2003\r\n"
                             "К-3;ШОФЬОР;Склад;PETAR;01.02.2003\r\n";
    TForm1& f = shownFormWith(list);
    const QString back(60, QChar(u'Ш'));
    BatchChoice both;
    both.sides = output::Sides::Both;
    both.backText = back;
    dialogs.batchAnswers.push_back(both);
    printers.dialogAnswer = std::nullopt; // the print dialog cancelled: the check is what counts
    f.PrintAll->trigger();
    ASSERT_EQ(dialogs.batchChecks.size(), 2u);
    const QStringList shown = dialogs.batchChecks[1];

    QProcess tool;
    tool.start(MORVEL_BATCH, {"check", path("list.csv"), "--side", "both", "--back-text", back, "--settings",
                              dir.path(), "--dpi", QString::number(printers.dpi.x()), "--format", "json"});
    ASSERT_TRUE(tool.waitForFinished(60000));
    EXPECT_EQ(tool.exitCode(), 1) << tool.readAllStandardError().toStdString();
    const QJsonArray listed = QJsonDocument::fromJson(tool.readAllStandardOutput()).array();

    // Each problem by its row and field: a line of the dialog begins "Ред N:" and names
    // the field first in quotes; the background's names no row and no field.
    using Problem = std::pair<int, std::string>;
    std::vector<Problem> fromTheDialog, fromTheTool;
    for (const QString& line : shown) {
        static const QRegularExpression rowAndField(QStringLiteral("^Ред (\\d+): [^\"]*\"([^\"]*)\""));
        const QRegularExpressionMatch match = rowAndField.match(line);
        fromTheDialog.emplace_back(match.hasMatch() ? match.captured(1).toInt() : 0,
                                   match.hasMatch() ? match.captured(2).toStdString() : std::string());
    }
    for (const QJsonValue& problem : listed)
        fromTheTool.emplace_back(problem["row"].toInt(), problem["field"].toString().toStdString());
    EXPECT_EQ(fromTheDialog, fromTheTool) << shown.join('\n').toStdString();

    // What they are: the background, then row 1's back text and back code, row 2's title,
    // back text and back code, and row 3's back text (PETAR is a Code 39 value).
    ASSERT_EQ(shown.size(), 7) << shown.join('\n').toStdString();
    EXPECT_TRUE(shown[0].startsWith("Фонът на лицето не може да бъде прочетен: " + path("missing.svg")));
    const std::vector<Problem> expected {{0, ""},
                                         {1, "Текст на гърба"}, {1, "Код"},
                                         {2, "Длъжност"}, {2, "Текст на гърба"}, {2, "Код"},
                                         {3, "Текст на гърба"}};
    EXPECT_EQ(fromTheDialog, expected);
}

TEST_F(BatchDialog, SaysHowManyCardsItWillPrint)
{
    // Row 3 is a blank line: no card.
    TForm1& f = shownFormWith(longList(2) + "\r\n" + longList(3).substr(longList(2).size()));
    const auto countSaid = [&](const std::function<void()>& print) {
        QString said;
        driveTheDialog([&](QDialog& dialog) {
            if (auto* count = dialog.findChild<QLabel*>("count"))
                said = count->text();
        },
                       [](QDialog& dialog) { dialog.reject(); });
        print();
        return said;
    };
    EXPECT_EQ(countSaid([&] { f.PrintAll->trigger(); }), "Ще бъдат отпечатани 3 карти.");
    f.StringGrid1->setCurrentGridRow(2);
    EXPECT_EQ(countSaid([&] { f.PrintSelected->trigger(); }), "Ще бъде отпечатана 1 карта.");
    f.StringGrid1->selectAll();
    EXPECT_EQ(countSaid([&] { f.PrintSelected->trigger(); }), "Ще бъдат отпечатани 3 карти.");
}
