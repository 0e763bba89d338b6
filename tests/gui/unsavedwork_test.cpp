// Work no file has yet: the title's mark, the questions of closing and opening, and
// saving to the list's own file.
#include "FormFixture.h"

#include "QtPlatform.h"
#include "RecordTextEdit.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTabWidget>
#include <QTest>

#include <filesystem>
#include <functional>

namespace {

// The list most cases open through shownFormWith; later checks expect it to land in list.csv, and
// its two rows end in CRLF with five fields each.
const std::string List = "К-1;ИНЖЕНЕР;Склад;ИВАН ПЕТРОВ ИВАНОВ;01.02.2003\r\n"
                         "К-2;ШОФЬОР;ОТД-Север;МАРИЯ ТОДОРОВА;04.05.2006\r\n";

// The fake dialogs record question texts verbatim, so these must match the program's wording
// exactly; the Enter test also uses them as prefixes.
const QString CloseQuestion = "Направили сте промяна. Искате ли тя да бъде запомнена?";
const QString OpenQuestion = "Списъкът има промени, които не са записани. Да бъдат ли изоставени?";

// Qt's warnings about the window's title, caught while a test runs.
QStringList titleWarnings;
// Keeps only messages mentioning the "[*]" placeholder, which Qt warns about when the modified
// flag is set on a title without it; every other message is swallowed while a test runs, because
// the previous handler is not called.
void catchTitleWarnings(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (message.contains("[*]"))
        titleWarnings << message;
}

class UnsavedWork : public FormFixture {
protected:
    // The list is cleared before installing, so one test's warnings never show up in the next; the
    // handler returned is kept for TearDown to put back.
    void SetUp() override
    {
        FormFixture::SetUp();
        titleWarnings.clear();
        previous_ = qInstallMessageHandler(catchTitleWarnings);
    }
    void TearDown() override { qInstallMessageHandler(previous_); }

    // Switches to page 0 first and moves the caret to the end, so the typed text is appended where
    // the editor's content actually changes.
    void typeOnTheEditorPage(const QString& text)
    {
        form->PageControl1->setCurrentIndex(0);
        form->Memo1->moveCaretToEnd();
        typeText(form->Memo1, text);
    }
    // Copies a workbook from the test data into the temporary folder, overwriting it, so every
    // case starts from the pristine file and may alter its copy.
    QString workbook(const char* name)
    {
        const QString target = path(name);
        std::filesystem::copy_file(std::filesystem::path(MORVEL_TEST_DATA) / "xls" / name, target.toStdString(),
                                   std::filesystem::copy_options::overwrite_existing);
        return target;
    }
    // The shortcut only reaches the form while its window is active; the ASSERT ends only this
    // helper when activation fails, and the caller carries on.
    void pressCtrlS()
    {
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        QTest::keyClick(form.get(), Qt::Key_S, Qt::ControlModifier);
    }

private:
    QtMessageHandler previous_ = nullptr;
};

} // namespace

TEST_F(UnsavedWork, TheMarkAndTheClosingQuestionAlwaysAgree)
{
    struct Case {
        const char* name;
        std::function<void()> work;
        bool unsaved;
    };
    // Each case does some work on a freshly shown list and states whether it should leave the
    // window marked as unsaved.
    const Case cases[] = {
        {"a list just opened", [] {}, false},
        {"typing on the editor page", [this] { typeOnTheEditorPage("x"); }, true},
        {"typing, then back to the list", [this] {
             typeOnTheEditorPage("x");
             form->PageControl1->setCurrentIndex(1);
         }, true},
        {"the name pass", [this] { form->Bstart->click(); }, true},
        {"a correction", [this] { correctRecord(); }, true},
        {"a correction, then a workbook whose record file holds it all", [this] {
             correctRecord();
             open(workbook("records.xls"));
         }, false},
        {"a correction, then saved", [this] {
             correctRecord();
             dialogs.saveAnswers.push_back(path("saved.csv"));
             form->Bsave->click();
         }, false},
    };
    // A new form for each case keeps one case's changes out of the next.
    for (const Case& c : cases) {
        TForm1& f = shownFormWith(List);
        c.work();
        EXPECT_EQ(f.isWindowModified(), c.unsaved) << c.name;
        // The title keeps its "[*]" placeholder whether or not there is unsaved work; Qt shows or
        // hides the mark itself.
        EXPECT_EQ(f.windowTitle().contains("[*]"), true) << c.name;
        dialogs.confirmations.clear();
        // The fake answers Cancel; close() returns false only when it asked and was cancelled, so
        // a clean window closes at once with no question recorded.
        dialogs.confirmAnswers = {Dialogs::Answer::Cancel};
        EXPECT_EQ(f.close(), !c.unsaved) << c.name; // Cancel keeps the window only when asked
        EXPECT_EQ(dialogs.confirmations, c.unsaved ? QStringList {CloseQuestion} : QStringList {}) << c.name;
    }
    // A window with no list yet shows no name but keeps the mark's place.
    createForm().show();
    form->Edit->trigger();
    form->edt_SN->setText("К-1");
    form->btn_ok->click();
    EXPECT_TRUE(form->isWindowModified());
    EXPECT_EQ(titleWarnings, QStringList {});
}

