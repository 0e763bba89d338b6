/*
 * Covers two features on the list page. The first is the name pass started by Bstart, which reads
 * the record file again, replaces the record text with the tidied lines and marks the window
 * modified. The second is the record editor panel, Panel2, which Edit opens on the grid's current
 * row and which btn_ok writes back to both the grid and the record line. The fixture's fake
 * dialogs answer from queues that are filled before each click, and they record each question, so
 * a test can count the confirmations.
 */
#include "FormFixture.h"

#include <functional>

#include "ListGridView.h"
#include "RecordTextEdit.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

namespace {

// The third line has a single field, the first line ends in two empty fields, and the fourth line
// has seven fields, so the pass and the editor meet short, padded and long lines.
const std::string List = "К-1;ИНЖЕНЕР;Склад;инж. ИВАН ПЕТРОВ ИВАНОВ ДОП;01.02.2003;;\r\n"
                         "К-2;ШОФЬОР;\"ОТД\";МАРИЯ ТОДОРОВА;04.05.2006\r\n"
                         "кратък\r\n"
                         "К-3;ОПЕРАТОР;Склад;ЕЛЕНА;07.08.2009;x;y\r\n";

using Pass = FormFixture;
using Editor = FormFixture;

// The record text is kept in cp1251, so it is converted to UTF-8 here to compare it with the
// literals.
std::string lines(TForm1& f) { return cp1251::toUtf8(f.recordText().toBytes()); }

} // namespace

TEST_F(Pass, StartReadsTheRecordFileAndReplacesTheText)
{
    TForm1& f = shownFormWith(List);
    // Edits made since the file was read are replaced by the file's lines.
    f.PageControl1->setCurrentIndex(0);
    typeText(f.Memo1, "typed");
    f.PageControl1->setCurrentIndex(1);

    // The answer is queued before the click because the fake confirm dialog takes it from the
    // queue when it is shown.
    dialogs.confirmAnswers = {Dialogs::Answer::Yes}; // lose the typing
    f.Bstart->click();
    EXPECT_EQ(dialogs.confirmations.size(), 1);
    // The pass drops the one-field line and the trailing empty fields, puts names in title case
    // while keeping "инж." and dropping the trailing "ДОП", and keeps К-3's extra fields.
    EXPECT_EQ(lines(f), "К-1;ИНЖЕНЕР;Склад;инж. Иван Петров Иванов;01.02.2003\r\n"
                        "К-2;ШОФЬОР;\"ОТД\";Мария Тодорова;04.05.2006\r\n"
                        "К-3;ОПЕРАТОР;Склад;Елена;07.08.2009;x;y\r\n");
    // gridCell takes the column first: column 4 is the name and column 1 the number. Row 3 now
    // holds К-3 and row 4 has no record, so it shows no number.
    EXPECT_EQ(f.gridCell(4, 1), "инж. Иван Петров Иванов");
    EXPECT_EQ(f.gridCell(1, 3), "К-3");
    EXPECT_EQ(f.gridCell(0, 4), "");
    EXPECT_TRUE(f.isWindowModified()); // the pass's result is in no file
    EXPECT_TRUE(dialogs.messages.isEmpty());
    EXPECT_EQ(readBytes("list.csv"), cp1251::fromUtf8(List)); // no file written

    // The three boxes steer it, and a second run starts from the file again.
    f.CheckBox3->setChecked(true);
    f.CheckBox1->setChecked(false);
    f.Bstart->click();
    EXPECT_EQ(f.gridCell(4, 1), "инж. Иван П. Иванов доп");
    EXPECT_EQ(dialogs.confirmations.size(), 1); // nothing unsaved: no question
}

