/*
 * Tests importing spreadsheet workbooks (.xls, .xlsx and .ods) through the window's open button.
 * An import appends the rows to the list and writes a CSV record file beside the workbook. The
 * operator is asked before a different record file is replaced, before the same unchanged workbook
 * is added again, and about a heading row. WatchingDialogs notes whether the progress panel was
 * visible at each message, so tests can check that results are reported after the panel hides.
 * createWatchedForm makes a form with those dialogs and points them at its panel, and openWatched
 * queues a file as the open dialog's answer before clicking Bopen.
 */
#include "FormFixture.h"
#include "RecordTextEdit.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace {

// Dialogs that also note whether the progress panel was up when a message showed.
struct WatchingDialogs : FakeDialogs {
    // This is null until createWatchedForm sets it, and a message shown then counts as not over
    // the panel.
    QWidget* panel = nullptr;
    std::vector<bool> panelShownAtMessage;
    void message(QWidget* parent, Icon icon, const QString& text) override
    {
        // The panel's state is recorded before the message is passed on, so it reflects the moment
        // the message appears.
        panelShownAtMessage.push_back(panel && panel->isVisible());
        FakeDialogs::message(parent, icon, text);
    }
};

class WorkbookOpen : public FormFixture {
protected:
    // A copy of a workbook of the test data (in the folder named by its extension) in
    // the temporary folder.
    QString workbook(const char* name, const char* as = nullptr)
    {
        // When `as` is given, the copy takes that name. That lets "Staff.XLS" check that the
        // record file is named after the copy.
        const QString target = path(as ? as : name);
        const std::filesystem::path source(name);
        // The extension without its dot names the test data's subfolder, so "twosheets.xls" comes
        // from `MORVEL_TEST_DATA/xls/twosheets.xls`.
        std::filesystem::copy_file(std::filesystem::path(MORVEL_TEST_DATA) / source.extension().string().substr(1)
                                       / source,
                                   target.toStdString());
        return target;
    }
    TForm1& createWatchedForm()
    {
        // Any earlier form is replaced, and the watched panel is updated to the new form's.
        form = std::make_unique<TForm1>(Platform {watching, printers}, dir.path());
        watching.panel = form->PanelProc;
        form->show();
        return *form;
    }
    void openWatched(const QString& file)
    {
        // The answer is queued before the click, because the click asks the open dialog for a
        // file.
        watching.openAnswers.push_back(file);
        form->Bopen->click();
    }
    WatchingDialogs watching;
};

const QString Success = "Данните импортирани успешно.";
const QString Failure = "Грешка при импортирането на данните от Excel.";

} // namespace

TEST_F(WorkbookOpen, RowsBecomeRecordsAndTheRecordFileIsWrittenBesideTheWorkbook)
{
    TForm1& f = createWatchedForm();
    const QString book = workbook("twosheets.xls", "Staff.XLS");
    openWatched(book);
    // Said once the rows are in the list and the record file is written.
    EXPECT_EQ(watching.messages, QStringList {Success + "\n2 реда са добавени в списъка.\n"
                                              "Списъкът е записан във файла " + path("Staff.csv") + "."});
    // One message, shown once the panel was already hidden.
    EXPECT_EQ(watching.panelShownAtMessage, std::vector<bool> {false});
    EXPECT_FALSE(f.PanelProc->isVisible());
    // After the import, the gauge and label are back at their starting values.
    EXPECT_EQ(f.Gauge1->value(), 0);
    EXPECT_EQ(f.Label15->text(), "Моля почакайте.\nДанните се импортират.");
    EXPECT_EQ(f.RecordFile, path("Staff.csv"));
    EXPECT_TRUE(f.Bstart->isEnabled());
    // The record file is CP1251 with CRLF lines, each row padded to five fields.
    EXPECT_EQ(readBytes("Staff.csv"), cp1251::fromUtf8("първи;;;;\r\n;ред 2;;;\r\n"));
    EXPECT_EQ(f.gridCell(1, 1), "първи");
    EXPECT_EQ(f.gridCell(2, 2), "ред 2");
    // Column 0 holds row numbers, and with only two rows, row 3's cell is empty.
    EXPECT_EQ(f.gridCell(0, 3), "");
}

