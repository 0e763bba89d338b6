/*
 * Drives the main window TForm1 through FormFixture and checks its layout and starting state,
 * start-up from the settings files, opening and saving record lists, the editor and list pages,
 * closing, and mouse handling on the grid and panels. The fixture's dialogs and printers objects
 * record each request the form makes and hand back answers queued beforehand, so a test queues its
 * answers before the click that asks. Each test then inspects the widgets, the record text and the
 * files written under the fixture's folder. Settings problems found at start-up arrive as one
 * message only after the event loop runs, so those tests call processEvents before counting
 * messages.
 */
#include "FormFixture.h"

#include "ListGridView.h"
#include "RecordTextEdit.h"
#include "QtText.h"

#include "SettingsFiles.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QDir>

#include <unistd.h>

namespace {

// Three CRLF-ended records. The third has a quoted field with a semicolon inside, plus two fields
// past the fifth, so it covers both how fields are split and whether surplus fields are kept.
const std::string SampleList = "К-1;ИНЖЕНЕР;Склад;ИВАН ПЕТРОВ ИВАНОВ;01.02.2003\r\n"
                               "К-2;ШОФЬОР;ОТД-Север;МАРИЯ ТОДОРОВА;04.05.2006\r\n"
                               "К-3;ОПЕРАТОР;\"Мрежи; ЕООД\";ЕЛЕНА;07.08.2009;extra;fields\r\n";

// Reads the six visible columns of one grid row, column 0 being the number column. Grid row 0
// holds the headers, so record n sits at grid row n.
QStringList rowCells(TForm1& form, int row)
{
    QStringList cells;
    for (int c = 0; c < 6; ++c)
        cells << form.gridCell(c, row);
    return cells;
}

} // namespace

using MainWindow = FormFixture;