TEST_F(UnsavedWork, OpeningAListOverUnsavedWorkAsksFirst)
{
    using Answer = Dialogs::Answer;
    const QString other = writeRecords("other.csv", "О-1;А;Б;В;Г\r\n");
    // No must leave the list, its file path and the modified mark untouched; Yes replaces the list
    // and clears the mark.
    for (const Answer answer : {Answer::No, Answer::Yes}) {
        TForm1& f = shownFormWith(List);
        correctRecord(2, "К-200");
        dialogs.confirmations.clear();
        dialogs.confirmAnswers = {answer};
        open(other);
        EXPECT_EQ(dialogs.confirmations, QStringList {OpenQuestion});
        if (answer == Answer::No) {
            EXPECT_EQ(f.gridCell(1, 2), "К-200"); // nothing changed
            EXPECT_EQ(f.windowFilePath(), path("list.csv"));
            EXPECT_TRUE(f.isWindowModified());
        } else {
            EXPECT_EQ(f.gridCell(1, 1), "О-1");
            EXPECT_EQ(f.RecordFile, other);
            EXPECT_FALSE(f.isWindowModified());
        }
    }

    // Typing still on the editor page counts as well.
    shownFormWith(List);
    typeOnTheEditorPage("x");
    dialogs.confirmations.clear();
    open(other);
    EXPECT_EQ(dialogs.confirmations, QStringList {OpenQuestion});

    // A workbook adds its rows after the list's, so nothing is lost and nothing asked.
    TForm1& f = shownFormWith(List);
    correctRecord();
    dialogs.confirmations.clear();
    open(workbook("records.xls"));
    EXPECT_TRUE(dialogs.confirmations.isEmpty());
    EXPECT_EQ(f.gridCell(1, 1), "К-100");
}

TEST_F(UnsavedWork, SaveProposesTheListsFileAndCtrlSWritesItAtOnce)
{
    TForm1& f = shownFormWith(List);
    correctRecord();
    // Ctrl+S on a list with its own file writes there directly, so no save request is recorded.
    pressCtrlS();
    EXPECT_TRUE(dialogs.saveRequests.empty()); // no dialog
    // "К-100" is 6 bytes in UTF-8: К takes two and "-100" four, so substr(0, 6) takes exactly the
    // corrected key.
    EXPECT_EQ(cp1251::toUtf8(readBytes("list.csv")).substr(0, 6), "К-100");
    EXPECT_FALSE(f.isWindowModified());

    // "Запази" proposes the list's file, in its folder.
    dialogs.saveAnswers.push_back(std::nullopt);
    f.Bsave->click();
    ASSERT_EQ(dialogs.saveRequests.size(), 1u);
    EXPECT_EQ(dialogs.saveRequests[0].fileName, path("list.csv"));

    // After "Запази" under another name, Ctrl+S writes that file.
    dialogs.saveAnswers.push_back(path("copy.csv"));
    f.Bsave->click();
    correctRecord(1, "К-300");
    pressCtrlS();
    EXPECT_EQ(dialogs.saveRequests.size(), 2u);
    EXPECT_EQ(cp1251::toUtf8(readBytes("copy.csv")).substr(0, 6), "К-300");
    EXPECT_EQ(cp1251::toUtf8(readBytes("list.csv")).substr(0, 6), "К-100");
}

TEST_F(UnsavedWork, CtrlSAsksWhereForAListWithNoFileOfItsOwn)
{
    // An import whose record file the operator would not let replace.
    TForm1& f = createForm();
    f.show();
    // Answering No to replacing records.csv leaves the import without a record file of its own, so
    // it stays modified and Ctrl+S has nowhere to write without asking.
    writeRecords("records.csv", "an older list of that name");
    dialogs.confirmAnswers = {Dialogs::Answer::No};
    open(workbook("records.xls"));
    ASSERT_TRUE(f.isWindowModified());
    dialogs.saveAnswers.push_back(path("kept.csv"));
    pressCtrlS();
    ASSERT_EQ(dialogs.saveRequests.size(), 1u);
    EXPECT_FALSE(dialogs.saveRequests[0].fileName.endsWith(".xls")); // never the workbook
    EXPECT_EQ(readBytes("kept.csv"), f.recordText().toBytes());
    EXPECT_EQ(readBytes("records.csv"), "an older list of that name");

    // A list read from UTF-8 would be written back in Windows-1251: asked too.
    writeBytes("utf8.csv", "К-1;Инженер\r\n");
    open(path("utf8.csv"));
    correctRecord();
    dialogs.saveAnswers.push_back(std::nullopt);
    pressCtrlS();
    ASSERT_EQ(dialogs.saveRequests.size(), 2u);
    EXPECT_EQ(dialogs.saveRequests[1].fileName, path("utf8.csv"));
    EXPECT_EQ(readBytes("utf8.csv"), "К-1;Инженер\r\n");
}