TEST_F(Pass, StartAsksBeforeItLosesUnsavedChanges)
{
    using Answer = Dialogs::Answer;
    // Each case makes its change after the file is opened, and asks says whether Bstart must
    // confirm before running.
    struct Case {
        const char* name;
        std::function<void(TForm1&)> change;
        bool asks;
    };
    const Case cases[] = {
        {"nothing changed", [](TForm1&) {}, false},
        {"a saved correction",
         [this](TForm1& f) {
             f.Edit->trigger();
             f.edt_SN->setText("К-100");
             f.btn_ok->click();
             // The save path is queued before Bsave so that the save is written and the form
             // counts as unsaved no more.
             dialogs.saveAnswers.push_back(path("saved.csv"));
             f.Bsave->click();
         },
         false},
        {"a correction",
         [](TForm1& f) {
             f.Edit->trigger();
             f.edt_SN->setText("К-100");
             f.btn_ok->click();
         },
         true},
        {"typing still on the editor page",
         [](TForm1& f) {
             f.PageControl1->setCurrentIndex(0);
             typeText(f.Memo1, "typed");
         },
         true},
    };
    // Each case runs with both answers on a fresh form, so no answer or flag carries over between
    // runs.
    for (const Case& c : cases) {
        for (const Answer answer : {Answer::No, Answer::Yes}) {
            TForm1& f = createForm();
            open(writeRecords("list.csv", List));
            c.change(f);
            const std::string before = f.recordText().toBytes();
            const bool markedBefore = f.isWindowModified();
            dialogs.confirmations.clear();
            dialogs.confirmAnswers = {answer};
            f.Bstart->click();
            EXPECT_EQ(dialogs.confirmations.size(), c.asks ? 1 : 0) << c.name;
            // The pass runs when nothing was asked or when the answer was Yes, and every run
            // changes the text because the pass rewrites the names in List.
            const bool ran = !c.asks || answer == Answer::Yes;
            EXPECT_EQ(f.recordText().toBytes() != before, ran) << c.name;
            // The modified mark is either set by the run or left as it was before.
            EXPECT_EQ(f.isWindowModified(), ran || markedBefore) << c.name;
        }
    }
}

TEST_F(Pass, AFailedReadChangesNothing)
{
    TForm1& f = createForm();
    open(writeRecords("list.csv", List));
    // The file is removed after it was opened, so the pass's read fails while the loaded text is
    // still there.
    QFile::remove(path("list.csv"));
    f.Bstart->click();
    EXPECT_EQ(dialogs.errors, QStringList {"Cannot open file " + path("list.csv") + " (No such file or directory)"});
    EXPECT_EQ(f.recordText().count(), 4u);
    // The grid still shows the name as it was read, which proves the pass left nothing behind.
    EXPECT_EQ(f.gridCell(4, 1), "инж. ИВАН ПЕТРОВ ИВАНОВ ДОП");
}

TEST_F(Pass, ATextFileIsReadAgainByItsOwnName)
{
    TForm1& f = createForm();
    // The file is a .txt with no line ending, and the pass reads it again by that name.
    open(writeRecords("list.txt", "К-1;А;Б;ИВАН ПЕТРОВ;01.01.2001"));
    f.Bstart->click();
    EXPECT_TRUE(dialogs.errors.isEmpty());
    EXPECT_EQ(f.gridCell(4, 1), "Иван Петров");
}

TEST_F(Editor, OkWritesTheRowAndTheRecordLine)
{
    TForm1& f = shownFormWith(List);
    // Grid row 4 is the К-3 line, because the one-field line is shown as row 3. The panel is moved
    // away first to show that Edit places it again.
    f.StringGrid1->setCurrentGridRow(4);
    f.Panel2->move(10, 10);
    f.Edit->trigger();
    EXPECT_TRUE(f.Panel2->isVisible());
    EXPECT_EQ(f.Panel2->pos(), QPoint(184, 88));
    EXPECT_EQ(f.edt_SN->text(), "К-3");
    EXPECT_EQ(f.edt_dl->text(), "ОПЕРАТОР");
    EXPECT_EQ(f.edt_sl->text(), "Склад");
    EXPECT_EQ(f.edt_name->text(), "ЕЛЕНА");
    EXPECT_EQ(f.edt_data->text(), "07.08.2009");

    f.edt_name->setText("ЕЛЕНА ИВАНОВА");
    f.btn_ok->click();
    EXPECT_FALSE(f.Panel2->isVisible());
    EXPECT_TRUE(f.isWindowModified());
    EXPECT_EQ(f.gridCell(4, 4), "ЕЛЕНА ИВАНОВА");
    // The number column shows the text's line number, here 4.
    EXPECT_EQ(f.gridCell(0, 4), "4");
    // The fields after the fifth are dropped; the other lines stay.
    EXPECT_EQ(cp1251::toUtf8(std::string(f.recordText().line(3))), "К-3;ОПЕРАТОР;Склад;ЕЛЕНА ИВАНОВА;07.08.2009");
    EXPECT_EQ(cp1251::toUtf8(std::string(f.recordText().line(1))), "К-2;ШОФЬОР;\"ОТД\";МАРИЯ ТОДОРОВА;04.05.2006");
}