// Compares every listed control's geometry and caption, and the starting values of the checkboxes,
// combo boxes, timer and popup menu.
TEST_F(MainWindow, ControlsInPlaceWithTheirCaptions)
{
    TForm1& f = createForm();
    EXPECT_EQ(f.windowTitle(), "Morvel[*]");
    EXPECT_EQ(f.size(), QSize(792, 524));
    EXPECT_EQ(f.minimumSize(), f.maximumSize());
    EXPECT_FALSE(f.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(f.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_EQ(f.pos(), QPoint(2, 2));

    // One expected control: the widget, its geometry relative to its parent (which is what
    // QWidget::geometry returns), and its caption.
    struct Control {
        QWidget* widget;
        QRect geometry;
        QString caption;
    };
    // Nested controls have small offsets because their rectangles are in parent coordinates.
    // GroupBox1's y of -2 is taken exactly as it stands.
    const Control controls[] = {
        {f.Bopen, {9, 6, 48, 22}, "Отвори"},
        {f.Bsave, {64, 6, 48, 22}, "Запази"},
        {f.PageControl1, {0, 32, 793, 489}, ""},
        {f.GroupBox1, {121, -2, 560, 49}, ""},
        {f.CheckBox1, {6, 12, 219, 17}, "Изчисти доп. инфо е полето на името"},
        {f.CheckBox2, {6, 27, 211, 17}, "Постави интервал след  \"инж.\""},
        {f.Bstart, {501, 16, 48, 22}, "Старт"},
        {f.CheckBox3, {230, 12, 203, 17}, "Само първата буква от презимето"},
        {f.Bset, {704, 14, 71, 22}, "Настройки"},
        {f.PanelProc, {312, 94, 180, 91}, ""},
        {f.Gauge1, {22, 11, 137, 20}, ""},
        {f.Label15, {27, 40, 38, 13}, "Label15"},
        {f.Panel1, {248, 136, 384, 257}, ""},
        {f.PreviewArea, {16, 122, 105, 105}, ""}, // the preview image scrolls inside it
        {f.Bprint, {10, 16, 50, 22}, "Print"},
        {f.CBfilds, {72, 18, 121, 20}, ""},
        {f.Ex, {270, 8, 44, 19}, ""},
        {f.Efs, {9, 73, 24, 19}, ""},
        {f.CBcharset, {184, 73, 143, 20}, ""},
        {f.CBprinter, {9, 48, 177, 20}, ""},
        {f.CheckBox4, {137, 76, 45, 17}, "Bold"},
        {f.ed_back, {51, 97, 264, 19}, ""},
        {f.GroupBox2, {17, 188, 143, 48}, "Размери на картата (мм)"},
        {f.edt_cardY, {89, 18, 41, 21}, ""},
        {f.GroupBox3, {166, 188, 198, 48}, "Размери мм)"},
        {f.BheightDown, {99, 28, 10, 10}, "-"},
        {f.BfontUp, {32, 72, 10, 10}, "+"},
        {f.Panel2, {208, 0, 473, 129}, ""},
        {f.Label7, {80, 20, 64, 13}, "Служебен №"},
        {f.edt_name, {192, 52, 250, 21}, ""},
        {f.btn_ok, {224, 88, 75, 25}, "Ok"},
        {f.btn_can, {328, 88, 75, 25}, "Откажи"},
    };
    for (const auto& c : controls) {
        // The caption is streamed into the failure text so that a mismatch names the control.
        EXPECT_EQ(c.widget->geometry(), c.geometry) << c.caption.toStdString();
        QString caption;
        // Only buttons, labels and group boxes carry a caption here; combo boxes, edits and panels
        // leave it empty, which is why their table entries expect "".
        if (auto* b = qobject_cast<QAbstractButton*>(c.widget))
            caption = b->text();
        else if (auto* l = qobject_cast<QLabel*>(c.widget))
            caption = l->text();
        else if (auto* g = qobject_cast<QGroupBox*>(c.widget))
            caption = g->title();
        EXPECT_EQ(caption, c.caption);
    }

    // The two tabs are the editor page (index 0) and the list page (index 1); the window starts on
    // the list.
    EXPECT_EQ(f.PageControl1->count(), 2);
    EXPECT_EQ(f.PageControl1->tabText(0), "Редактор");
    EXPECT_EQ(f.PageControl1->tabText(1), "Списък");
    EXPECT_EQ(f.PageControl1->currentIndex(), 1);

    // Start states.
    EXPECT_TRUE(f.CheckBox1->isChecked());
    EXPECT_TRUE(f.CheckBox2->isChecked());
    EXPECT_FALSE(f.CheckBox3->isChecked());
    EXPECT_FALSE(f.Bstart->isEnabled());
    // isHidden is true only for widgets explicitly hidden, so these panels stay out of sight until
    // code shows them, as PanelsAreDraggedByTheirBareSurface does with Panel2.
    for (QWidget* hidden : std::initializer_list<QWidget*> {f.Panel1, f.Panel2, f.PanelProc, f.ed_back})
        EXPECT_TRUE(hidden->isHidden());
    EXPECT_FALSE(f.Efs->isEnabled());
    EXPECT_TRUE(f.Ex->isReadOnly());
    EXPECT_EQ(f.CBfilds->count(), 9); // the eight fields, then the code
    EXPECT_EQ(f.CBfilds->itemText(7), "Снимка");
    EXPECT_EQ(f.CBfilds->itemText(8), "Код");
    // No field is chosen in the combo box at start.
    EXPECT_EQ(f.CBfilds->currentIndex(), -1);
    EXPECT_EQ(f.CBcharset->count(), 19);
    EXPECT_EQ(f.CBcharset->itemText(15), "RUSSIAN_CHARSET");
    EXPECT_EQ(f.Gauge1->maximum(), 100);
    EXPECT_EQ(f.Timer1->interval(), 50);
    EXPECT_FALSE(f.Timer1->isActive());
    // The name header's "По фамилия" (hidden elsewhere) and a line; the two items, a
    // line, the three batch items, a line, the register and its two views of the list.
    EXPECT_EQ(f.PopupMenu1->actions().size(), 12);
    // The header-only sort action is first yet invisible, so the context menu of a record row does
    // not offer it.
    EXPECT_EQ(f.PopupMenu1->actions().at(0), f.SortBySurname);
    EXPECT_EQ(f.SortBySurname->text(), "По фамилия");
    EXPECT_FALSE(f.SortBySurname->isVisible());
    EXPECT_EQ(f.PopupMenu1->actions().at(2), f.Print1);
    EXPECT_EQ(f.PopupMenu1->actions().at(3), f.Edit);
    EXPECT_EQ(f.Print1->text(), "Разпечатай");
    EXPECT_EQ(f.Edit->text(), "Редактирай");
    EXPECT_EQ(f.PrintSelected->text(), "Разпечатай избраните…");
    EXPECT_EQ(f.PrintAll->text(), "Разпечатай всички…");
    EXPECT_EQ(f.PrintShown->text(), "Разпечатай показаните…");
    EXPECT_EQ(f.PopupMenu1->actions().at(9), f.RegisterView);
    EXPECT_EQ(f.RegisterView->text(), "Регистър…");
    EXPECT_EQ(f.PopupMenu1->actions().at(10), f.RegisterPerson);
    EXPECT_EQ(f.RegisterPerson->text(), "Картите на човека…");
    EXPECT_EQ(f.PopupMenu1->actions().at(11), f.Leavers);
    EXPECT_EQ(f.Leavers->text(), "Карти на хора извън списъка…");
    // Print1 is the default action and is drawn bold, so it stands out among the twelve entries.
    EXPECT_EQ(f.PopupMenu1->defaultAction(), f.Print1);
    EXPECT_TRUE(f.Print1->font().bold());
}

// The grid starts as a header row plus 29 empty rows, read-only and selected by whole rows.
TEST_F(MainWindow, GridAtStart)
{
    TForm1& f = createForm();
    EXPECT_EQ(rowCells(f, 0), (QStringList {" №", " Сл. №", "  Длъжност", "  Служба", "  Име Фамилия", "  Дата"}));
    // listGrid counts the header row and the model does not, so 30 here matches 29 on the next
    // line; model row r is grid row r+1.
    EXPECT_EQ(f.listGrid().rowCount(), 30);
    EXPECT_EQ(f.StringGrid1->model()->rowCount(), 29);
    // Every row below the header is blank in all six columns; r is streamed so a failure names the
    // row.
    for (int r = 1; r < 30; ++r)
        EXPECT_EQ(rowCells(f, r), QStringList(6, QString())) << r;
    EXPECT_EQ(f.StringGrid1->columnWidth(0), 63);
    EXPECT_EQ(f.StringGrid1->columnWidth(3), 224);
    EXPECT_EQ(f.StringGrid1->verticalHeader()->width(), 32);
    EXPECT_EQ(f.StringGrid1->rowHeight(0), 18);
    // Cells cannot be edited in place; changes reach the records through the Edit dialog or the
    // editor page.
    EXPECT_EQ(f.StringGrid1->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(f.StringGrid1->selectionBehavior(), QAbstractItemView::SelectRows);
}

// With no Morvel.ini or Dim.ini present, the form starts on built-in values and reports nothing.
TEST_F(MainWindow, StartUpWithoutSettingsFiles)
{
    // The installed printer names fill CBprinter in this order, but none is chosen.
    printers.installed = {"Office", "Cards"};
    TForm1& f = createForm();
    EXPECT_EQ(f.CBprinter->count(), 2);
    EXPECT_EQ(f.CBprinter->itemText(1), "Cards");
    EXPECT_EQ(f.CBprinter->currentIndex(), -1);
    EXPECT_EQ(f.CBcharset->currentText(), "DEFAULT_CHARSET");
    EXPECT_TRUE(f.Efs->text().isEmpty());
    EXPECT_TRUE(printers.selections.empty()); // the default printer stays current
    EXPECT_TRUE(dialogs.errors.isEmpty());
    EXPECT_EQ(f.Layout.CardW, 85);
    // The folder the form reads from is the fixture's temporary folder.
    EXPECT_EQ(f.AppDir, dir.path());
}

// Values that are out of range in Dim.ini are replaced, and all of them are reported together in a
// single message.
TEST_F(MainWindow, SettingsOutOfBoundsAreSaidOnceAtStartUp)
{
    layout::CardLayout wild;
    // One value far too large and one negative, so two lines are expected in the message.
    wild.FieldX[0] = 1e308;
    wild.CardH = -20000;
    writeBytes("Dim.ini", layout::dimensionsBytes(wild));
    TForm1& f = createForm();
    QCoreApplication::processEvents();
    // processEvents lets the deferred start-up message appear; before that, dialogs.messages would
    // still be empty.
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].contains(path("Dim.ini")));
    EXPECT_EQ(dialogs.messages[0].count('\n'), 1); // one line per value
    // The two wild values fall back to 47 and 55, while the other fields keep what the file held.
    EXPECT_EQ(f.Layout.FieldX[0], 47);
    EXPECT_EQ(f.Layout.CardH, 55);
    // A second pass of the event loop adds no message, so the report is not repeated.
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.messages.size(), 1);
}