TEST_F(UnsavedWork, EnterAtAQuestionThatCanLoseWorkKeepsIt)
{
    using Answer = Dialogs::Answer;
    struct Case {
        const char* name;
        std::function<void()> ask;
        QString question; // its start
        // The answer that keeps the work, which must be the question's default, so that Enter
        // cannot lose it.
        Answer safe;
    };
    const Case cases[] = {
        {"opening another list", [this] { open(writeRecords("other.csv", "О-1;А;Б;В;Г\r\n")); }, OpenQuestion,
         Answer::No},
        {"the name pass", [this] { form->Bstart->click(); }, "Списъкът има промени, които не са записани.\n\"Старт\"",
         Answer::No},
        {"an import over a record file with other data",
         [this] {
             writeRecords("records.csv", "an older list of that name");
             open(workbook("records.xls"));
         },
         "Файлът " + path("records.csv") + " вече съществува", Answer::No},
        {"the same workbook again",
         [this] {
             // The first open adds the workbook; the records are cleared so that only the question
             // asked by the second open of the same path is checked.
             open(workbook("twosheets.xls"));
             dialogs.confirmations.clear();
             dialogs.confirmDefaults.clear();
             open(path("twosheets.xls"));
         },
         "Работната книга twosheets.xls вече е добавена", Answer::No},
        {"closing: Yes saves", [this] { form->close(); }, CloseQuestion, Answer::Yes},
        {"closing without the settings",
         [this] {
             QFile::remove(path("Morvel.ini"));
             // A folder named Morvel.ini makes writing the settings file fail, which brings up the
             // settings question while closing.
             QDir(dir.path()).mkdir("Morvel.ini"); // no file can replace it
             form->close();
         },
         "Настройките не могат да бъдат записани", Answer::No},
    };
    for (const Case& c : cases) {
        shownFormWith(List);
        correctRecord();
        dialogs.confirmations.clear();
        dialogs.confirmDefaults.clear();
        c.ask();
        ASSERT_FALSE(dialogs.confirmations.isEmpty()) << c.name;
        EXPECT_TRUE(dialogs.confirmations.front().startsWith(c.question)) << c.name << ": "
                                                                          << dialogs.confirmations.front().toStdString();
        ASSERT_FALSE(dialogs.confirmDefaults.empty()) << c.name;
        EXPECT_EQ(dialogs.confirmDefaults.front(), c.safe) << c.name;
        // Everything a case may have created is removed, including the blocking folder, so each
        // case starts with the same folder and no queued answers.
        dialogs.confirmAnswers.clear();
        QDir(dir.path()).rmdir("Morvel.ini");
        for (const char* made : {"other.csv", "records.csv", "records.xls", "twosheets.xls", "twosheets.csv"})
            QFile::remove(path(made));
    }
}

// The real question box answers its default to Enter, and an offer's OK is its default.
TEST_F(UnsavedWork, TheSystemsBoxesTakeEnterAsTheirDefault)
{
    // Presses Enter in the box that shows next.
    auto pressEnterInTheBox = [](QTimer& look) {
        // ask blocks in the message box's modal loop; this timer fires inside that loop every 10
        // ms until a visible box appears, then presses Return once and stops.
        QObject::connect(&look, &QTimer::timeout, [&look] {
            for (QWidget* window : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible()) {
                    look.stop();
                    QTest::keyClick(box, Qt::Key_Return);
                }
        });
        look.start(10);
    };
    using Answer = Dialogs::Answer;
    using Buttons = Dialogs::Buttons;
    const struct {
        Buttons buttons;
        Answer defaultAnswer;
    } cases[] = {{Buttons::YesNo, Answer::Yes}, {Buttons::YesNo, Answer::No}, {Buttons::YesNoCancel, Answer::Yes},
                 {Buttons::YesNoCancel, Answer::No}, {Buttons::YesNoCancel, Answer::Cancel}};
    for (const auto& c : cases) {
        // Declared inside the loop because the lambda captures it by reference; it must outlive
        // the ask call it serves.
        QTimer look;
        pressEnterInTheBox(look);
        EXPECT_EQ(QtDialogs().ask(nullptr, "Да се продължи ли?", c.buttons, c.defaultAnswer), c.defaultAnswer);
    }
    QTimer look;
    pressEnterInTheBox(look);
    // Return presses the box's default, OK, not the offered "Изтрий", so offer reports that the
    // offer was not taken.
    EXPECT_FALSE(QtDialogs().offer(nullptr, Dialogs::Icon::Information, "Ред 1 прилича на заглавия.", "Изтрий"));
}