TEST_F(WorkbookOpen, RowsAreAppendedAfterTheRecordsAlreadyLoaded)
{
    TForm1& f = createWatchedForm();
    openWatched(writeRecords("list.csv", "К-1;А;Б;В;Г\r\n"));
    // An older twosheets.csv with different bytes makes the import ask, and the Yes below replaces
    // it.
    writeRecords("twosheets.csv", "an older file of that name is replaced when the operator says so");
    watching.confirmAnswers = {Dialogs::Answer::Yes};
    openWatched(workbook("twosheets.xls"));
    EXPECT_EQ(watching.confirmations.size(), 1);
    // The new record file holds the earlier list's row as well as the imported ones.
    EXPECT_EQ(readBytes("twosheets.csv"), cp1251::fromUtf8("К-1;А;Б;В;Г\r\nпърви;;;;\r\n;ред 2;;;\r\n"));
    // Column 0 of row 3 numbers the third record.
    EXPECT_EQ(f.gridCell(0, 3), "3");
    EXPECT_EQ(f.recordText().count(), 3u);
    EXPECT_EQ(f.RecordFile, path("twosheets.csv"));
}

TEST_F(WorkbookOpen, AnExistingDifferentRecordFileIsReplacedOnlyWhenTheOperatorSaysSo)
{
    const std::string imported = cp1251::fromUtf8("първи;;;;\r\n;ред 2;;;\r\n");
    // The same bytes: nothing to ask.
    {
        TForm1& f = createWatchedForm();
        // A record file with the imported bytes already in place gives nothing to ask about and
        // leaves the window unmodified.
        writeBytes("twosheets.csv", imported);
        openWatched(workbook("twosheets.xls"));
        EXPECT_TRUE(watching.confirmations.isEmpty());
        EXPECT_EQ(f.RecordFile, path("twosheets.csv"));
        EXPECT_FALSE(f.isWindowModified());
    }
    // Different bytes and No: the file stays, the rows stay in the list, unsaved.
    TForm1& f = createWatchedForm();
    writeRecords("twosheets.csv", "К-7;ДРУГ;СПИСЪК;;\r\n");
    watching.confirmAnswers = {Dialogs::Answer::No};
    // The workbook copied in the block above is reused from the folder.
    openWatched(path("twosheets.xls"));
    EXPECT_EQ(watching.confirmations.size(), 1);
    EXPECT_TRUE(watching.confirmations.value(0).contains(path("twosheets.csv")));
    EXPECT_EQ(readBytes("twosheets.csv"), cp1251::fromUtf8("К-7;ДРУГ;СПИСЪК;;\r\n"));
    // The form started empty, so the list holds exactly the imported rows.
    EXPECT_EQ(f.recordText().toBytes(), imported);
    EXPECT_EQ(f.gridCell(1, 1), "първи");
    EXPECT_TRUE(f.isWindowModified());
    // The refused record file is not taken as the list's file, so the rows count as unsaved.
    EXPECT_TRUE(f.RecordFile.isEmpty());

    // Closing asks to save them.
    watching.confirmations.clear();
    watching.saveAnswers.push_back(path("kept.csv"));
    watching.confirmAnswers = {Dialogs::Answer::Yes};
    EXPECT_TRUE(f.close());
    EXPECT_EQ(watching.confirmations.value(0), "Направили сте промяна. Искате ли тя да бъде запомнена?");
    EXPECT_EQ(readBytes("kept.csv"), imported);
}

TEST_F(WorkbookOpen, XlsxAndOdsWorkbooksImportAsTheXlsDoes)
{
    // For each workbook, the .xls is imported first and its record file's bytes become the
    // reference. The .xlsx and .ods must write the same bytes.
    for (const char* stem : {"twosheets", "values", "dates1904", "formulas"}) {
        std::string fromXls;
        for (const char* extension : {".xls", ".xlsx", ".ods"}) {
            const std::string name = stem + std::string(extension);
            // Reset for each file, so each import's messages are counted from none.
            watching = WatchingDialogs {};
            TForm1& f = createWatchedForm();
            openWatched(workbook(name.c_str()));
            ASSERT_EQ(watching.messages.size(), 1) << name;
            EXPECT_TRUE(watching.messages[0].startsWith(Success + "\n")) << name;
            EXPECT_EQ(f.RecordFile, path(QString::fromStdString(stem + std::string(".csv")))) << name;
            // The file name alone is passed to readBytes, which reads from the temporary folder.
            const std::string written = readBytes(f.RecordFile.section('/', -1));
            if (fromXls.empty())
                fromXls = written;
            EXPECT_EQ(written, fromXls) << name << " imports to the lines of the .xls";
            // Removed so the next format writes its record file afresh rather than being compared
            // with this one.
            std::filesystem::remove(f.RecordFile.toStdString());
        }
    }
}