TEST_F(MainWindow, APrintersFileThatCannotBeReadIsSaidWithTheOtherSettingsAtStartUp)
{
    // A directory in the file's place makes opening it fail with "Is a directory".
    std::filesystem::create_directory(path("Printers.ini").toStdString());
    layout::CardLayout wild;
    wild.CardH = -20000;
    writeBytes("Dim.ini", layout::dimensionsBytes(wild));
    createForm();
    QCoreApplication::processEvents();
    ASSERT_EQ(dialogs.messages.size(), 1);
    // The lines come in a fixed order: the printers line first, then the Dim.ini line.
    const QStringList lines = dialogs.messages[0].split('\n');
    ASSERT_EQ(lines.size(), 2) << dialogs.messages[0].toStdString();
    EXPECT_EQ(lines[0], "Cannot open file " + path("Printers.ini") + " (Is a directory): the printers print without "
                        "their profiles");
    EXPECT_TRUE(lines[1].contains(path("Dim.ini")));
    EXPECT_TRUE(dialogs.errors.isEmpty());
}

// Card.ini's values that are not taken are said with Morvel.ini's, once, each naming the
// file and the key; the window then goes on with the defaults.
TEST_F(MainWindow, CardIniValuesNotTakenAreSaidOnceAtStartUp)
{
    // Three bad keys, each followed by valid ones: code-x uses a decimal comma, and code-y,
    // code-width and code-height are fine, so they add no lines.
    writeBytes("Card.ini", "code=qrr\ncode-field={7}\ncode-x=7,5\ncode-y=3\ncode-width=20\ncode-height=20\n"
                           "shrink-min=99\n");
    layout::CardLayout wild;
    wild.CardH = -20000;
    writeBytes("Dim.ini", layout::dimensionsBytes(wild));
    TForm1& f = createForm();
    QCoreApplication::processEvents();
    ASSERT_EQ(dialogs.messages.size(), 1);
    const QStringList lines = dialogs.messages[0].split('\n');
    // Three Card.ini lines plus one Dim.ini line, given in the order the keys appear in Card.ini.
    ASSERT_EQ(lines.size(), 4) << dialogs.messages[0].toStdString();
    const QString card = path("Card.ini") + ": ";
    EXPECT_EQ(lines[0], card + "code is 'qrr', not qr, datamatrix, pdf417, aztec, code128, code39 or none; no code is "
                               "printed");
    EXPECT_EQ(lines[1], card + "code-field is '{7}', not a field number 1-5 or a pattern such as {1}/{5}; field 1 is "
                               "used");
    EXPECT_EQ(lines[2], card + "shrink-min is '99', not a size of 0.5 to 72 pt; the default 6 pt is used");
    EXPECT_TRUE(lines[3].contains(path("Dim.ini")));
    // The box with a decimal comma is taken.
    ASSERT_TRUE(f.cardCode().box);
    // "7,5" is read as 7.5, so the code box is still built even though the code type itself is
    // rejected.
    EXPECT_EQ(f.cardCode().box->x, 7.5);
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.errors.isEmpty());
}

// Saved settings are read back: the charset, the font values, the printer and the card dimensions.
TEST_F(MainWindow, StartUpWithSettingsFiles)
{
    printers.installed = {"Office", "Карти"};
    // The charset and printer names are written in a different case from the combo box entries,
    // and they still match on the next lines.
    writeRecords("Morvel.ini", "russian_charset\r\n10^1^\r\nкарти\r\n");
    layout::CardLayout saved;
    saved.CardW = 90;
    saved.FieldX[3] = 1.5;
    writeBytes("Dim.ini", layout::dimensionsBytes(saved));

    TForm1& f = createForm();
    EXPECT_EQ(f.CBcharset->currentText(), "RUSSIAN_CHARSET");
    // "карти" selects the installed "Карти" at index 1, and the form passes that index to the
    // platform once.
    EXPECT_EQ(f.CBprinter->currentIndex(), 1);
    EXPECT_EQ(printers.selections, std::vector<int> {1});
    // These are the values the form reads from the second record of Morvel.ini.
    EXPECT_EQ(f.Layout.FieldFont[0], 1034);
    EXPECT_EQ(f.Layout.FieldFont[1], 8);
    EXPECT_EQ(f.Layout.CardW, 90);
    EXPECT_EQ(f.Layout.FieldX[3], 1.5);
    EXPECT_TRUE(dialogs.errors.isEmpty());
}

// A truncated Dim.ini raises the error box, but whatever was read before the file ran out is kept.
TEST_F(MainWindow, StartUpErrorShowsTheErrorBoxAndOpensWithWhatWasRead)
{
    printers.installed = {"Office"};
    writeRecords("Morvel.ini", "OEM_CHARSET\r\n\r\nGone\r\n");
    layout::CardLayout saved;
    saved.FieldX.fill(1);
    saved.CardW = 99;
    // Only the first 100 bytes of the saved dimensions are written to the file.
    writeBytes("Dim.ini", layout::dimensionsBytes(saved).substr(0, 100));

    TForm1& f = createForm();
    // The error text is exactly this, with no file name in it.
    EXPECT_EQ(dialogs.errors, QStringList {"Read beyond end of file"});
    EXPECT_EQ(f.CBcharset->currentText(), "OEM_CHARSET");
    EXPECT_EQ(f.CBprinter->currentIndex(), -1);
    EXPECT_EQ(printers.selections, std::vector<int> {-1}); // an unknown printer: the default
    // FieldX values that lie within the 100 bytes survive as 1; CardW lies past the cut and keeps
    // its default of 85.
    EXPECT_EQ(f.Layout.FieldX[7], 1);
    EXPECT_EQ(f.Layout.CardW, 85);
}