TEST_F(Editor, OkWithoutAChangeWritesNothingAndCancelChangesNothing)
{
    TForm1& f = shownFormWith(List);
    const std::string before = f.recordText().toBytes();
    // Ok with nothing changed neither marks the window nor rewrites the line.
    f.Edit->trigger();
    f.btn_ok->click();
    EXPECT_FALSE(f.isWindowModified());
    EXPECT_EQ(f.recordText().toBytes(), before);

    f.Edit->trigger();
    f.edt_SN->setText("X");
    f.btn_can->click();
    EXPECT_FALSE(f.Panel2->isVisible());
    EXPECT_FALSE(f.isWindowModified());
    EXPECT_EQ(f.gridCell(1, 1), "К-1");
    EXPECT_EQ(f.recordText().toBytes(), before);
}

TEST_F(Editor, TypingAndDeletingCountsAsAnEdit)
{
    TForm1& f = shownFormWith(List);
    f.StringGrid1->setCurrentGridRow(2);
    f.Edit->trigger();
    f.edt_data->setFocus();
    // Typing a character and then deleting it leaves the field as it was, yet Ok still counts it
    // as an edit.
    typeText(f.edt_data, "x");
    QTest::keyClick(f.edt_data, Qt::Key_Backspace);
    f.btn_ok->click();
    EXPECT_TRUE(f.isWindowModified());
    EXPECT_EQ(cp1251::toUtf8(std::string(f.recordText().line(1))), "К-2;ШОФЬОР;\"ОТД\";МАРИЯ ТОДОРОВА;04.05.2006");
}

TEST_F(Editor, ASemicolonNeverSplitsAField)
{
    TForm1& f = shownFormWith(List);
    f.Edit->trigger();
    f.edt_name->setFocus();
    // end(false) moves the cursor to the end without selecting, so the typed text is appended.
    f.edt_name->end(false);
    typeText(f.edt_name, ";Б");   // typed: refused
    f.edt_name->insert("В;Г");     // pasted: a space
    EXPECT_EQ(f.edt_name->text(), "инж. ИВАН ПЕТРОВ ИВАНОВ ДОПБВ Г");
    f.btn_ok->click();
    // Four semicolons mean five fields, so neither the refused nor the pasted semicolon split the
    // name.
    EXPECT_EQ(std::count(f.recordText().line(0).begin(), f.recordText().line(0).end(), ';'), 4);
    f.LoadSG();
    EXPECT_EQ(f.gridCell(5, 1), "01.02.2003");
}

TEST_F(Editor, ARecordAddedBelowTheListEndsTheFileAsATypedLineWould)
{
    const std::string first = "К-1;ИНЖЕНЕР;Склад;ИВАН;01.02.2003";
    // Both endings must give the same file: one CRLF between the old last record and the added
    // one, and none after it.
    for (const std::string ending : {"", "\r\n"}) {
        TForm1& f = createForm();
        open(writeRecords("list.csv", first + ending));
        f.StringGrid1->setCurrentGridRow(2);
        f.Edit->trigger();
        f.edt_SN->setText("К-9");
        f.btn_ok->click();
        dialogs.saveAnswers.push_back(path("saved.csv"));
        f.Bsave->click();
        EXPECT_EQ(cp1251::toUtf8(readBytes("saved.csv")), first + "\r\nК-9;;;;") << "file ending '" << ending << "'";
    }
}

TEST_F(Editor, AFieldOfAnyLengthSurvivesOk)
{
    TForm1& f = createForm();
    // The name is written as raw bytes, without conversion, so 40000 bytes of 0xC0 reach the edit.
    const std::string longName(40000, '\xC0'); // А, past the usual 32 767 of an edit
    open(writeBytes("list.csv", "K-1;;;" + longName + ";"));
    f.Edit->trigger();
    f.edt_SN->setText("K-2");
    f.btn_ok->click();
    EXPECT_EQ(f.recordText().line(0), "K-2;;;" + longName + ";");
}