TEST_F(WorkbookOpen, AFailedImportWritesNoRecordFile)
{
    // Written here rather than copied from the test data; the loop opens it from the folder
    // because it already exists there.
    writeBytes("broken.xlsx", std::string("PK\x03\x04 a zip package cut short", 32));
    for (const char* name : {"truncated.xls", "notaworkbook.xls", "encrypted.xls", "errors.xls", "errors.xlsx",
                             "errors.ods", "broken.xlsx"}) {
        watching = WatchingDialogs {};
        TForm1& f = createWatchedForm();
        // Each case first loads a one-row list, then leaves an "earlier" file under the record
        // file's name.
        const QString list = writeRecords("list.csv", "К-1;А;Б;В;Г\r\n");
        openWatched(list);
        const std::string csvName = std::filesystem::path(name).stem().string() + ".csv";
        writeRecords(QString::fromStdString(csvName), "earlier");
        openWatched(QFile::exists(path(name)) ? path(name) : workbook(name));
        // The only message is the failure. The panel and gauge are back, the earlier file is kept
        // and the list's file is unchanged.
        EXPECT_EQ(watching.messages, QStringList {Failure}) << name;
        EXPECT_FALSE(f.PanelProc->isVisible()) << name;
        EXPECT_EQ(f.Gauge1->value(), 0) << name;
        EXPECT_EQ(readBytes(QString::fromStdString(csvName)), "earlier") << name;
        EXPECT_EQ(f.RecordFile, list) << name;
        EXPECT_EQ(f.gridCell(1, 1), "К-1") << name;
        // What the import appended before the failure is shown.
        EXPECT_EQ(f.listGrid().numberedRows(), static_cast<int>(f.recordText().count())) << name;
        std::filesystem::remove(path(name).toStdString());
    }
}

TEST_F(WorkbookOpen, NothingChangesTheRecordTextWhileAnImportRuns)
{
    TForm1& f = createWatchedForm();
    openWatched(writeRecords("list.csv", "К-1;А;Б;ИВАН;Г\r\n"));
    // Clicks that arrive while the import lets the window handle its messages.
    QTimer::singleShot(0, &f, [&] {
        f.Bstart->click();
        watching.openAnswers.push_back(path("list.csv"));
        f.Bopen->click();
        // Closing is refused while the import runs.
        EXPECT_FALSE(f.close());
    });
    openWatched(workbook("twosheets.xls"));
    ASSERT_EQ(watching.messages.size(), 1);
    EXPECT_TRUE(watching.messages[0].startsWith(Success));
    // The list holds the original row followed by the two imported ones. Neither Start nor the
    // second open changed it.
    EXPECT_EQ(cp1251::toUtf8(f.recordText().toBytes()), "К-1;А;Б;ИВАН;Г\r\nпърви;;;;\r\n;ред 2;;;\r\n");
    EXPECT_EQ(f.RecordFile, path("twosheets.csv"));
}