TEST_F(MainWindow, OpenRecordFiles)
{
    struct Case {
        const char* name;
    };
    // Names with and without an extension, including a spreadsheet extension, are all read as
    // semicolon-separated text.
    for (const char* name : {"list.csv", "list.txt", "list", "book.xlsb"}) {
        TForm1& f = createForm();
        const QString file = writeRecords(name, SampleList);
        open(file);
        EXPECT_TRUE(dialogs.errors.isEmpty()) << name;
        // Each open request offers the same filter, whatever the name of the file.
        EXPECT_EQ(dialogs.openRequests.back().filter, "CSV XLS XLSX ODS files (*.csv, *.xls, *.xlsx, *.xlsm, *.xltx, *.xltm, *.ods, *.ots)");
        EXPECT_EQ(f.RecordFile, file) << name; // the file whose lines the text now holds
        EXPECT_TRUE(f.Bstart->isEnabled()) << name;
        EXPECT_FALSE(f.isWindowModified()) << name;
        EXPECT_EQ(f.PageControl1->currentIndex(), 1) << name;
        EXPECT_EQ(rowCells(f, 1), (QStringList {"1", "К-1", "ИНЖЕНЕР", "Склад", "ИВАН ПЕТРОВ ИВАНОВ", "01.02.2003"}));
        // Quotes do not protect the semicolon. The quoted field splits into "\"Мрежи" and "
        // ЕООД\"", which pushes ЕЛЕНА into the date column.
        EXPECT_EQ(rowCells(f, 3), (QStringList {"3", "К-3", "ОПЕРАТОР", "\"Мрежи", " ЕООД\"", "ЕЛЕНА"}));
        EXPECT_EQ(rowCells(f, 4), QStringList(6, QString()));
        EXPECT_EQ(f.recordText().count(), 3u);
        // The text keeps the surplus fields of record 3 as well as the CRLF endings; the
        // comparison is made in CP1251 bytes.
        EXPECT_EQ(f.recordText().toBytes(), cp1251::fromUtf8(SampleList)); // every field kept
        dialogs.openRequests.clear();
    }
}

// A second open replaces the records but keeps both the current page and the current grid row.
TEST_F(MainWindow, OpeningKeepsTheCurrentRowAndWorksBehindTheEditorPage)
{
    TForm1& f = createForm();
    open(writeRecords("a.csv", SampleList));
    // Row 3 is made current and the editor page is shown before the next file is loaded.
    f.StringGrid1->setCurrentGridRow(3);
    f.PageControl1->setCurrentIndex(0);
    // The new list has a single record, yet the current row stays at 3 (checked below).
    open(writeRecords("b.csv", "X;Y\r\n"));
    EXPECT_EQ(f.PageControl1->currentIndex(), 0);
    EXPECT_EQ(f.Memo1->toPlainText(), "X;Y\n");
    EXPECT_EQ(rowCells(f, 1), (QStringList {"1", "X", "Y", "", "", ""}));
    EXPECT_EQ(f.StringGrid1->currentGridRow(), 3);
}

// After a good open, a missing file and then a cancelled dialog each leave the loaded list
// untouched.
TEST_F(MainWindow, FailedOrCancelledOpenChangesNothing)
{
    TForm1& f = createForm();
    const QString file = writeRecords("list.csv", SampleList);
    open(file);

    // A missing file reports the path and the system reason in the error box.
    open(path("missing.csv"));
    EXPECT_EQ(dialogs.errors, QStringList {"Cannot open file " + path("missing.csv") + " (No such file or directory)"});
    // A nullopt answer cancels the open dialog.
    dialogs.openAnswers.push_back(std::nullopt);
    f.Bopen->click();

    EXPECT_EQ(f.RecordFile, file);
    EXPECT_EQ(f.gridCell(1, 2), "К-2");
    EXPECT_EQ(f.recordText().count(), 3u);
}

// Saving writes the record text to the chosen file and clears the modified mark, but RecordFile
// keeps pointing at the list that was opened.
TEST_F(MainWindow, SaveWritesTheTextAndClearsTheUnsavedMark)
{
    TForm1& f = createForm();
    const QString file = writeRecords("list.txt", "a;b\nc;d");
    open(file);
    // This marks the window modified; the save below clears it.
    correctRecord(1, "x");

    dialogs.saveAnswers.push_back(path("out.csv"));
    f.Bsave->click();
    ASSERT_EQ(dialogs.saveRequests.size(), 1u);
    EXPECT_EQ(dialogs.saveRequests[0].filter, "CSV files  (*.csv)");
    EXPECT_EQ(dialogs.saveRequests[0].defaultSuffix, "csv");
    EXPECT_EQ(dialogs.saveRequests[0].fileName, file); // the list's own file
    // The corrected first record comes back padded to five fields with a CRLF ending, while the
    // untouched second line keeps its bare form without a line end.
    EXPECT_EQ(readBytes("out.csv"), "x;b;;;\r\nc;d");
    EXPECT_FALSE(f.isWindowModified());
    EXPECT_EQ(f.RecordFile, file); // saving does not change the record file

    // The dialog starts with the file saved last; cancelling changes nothing.
    correctRecord(1, "y");
    // No save answer is queued, so this dialog is cancelled, and its request shows it opened on
    // out.csv.
    f.Bsave->click();
    EXPECT_EQ(dialogs.saveRequests[1].fileName, path("out.csv"));
    EXPECT_TRUE(f.isWindowModified());
}