TEST_F(Editor, ARecordTypedBelowTheLastOneIsAppended)
{
    TForm1& f = shownFormWith(List);
    // Row 10 lies past the four text lines, so the editor opens empty.
    f.StringGrid1->setCurrentGridRow(10);
    f.Edit->trigger();
    EXPECT_EQ(f.edt_SN->text(), "");
    f.edt_SN->setText("К-9");
    f.edt_name->setText("НОВ СЛУЖИТЕЛ");
    f.btn_ok->click();
    EXPECT_EQ(f.recordText().count(), 5u);
    EXPECT_EQ(cp1251::toUtf8(std::string(f.recordText().line(4))), "К-9;;;НОВ СЛУЖИТЕЛ;");
    EXPECT_EQ(f.gridCell(1, 5), "К-9");
    EXPECT_EQ(f.gridCell(1, 10), "");
    f.PageControl1->setCurrentIndex(0);
    f.PageControl1->setCurrentIndex(1);
    EXPECT_EQ(f.gridCell(4, 5), "НОВ СЛУЖИТЕЛ"); // still there after a rebuild
}

TEST_F(Editor, OpeningAFileOrTheNamePassHidesTheEditorWithoutWriting)
{
    TForm1& f = shownFormWith(List);
    f.Edit->trigger();
    f.edt_SN->setText("СТАР");
    // Opening a file while the editor is open hides it without writing: the grid shows the new
    // file and no "СТАР".
    open(writeRecords("other.csv", "О-1;А;Б;В;Г\r\n"));
    EXPECT_FALSE(f.Panel2->isVisible());
    EXPECT_EQ(f.gridCell(1, 1), "О-1");

    f.Edit->trigger();
    f.edt_SN->setText("СТАР");
    f.Bstart->click();
    EXPECT_FALSE(f.Panel2->isVisible());
    EXPECT_TRUE(dialogs.confirmations.isEmpty()); // what the editor held was never taken
}

TEST_F(Editor, FocusOrderAndReopeningAfterADrag)
{
    TForm1& f = shownFormWith(List);
    f.Edit->trigger();
    QWidget* w = f.edt_SN;
    const std::vector<QWidget*> order {f.edt_name, f.edt_dl, f.edt_sl, f.edt_data, f.btn_ok, f.btn_can};
    for (QWidget* expected : order) {
        w = w->nextInFocusChain();
        // Widgets with NoFocus, such as labels, are skipped, just as the tab key would skip them.
        while (w->focusPolicy() == Qt::NoFocus)
            w = w->nextInFocusChain();
        EXPECT_EQ(w, expected);
    }
    // The panel is moved and the editor cancelled, then reopened; the panel returns to the same
    // fixed spot each time.
    f.Panel2->move(300, 200);
    f.btn_can->click();
    f.Edit->trigger();
    EXPECT_EQ(f.Panel2->pos(), QPoint(184, 88));
}

TEST_F(Editor, ClosingAfterAnEditAsksUntilSaved)
{
    TForm1& f = shownFormWith(List);
    f.Edit->trigger();
    f.edt_SN->setText("К-100");
    f.btn_ok->click();

    dialogs.saveAnswers.push_back(path("saved.csv"));
    f.Bsave->click();
    // The list is cleared so that only the questions asked by close are counted.
    dialogs.confirmations.clear();
    EXPECT_TRUE(f.close());
    EXPECT_TRUE(dialogs.confirmations.isEmpty()); // saved: nothing to ask
    // "К-100" in UTF-8 takes six bytes, two for К and four for "-100".
    EXPECT_EQ(cp1251::toUtf8(readBytes("saved.csv")).substr(0, 6), "К-100");

    f.show();
    f.Edit->trigger();
    f.edt_SN->setText("К-200");
    f.btn_ok->click();
    // The answer Yes goes with the queued path, so close saves to again.csv and then returns true.
    dialogs.confirmAnswers = {Dialogs::Answer::Yes};
    dialogs.saveAnswers.push_back(path("again.csv"));
    EXPECT_TRUE(f.close());
    EXPECT_EQ(dialogs.confirmations.size(), 1);
    EXPECT_EQ(cp1251::toUtf8(readBytes("again.csv")).substr(0, 6), "К-200");
}