TEST_F(WorkbookOpen, AKeptRecordFileIsSaidAndStartWorksOnTheRowsInTheList)
{
    TForm1& f = createWatchedForm();
    const QString list = writeRecords("list.csv", "К-1;А;Б;ГЕОРГИ ГЕОРГИЕВ;Г\r\n");
    openWatched(list);
    writeRecords("records.csv", "an older list of that name");
    watching.confirmAnswers = {Dialogs::Answer::No};
    // No keeps the older records.csv, and the message says it was not replaced.
    openWatched(workbook("records.xls"));
    ASSERT_EQ(watching.messages.size(), 1);
    EXPECT_TRUE(watching.messages[0].contains("Файлът " + path("records.csv") + " не е заменен"));
    EXPECT_EQ(readBytes("records.csv"), "an older list of that name");
    // Start stays enabled with the rows unsaved.
    EXPECT_TRUE(f.Bstart->isEnabled());

    // "Старт" works on the list as the import left it: the earlier row and the new ones.
    f.Bstart->click();
    EXPECT_TRUE(watching.errors.isEmpty());
    EXPECT_EQ(watching.confirmations.size(), 1); // the record file only: the pass loses nothing
    EXPECT_EQ(f.gridCell(4, 1), "Георги Георгиев");
    // Row 3 is the workbook's second row, written as the batch normalisation gives it.
    EXPECT_EQ(f.gridCell(4, 3), "Иван петров Иванов"); // as morvel-batch normalise gives it

    // And on a first list too, which has no earlier file at all.
    watching = WatchingDialogs {};
    // A fresh form with no list loaded beforehand, so the import's rows start at row 1.
    TForm1& first = createWatchedForm();
    watching.confirmAnswers = {Dialogs::Answer::No};
    openWatched(path("records.xls"));
    EXPECT_TRUE(first.Bstart->isEnabled());
    first.Bstart->click();
    EXPECT_TRUE(watching.errors.isEmpty());
    // Here the same person is in row 2, because the heading is row 1 and no earlier row comes
    // before it.
    EXPECT_EQ(first.gridCell(4, 2), "Иван петров Иванов");
}

TEST_F(WorkbookOpen, TheSameWorkbookTwiceIsAddedAgainOnlyWhenTheOperatorSaysSo)
{
    using Answer = Dialogs::Answer;
    TForm1& f = createWatchedForm();
    const QString book = workbook("twosheets.xls");
    openWatched(book);
    EXPECT_TRUE(watching.confirmations.isEmpty());
    // The first open asks nothing and leaves two records.
    const std::string once = f.recordText().toBytes();

    watching.confirmAnswers = {Answer::No};
    // The same workbook again asks whether to add it once more. No leaves the list byte for byte
    // as it was.
    openWatched(book);
    ASSERT_EQ(watching.confirmations.size(), 1);
    EXPECT_EQ(watching.confirmations[0], "Работната книга twosheets.xls вече е добавена в списъка.\n"
                                         "Да бъдат ли редовете ѝ добавени още веднъж?");
    EXPECT_EQ(f.recordText().toBytes(), once);

    // Two answers are queued: one to add the rows again and one to replace the record file, whose
    // bytes now differ.
    watching.confirmAnswers = {Answer::Yes, Answer::Yes}; // again, and replace the record file
    openWatched(book);
    // The two imports make 2 + 2 = 4 records.
    EXPECT_EQ(f.recordText().count(), 4u);

    // A list opened since, or a workbook changed since, is another matter: only the
    // record file beside it is asked about.
    const auto askedAgain = [&] {
        return std::any_of(watching.confirmations.begin(), watching.confirmations.end(),
                           [](const QString& question) { return question.contains("вече е добавена"); });
    };
    // Opening a list starts afresh, so the workbook's earlier addition is no longer counted.
    openWatched(writeRecords("list.csv", "К-1;А;Б;В;Г\r\n"));
    watching.confirmations.clear();
    watching.confirmAnswers = {Answer::Yes};
    openWatched(book);
    EXPECT_FALSE(askedAgain());
    // The one-row list plus two imported rows make 3.
    EXPECT_EQ(f.recordText().count(), 3u);
    // Moving the modification time 5 s forward makes the workbook count as changed, so it is added
    // again without the question.
    std::filesystem::last_write_time(book.toStdString(), std::filesystem::last_write_time(book.toStdString())
                                                              + std::chrono::seconds(5));
    watching.confirmAnswers = {Answer::Yes};
    openWatched(book);
    EXPECT_FALSE(askedAgain());
    // 3 + 2 = 5.
    EXPECT_EQ(f.recordText().count(), 5u);
}