// When the file cannot be created, the error names the path and the window stays modified.
TEST_F(MainWindow, FailedSaveKeepsTheUnsavedMark)
{
    TForm1& f = createForm();
    open(writeRecords("list.csv", SampleList));
    correctRecord();
    dialogs.saveAnswers.push_back(path("nodir/out.csv"));
    f.Bsave->click();
    EXPECT_EQ(dialogs.errors, QStringList {"Cannot create file " + path("nodir/out.csv") + " (No such file or directory)"});
    EXPECT_TRUE(f.isWindowModified());
}

// Typing in Memo1 marks the window modified at once, but the grid takes the text only when the
// list page is shown.
TEST_F(MainWindow, TypingOnTheEditorPageReachesTheGridOnThePageSwitch)
{
    TForm1& f = createForm();
    open(writeRecords("list.csv", SampleList));
    f.PageControl1->setCurrentIndex(0);
    EXPECT_EQ(f.Memo1->toPlainText().count('\n'), 3);

    f.Memo1->moveCaretToEnd();
    typeText(f.Memo1, "К-4;НОВ");
    // Row 4 is still empty because the page has not switched yet.
    EXPECT_EQ(f.gridCell(1, 4), ""); // the grid is a snapshot until the list page shows
    EXPECT_TRUE(f.isWindowModified());

    // Switching to the list page re-reads the memo; "К-4;НОВ" becomes record 4 with its other
    // cells empty.
    f.PageControl1->setCurrentIndex(1);
    EXPECT_EQ(rowCells(f, 4), (QStringList {"4", "К-4", "НОВ", "", "", ""}));
}

// Shift+Return, the paragraph separator and the line separator all turn into CRLF in the record
// text.
TEST_F(MainWindow, LineAndParagraphSeparatorsOnTheEditorPageBreakTheLine)
{
    TForm1& f = createForm();
    open(writeRecords("list.csv", "К-1;А\r\n"));
    f.PageControl1->setCurrentIndex(0);
    f.Memo1->moveCaretToEnd();
    // The caret sits after the file's final CRLF, so this break adds an empty line. That is why
    // К-2 lands at grid row 3 further down.
    QTest::keyClick(f.Memo1, Qt::Key_Return, Qt::ShiftModifier); // breaks the line too
    typeText(f.Memo1, "К-2;Б");
    f.Memo1->insertPlainText(QString(QChar::ParagraphSeparator) + "К-3" + QChar(QChar::LineSeparator) + "К-4");
    f.PageControl1->setCurrentIndex(1);
    // Expected: the original line, the empty line, then К-2, К-3 and К-4 each on its own line.
    EXPECT_EQ(cp1251::toUtf8(f.recordText().toBytes()), "К-1;А\r\n\r\nК-2;Б\r\nК-3\r\nК-4");
    EXPECT_EQ(f.gridCell(1, 3), "К-2");
}

// Every byte value other than CR and LF passes unchanged through the editor page and out to the
// saved file.
TEST_F(MainWindow, EveryByteSurvivesTypingOnTheEditorPage)
{
    TForm1& f = createForm();
    std::string bytes;
    // Bytes 1 to 255 without CR (13) and LF (10) make 253 bytes on a single line.
    for (int b = 1; b < 256; ++b)
        if (b != '\r' && b != '\n')
            bytes += static_cast<char>(b);
    open(writeBytes("all.csv", bytes + "\r\n"));
    f.PageControl1->setCurrentIndex(0);
    f.Memo1->moveCaretToEnd();
    typeText(f.Memo1, "x");
    f.PageControl1->setCurrentIndex(1);
    dialogs.saveAnswers.push_back(path("out.csv"));
    f.Bsave->click();
    // The typed "x" starts a new final line after the CRLF, with no line end of its own.
    EXPECT_EQ(readBytes("out.csv"), bytes + "\r\nx");
}

// Closing with nothing unsaved asks no question and writes both settings files from the current
// state.
TEST_F(MainWindow, ClosingWritesTheSettingsAndAsksNothingWhenAllIsSaved)
{
    printers.installed = {"Office", "Cards"};
    TForm1& f = createForm();
    f.show();
    f.CBcharset->setCurrentIndex(15);
    f.CBprinter->setCurrentIndex(1);
    f.Layout.FieldFont[0] = 1034;
    EXPECT_TRUE(f.close());
    EXPECT_TRUE(dialogs.confirmations.isEmpty());
    // The file has three lines: the charset name, the FieldFont values separated by ^, and the
    // printer name, in the same form StartUpWithSettingsFiles reads.
    EXPECT_EQ(readBytes("Morvel.ini"), "RUSSIAN_CHARSET\r\n10^1^8^0^8^0^8^0^8^0^8^0^8^0^8^0^\r\nCards\r\n");
    EXPECT_EQ(readBytes("Dim.ini"), layout::dimensionsBytes(f.Layout));
}

// Each answer to the unsaved-changes question leads to its own close result, modified state and
// saved file.
TEST_F(MainWindow, ClosingWithUnsavedEdits)
{
    const QString question = "Направили сте промяна. Искате ли тя да бъде запомнена?";
    using Answer = Dialogs::Answer;
    struct Case {
        const char* name;
        Answer answer;
        std::optional<QString> saveAs;
        bool closes;
        bool unsavedAfter;
    };
    // A save answer of nullopt cancels the save dialog, and "nodir" makes the save fail because
    // that folder does not exist.
    const Case cases[] = {
        {"No ends without saving", Answer::No, std::nullopt, true, true},
        {"Yes and a save ends", Answer::Yes, QString("saved.csv"), true, false},
        {"Yes then cancel keeps the window open", Answer::Yes, std::nullopt, false, true},
        {"Yes then a failed save keeps it open", Answer::Yes, QString("nodir/x.csv"), false, true},
        {"Cancel (or Escape) keeps everything", Answer::Cancel, std::nullopt, false, true},
    };
    for (const auto& c : cases) {
        // Each case starts from a new shown form that already holds SampleList.
        TForm1& f = shownFormWith(SampleList);
        correctRecord();
        dialogs.confirmations.clear();
        dialogs.confirmAnswers = {c.answer};
        if (c.saveAs)
            dialogs.saveAnswers.push_back(path(*c.saveAs));
        EXPECT_EQ(f.close(), c.closes) << c.name;
        EXPECT_EQ(dialogs.confirmations, QStringList {question}) << c.name;
        EXPECT_EQ(f.isWindowModified(), c.unsavedAfter) << c.name;
        // readBytes returns "<missing>" when a file does not exist, so this checks that Morvel.ini
        // was written whichever answer came.
        EXPECT_NE(readBytes("Morvel.ini"), "<missing>") << c.name; // written before the question
        // Only a Yes followed by a successful save writes the records, and the file matches the
        // record text byte for byte.
        if (c.closes && c.answer == Answer::Yes) {
            EXPECT_EQ(readBytes("saved.csv"), f.recordText().toBytes()) << c.name;
        }
    }
}