TEST_F(WorkbookOpen, AHeadingRowIsNamedByTheImportAndByTheCheck)
{
    TForm1& f = createWatchedForm();
    openWatched(workbook("records.xls")); // its first row holds the columns' titles
    ASSERT_EQ(watching.messages.size(), 1);
    // The import names row 1 and quotes the heading it found.
    EXPECT_TRUE(watching.messages[0].contains("Ред 1 прилича на ред със заглавия на колоните (\"Сл. №\")"))
        << watching.messages[0].toStdString();

    watching.batchAnswers = {std::nullopt};
    f.PrintAll->trigger();
    ASSERT_FALSE(watching.batchChecks.empty());
    // The check before a batch names the same row in its first finding.
    EXPECT_EQ(watching.batchChecks[0].value(0), "Ред 1: прилича на ред със заглавия на колоните (\"Сл. №\"), а не на служител.");

    // A list without one says nothing of it.
    openWatched(writeRecords("list.csv", "К-1;А;Б;ИВАН ПЕТРОВ;Г\r\nК-2;А;Б;ИВАН ПЕТРОВ;Г\r\n"));
    watching.batchChecks.clear();
    watching.batchAnswers = {std::nullopt};
    f.PrintAll->trigger();
    // `at(0)` requires that a check was recorded, and it must hold no findings.
    EXPECT_EQ(watching.batchChecks.at(0), QStringList {});
}

TEST_F(WorkbookOpen, TheHeadingRowGoesInOneStepThatTheEditorCanUndo)
{
    TForm1& f = createWatchedForm();
    // The import keeps a list's rows before its own: the heading is the first imported.
    openWatched(writeRecords("list.csv", "К-1;А;Б;ИВАН ПЕТРОВ;Г\r\n"));
    // The offer to delete the heading row is answered yes.
    watching.offerAnswers = {true};
    openWatched(workbook("records.xls"));
    ASSERT_EQ(watching.offeredActions, QStringList {"Изтрий реда със заглавията"});
    // After the earlier row, the heading is row 2.
    EXPECT_TRUE(watching.messages.back().contains("Ред 2 прилича на ред със заглавия на колоните (\"Сл. №\")"))
        << watching.messages.back().toStdString();
    // The record file is written before the heading is deleted, so it still holds it.
    const std::string imported = readBytes("records.csv"); // written with the heading
    EXPECT_EQ(f.gridCell(1, 1), "К-1");
    EXPECT_NE(f.gridCell(1, 2), "Сл. №");
    // The list holds one record fewer than the file.
    EXPECT_EQ(f.recordText().count() + 1, records::RecordText::fromBytes(imported).count());
    EXPECT_TRUE(f.isWindowModified()); // the list is no longer its file

    // The editor page's undo puts it back, as it was.
    f.PageControl1->setCurrentIndex(0);
    f.Memo1->undo();
    f.PageControl1->setCurrentIndex(1);
    EXPECT_EQ(f.gridCell(1, 2), "Сл. №");
    // After the undo, the list's bytes equal the record file again.
    EXPECT_EQ(f.recordText().toBytes(), imported);

    // OK leaves it where it is.
    TForm1& again = createWatchedForm();
    watching.offeredActions.clear();
    // Removed so the import writes records.csv afresh without asking about replacing it.
    QFile::remove(path("records.csv"));
    openWatched(path("records.xls"));
    // The offer is made again. With no answer queued, the heading stays as row 1 and the list
    // matches its file.
    EXPECT_EQ(watching.offeredActions.size(), 1);
    EXPECT_EQ(again.gridCell(1, 1), "Сл. №");
    EXPECT_FALSE(again.isWindowModified());
}

TEST_F(WorkbookOpen, ARecordFileThatCannotBeWrittenLeavesTheRowsMarkedUnsaved)
{
    TForm1& f = createWatchedForm();
    // A folder stands where the record file would go, so writing fails even though the operator
    // said Yes.
    std::filesystem::create_directory(path("twosheets.csv").toStdString()); // no file can replace it
    watching.confirmAnswers = {Dialogs::Answer::Yes};
    openWatched(workbook("twosheets.xls"));
    ASSERT_EQ(watching.errors.size(), 1);
    EXPECT_TRUE(watching.errors[0].startsWith("Cannot create file " + path("twosheets.csv")));
    // The two imported rows stay in the list even though the record file was not written.
    EXPECT_EQ(f.recordText().count(), 2u);
    EXPECT_EQ(f.gridCell(1, 1), "първи");
    EXPECT_TRUE(f.isWindowModified()); // closing asks about them
}