// A settings file that cannot be written turns into a question, never an error box, and the window
// can still close.
TEST_F(MainWindow, SettingsThatCannotBeWrittenNeverKeepTheWindowOpen)
{
    using Answer = Dialogs::Answer;
    const QString question = "Направили сте промяна. Искате ли тя да бъде запомнена?";
    // A directory in place of Morvel.ini makes every write to it fail.
    QDir(dir.path()).mkdir("Morvel.ini"); // no file can replace it, not even as root
    TForm1& f = createForm();
    dialogs.errors.clear(); // the start-up could not read it either
    f.show();
    correctRecord();

    // One box names the file and asks; No keeps the window and asks nothing more.
    dialogs.confirmAnswers = {Answer::No};
    // No keeps the window open, and the unsaved-records question is not asked.
    EXPECT_FALSE(f.close());
    ASSERT_EQ(dialogs.confirmations.size(), 1);
    EXPECT_TRUE(dialogs.confirmations[0].contains("Cannot create file " + path("Morvel.ini") + " (Is a directory)"));
    EXPECT_TRUE(dialogs.errors.isEmpty());
    EXPECT_TRUE(f.isVisible());

    // Yes closes without them; the question about the records still comes and counts.
    dialogs.confirmations.clear();
    // Yes skips the settings, then the records question is asked; Cancel there keeps the window
    // open.
    dialogs.confirmAnswers = {Answer::Yes, Answer::Cancel};
    EXPECT_FALSE(f.close());
    EXPECT_EQ(dialogs.confirmations.size(), 2);
    EXPECT_EQ(dialogs.confirmations.value(1), question);
    dialogs.confirmAnswers = {Answer::Yes, Answer::No};
    EXPECT_TRUE(f.close());
    // Dim.ini is never written, so once Morvel.ini fails, neither settings file is created.
    EXPECT_EQ(readBytes("Dim.ini"), "<missing>");
}

// When the program folder cannot hold the settings, they go to the user folder, and later starts
// read from there.
TEST_F(MainWindow, SettingsGoToTheUserFolderWhenTheProgramFolderRefusesThem)
{
    const QString program = path("program");
    const QString user = path("user/Morvel");
    // mkpath creates both "program" and a folder named Morvel.ini inside it.
    QDir(dir.path()).mkpath("program/Morvel.ini"); // a folder where the file should be
    layout::CardLayout moved;
    moved.FieldX[0] = 12.5;
    {
        // The form is built on the stack in this scope, so it is destroyed before the files are
        // read below.
        TForm1 f(Platform {dialogs, printers}, layout::SettingsFolders {localPath(program), localPath(user)});
        dialogs.errors.clear(); // the start-up could not read it either
        f.Layout = moved;
        EXPECT_TRUE(f.close());
        EXPECT_TRUE(dialogs.confirmations.isEmpty());
        // SettingsDir records the folder the settings actually went to.
        EXPECT_EQ(f.SettingsDir, user);
    }
    EXPECT_EQ(readBytes("user/Morvel/Dim.ini"), layout::dimensionsBytes(moved));
    EXPECT_NE(readBytes("user/Morvel/Morvel.ini"), "<missing>");

    // The next start reads the user's folder first, and keeps writing there.
    TForm1 again(Platform {dialogs, printers}, layout::SettingsFolders {localPath(program), localPath(user)});
    // No error is reported this time because the user folder is read before the blocked program
    // file.
    EXPECT_TRUE(dialogs.errors.isEmpty());
    EXPECT_EQ(again.Layout.FieldX[0], 12.5);
    EXPECT_EQ(again.SettingsDir, user);
}

// A program folder the owner can read but not write keeps the saved settings in the user folder
// and leaves the program copies as they were.
TEST_F(MainWindow, AReadOnlyProgramFolderKeepsSettingsPerUser)
{
    // Root ignores the permission bits, so this case cannot be set up under root.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root; the folder case above covers the rule";
    QDir(dir.path()).mkdir("program");
    const QString program = path("program");
    writeBytes("program/Dim.ini", layout::dimensionsBytes(layout::CardLayout {}));
    writeRecords("program/Morvel.ini", "RUSSIAN_CHARSET\r\n\r\n\r\n");
    for (const char* name : {"program/Dim.ini", "program/Morvel.ini"})
        QFile::setPermissions(path(name), QFile::ReadOwner);
    // The folder keeps read and execute but loses write, so the existing files can still be read.
    QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner);
    {
        TForm1 f(Platform {dialogs, printers}, layout::SettingsFolders {localPath(program), localPath(path("user"))});
        f.Layout.CardW = 90;
        EXPECT_TRUE(f.close());
        EXPECT_TRUE(dialogs.confirmations.isEmpty());
    }
    // The write bit is given back before the checks below.
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    layout::CardLayout expected;
    expected.CardW = 90;
    // The user copy holds the new CardW of 90, and the program copy is unchanged.
    EXPECT_EQ(readBytes("user/Dim.ini"), layout::dimensionsBytes(expected));
    EXPECT_EQ(readBytes("program/Dim.ini"), layout::dimensionsBytes(layout::CardLayout {}));
}

// openFile loads a path directly, with the same error reporting and results as the Open button,
// but without a dialog.
TEST_F(MainWindow, AListGivenAtStartOpensAsTheOpenButtonWouldOpenIt)
{
    TForm1& f = createForm();
    f.openFile(path("missing.csv"));
    EXPECT_EQ(dialogs.errors.size(), 1);
    EXPECT_TRUE(dialogs.errors.value(0).startsWith("Cannot open file " + path("missing.csv")));
    f.openFile(writeRecords("list.csv", SampleList));
    EXPECT_EQ(f.RecordFile, path("list.csv"));
    EXPECT_EQ(f.gridCell(1, 2), "К-2");
    EXPECT_TRUE(f.Bstart->isEnabled());
    EXPECT_TRUE(dialogs.openRequests.empty()); // no dialog
}

// The title follows the file last opened or saved, and the status line shows the record count or
// the last action.
TEST_F(MainWindow, TheTitleAndTheStatusLineTellWhichListIsOpenAndWhatHappened)
{
    TForm1& f = createForm();
    EXPECT_EQ(f.windowTitle(), "Morvel[*]");
    EXPECT_EQ(f.StatusLine->text(), "0 записа");
    open(writeRecords("list.csv", SampleList));
    // The title uses Qt's [*] placeholder, so the modified mark appears next to the file name.
    EXPECT_EQ(f.windowTitle(), "list.csv[*] — Morvel");
    EXPECT_EQ(f.windowFilePath(), path("list.csv"));
    EXPECT_FALSE(f.isWindowModified());
    EXPECT_EQ(f.StatusLine->text(), "3 записа");

    f.Edit->trigger();
    f.edt_SN->setText("К-100");
    f.btn_ok->click();
    EXPECT_TRUE(f.isWindowModified());
    dialogs.saveAnswers.push_back(path("other.csv"));
    f.Bsave->click();
    EXPECT_EQ(f.windowTitle(), "other.csv[*] — Morvel");
    EXPECT_FALSE(f.isWindowModified());
    EXPECT_EQ(f.StatusLine->text(), "Записано: other.csv");

    f.PageControl1->setCurrentIndex(0);
    typeText(f.Memo1, "x");
    EXPECT_TRUE(f.isWindowModified()); // typing counts at once
    f.PageControl1->setCurrentIndex(1);
    dialogs.confirmAnswers = {Dialogs::Answer::Yes};
    // The queued Yes confirms the pass started by Bstart, and the pass reports how many rows it
    // ordered.
    f.Bstart->click();
    EXPECT_TRUE(f.isWindowModified()); // the pass's result is in no file either
    EXPECT_EQ(f.StatusLine->text(), "Имената са подредени: 3 реда");
    // After a delay the status line returns to the record count; qWaitFor polls for up to 15
    // seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.StatusLine->text() == "3 записа"; }, 15000)); // after a few seconds
}

// The folder of the last saved list is remembered across runs and used by the next Open dialog.
TEST_F(MainWindow, FileDialogsOpenWhereTheLastListWasAcrossRuns)
{
    {
        TForm1& f = createForm();
        open(writeRecords("list.csv", SampleList));
        // The first open request in a new folder has no starting folder.
        EXPECT_TRUE(dialogs.openRequests.at(0).folder.isEmpty());
        QDir(dir.path()).mkdir("out");
        dialogs.saveAnswers.push_back(path("out/saved.csv"));
        f.Bsave->click();
        // The save dialog starts in the folder of the list that is open.
        EXPECT_EQ(dialogs.saveRequests.at(0).folder, dir.path());
        EXPECT_TRUE(f.close());
    }
    // The remembered folder is not stored in Morvel.ini.
    EXPECT_EQ(readBytes("Morvel.ini").find("out"), std::string::npos); // not in Morvel.ini
    dialogs.openRequests.clear();
    TForm1& again = createForm();
    dialogs.openAnswers.push_back(std::nullopt);
    again.Bopen->click();
    // A new form opens its Open dialog in the folder where the last save went.
    EXPECT_EQ(dialogs.openRequests.at(0).folder, path("out"));
}

// A 5,000,000-character field is shown cut short in the grid, but it is kept whole in the text and
// in the editor.
TEST_F(MainWindow, AHugeFieldIsShownByItsStartAndKeptWhole)
{
    TForm1& f = createForm();
    const std::string huge(5'000'000, 'W');
    open(writeBytes("huge.csv", "K-1;" + huge + ";x\r\n"));
    const QString shown = f.StringGrid1->model()->index(0, 1).data().toString();
    // The cell shows 4000 characters followed by the ellipsis U+2026, 4001 in all.
    EXPECT_EQ(shown.size(), 4001);
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
    EXPECT_EQ(f.StringGrid1->model()->index(0, 2).data().toString(), "x");
    // "K-1;" adds 4 bytes and ";x" adds 2 more, so the line is 6 bytes longer than the huge field.
    EXPECT_EQ(f.recordText().line(0).size(), huge.size() + 6);
    f.Edit->trigger();
    EXPECT_EQ(f.edt_dl->text().size(), static_cast<qsizetype>(huge.size())); // the editor shows it whole
}

// The empty grid has no selection, yet row 1 is current; the card buttons carry their tooltips.
TEST_F(MainWindow, TheEmptyGridHighlightsNoRowAndTheCardButtonsSayWhatTheyDo)
{
    TForm1& f = createForm();
    EXPECT_TRUE(f.StringGrid1->selectionModel()->selectedIndexes().isEmpty());
    EXPECT_EQ(f.StringGrid1->currentGridRow(), 1);
    EXPECT_EQ(f.Bback->toolTip(), "Обърни картата");
    EXPECT_EQ(f.ed_back->toolTip(), "Текст на гърба");
}

// A mouse context menu makes the clicked row current, a keyboard one keeps the current row, and a
// header request changes no row.
TEST_F(MainWindow, RightClickMakesARecordRowCurrent)
{
    TForm1& f = shownFormWith(SampleList);
    // Sends the event straight to the viewport, checks that the popup opened, then hides it for
    // the next call.
    auto popupAt = [&](QPoint pos, QContextMenuEvent::Reason reason) {
        QContextMenuEvent event(reason, pos, f.StringGrid1->viewport()->mapToGlobal(pos));
        QApplication::sendEvent(f.StringGrid1->viewport(), &event);
        EXPECT_TRUE(f.PopupMenu1->isVisible());
        f.PopupMenu1->hide();
    };
    // Model row 2 is grid row 3; the point is the centre of its second column.
    const QPoint row3 = f.StringGrid1->visualRect(f.StringGrid1->model()->index(2, 1)).center();
    popupAt(row3, QContextMenuEvent::Mouse);
    EXPECT_EQ(f.StringGrid1->currentGridRow(), 3);

    f.StringGrid1->setCurrentGridRow(2);
    // A keyboard menu at the same point leaves row 2 current.
    popupAt(row3, QContextMenuEvent::Keyboard);
    EXPECT_EQ(f.StringGrid1->currentGridRow(), 2);

    // The headers have their own requests, which change no row.
    emit f.StringGrid1->horizontalHeader()->customContextMenuRequested(QPoint(5, 5));
    // The header's own request also shows PopupMenu1.
    EXPECT_TRUE(f.PopupMenu1->isVisible());
    f.PopupMenu1->hide();
    EXPECT_EQ(f.StringGrid1->currentGridRow(), 2);
}

// A right click inside a multi-row selection keeps the selection, while one outside replaces it
// with the clicked row.
TEST_F(MainWindow, ARightClickInsideTheSelectionKeepsItAndOutsideSelectsTheRow)
{
    std::string list;
    for (int i = 1; i <= 25; ++i)
        list += "К-" + std::to_string(i) + ";ШОФЬОР;Склад;ИВАН ПЕТРОВ;01.02.2003\r\n";
    TForm1& f = shownFormWith(list);
    // In this test, view row r is record r+1 and grid row r+1.
    QAbstractItemModel* model = f.StringGrid1->model();
    // A right click as the mouse gives it: the press, the release, then the menu.
    auto rightClick = [&](int viewRow) {
        // The press and the release come before the context menu event, as they do with a real
        // mouse.
        const QPoint at = f.StringGrid1->visualRect(model->index(viewRow, 1)).center();
        QTest::mouseClick(f.StringGrid1->viewport(), Qt::RightButton, {}, at);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, f.StringGrid1->viewport()->mapToGlobal(at));
        QApplication::sendEvent(f.StringGrid1->viewport(), &event);
        EXPECT_TRUE(f.PopupMenu1->isVisible());
        f.PopupMenu1->hide();
    };
    // nullopt cancels the batch dialog; batchCards records how many cards it was offered, or 0 if
    // it never opened.
    auto cardsOfTheSelection = [&] {
        dialogs.batchAnswers = {std::nullopt};
        f.PrintSelected->trigger();
        return dialogs.batchCards.empty() ? 0 : dialogs.batchCards.back();
    };
    // Rows 1 to 20 selected, as a click and a Shift+click select them.
    QTest::mouseClick(f.StringGrid1->viewport(), Qt::LeftButton, {},
                      f.StringGrid1->visualRect(model->index(0, 1)).center());
    // Scrolling first keeps the cell inside the viewport so the click lands on it.
    f.StringGrid1->scrollTo(model->index(19, 1));
    QTest::mouseClick(f.StringGrid1->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      f.StringGrid1->visualRect(model->index(19, 1)).center());
    // The click on row 1 and the Shift+click on row 20 select 20 records.
    ASSERT_EQ(cardsOfTheSelection(), 20u);

    f.StringGrid1->scrollTo(model->index(4, 1));
    rightClick(4);
    EXPECT_EQ(cardsOfTheSelection(), 20u);
    // The current row moves to the clicked row 5 even though the 20-row selection stays.
    EXPECT_EQ(f.StringGrid1->currentGridRow(), 5); // "Разпечатай" and "Редактирай" take the row clicked
    f.Edit->trigger();
    EXPECT_EQ(f.edt_SN->text(), "К-5");
    f.btn_can->click();

    // View row 22 lies outside the selection, so the click selects only grid row 23 and makes it
    // current.
    f.StringGrid1->scrollTo(model->index(22, 1));
    rightClick(22);
    EXPECT_EQ(cardsOfTheSelection(), 1u);
    EXPECT_EQ(f.StringGrid1->currentGridRow(), 23);
}

// Panel2 moves with a left-button drag that starts on its bare surface, but not with one that
// starts on a child label.
TEST_F(MainWindow, PanelsAreDraggedByTheirBareSurface)
{
    TForm1& f = createForm();
    f.show();
    f.Panel2->show();
    const QPoint start = f.Panel2->pos();
    const QPoint bare(5, 5);
    // The point (5, 5) is assumed to lie on no child widget.
    QTest::mousePress(f.Panel2, Qt::LeftButton, {}, bare);
    // The move event is built by hand so that it carries the held left button.
    QMouseEvent move(QEvent::MouseMove, QPointF(bare + QPoint(30, 20)),
                     QPointF(f.Panel2->mapToGlobal(bare + QPoint(30, 20))), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(f.Panel2, &move);
    QTest::mouseRelease(f.Panel2, Qt::LeftButton, {}, bare + QPoint(30, 20));
    EXPECT_EQ(f.Panel2->pos(), start + QPoint(30, 20));

    // A press on a label does not start a drag.
    const QPoint onLabel = f.Label7->geometry().center();
    // Label7's centre lies on the label, so the press goes there and the panel stays at its
    // earlier position.
    QTest::mousePress(f.Panel2, Qt::LeftButton, {}, onLabel);
    QMouseEvent move2(QEvent::MouseMove, QPointF(onLabel + QPoint(10, 10)),
                      QPointF(f.Panel2->mapToGlobal(onLabel + QPoint(10, 10))), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(f.Panel2, &move2);
    EXPECT_EQ(f.Panel2->pos(), start + QPoint(30, 20));
}
