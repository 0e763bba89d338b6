// The list's rows as the operator meets them: numbers of any length, double clicks,
// blank lines, and the keys of the panels over the list.
#include "FormFixture.h"
#include "RecordTextEdit.h"

#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTest>

namespace {

const std::string List = "К-1;ИНЖЕНЕР;Склад;ИВАН ПЕТРОВ ИВАНОВ;01.02.2003\r\n"
                         "К-2;ШОФЬОР;Склад;МАРИЯ ТОДОРОВА;04.05.2006\r\n"
                         "К-3;ОПЕРАТОР;Склад;ЕЛЕНА ГЕОРГИЕВА;07.08.2009\r\n";

class ListRows : public FormFixture {
protected:
    QPoint cellCentre(int row, int column = 1)
    {
        return form->StringGrid1->visualRect(form->StringGrid1->model()->index(row - 1, column)).center();
    }
    // A press and release, then the double click, as the system delivers them.
    void doubleClickRow(int row)
    {
        QTest::mouseClick(form->StringGrid1->viewport(), Qt::LeftButton, {}, cellCentre(row));
        QTest::mouseDClick(form->StringGrid1->viewport(), Qt::LeftButton, {}, cellCentre(row));
    }
    void activate()
    {
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    static void press(Qt::Key key)
    {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, key);
    }
};

} // namespace

TEST_F(ListRows, TheNumberColumnFitsTheLargestNumber)
{
    std::string list;
    for (int i = 1; i <= 100000; ++i)
        list += "К-" + std::to_string(i) + ";;;ИМЕ ФАМИЛИЯ;\r\n";
    TForm1& f = shownFormWith(list);
    QHeaderView* numbers = f.StringGrid1->verticalHeader();
    const int margin = numbers->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, numbers);
    EXPECT_GE(numbers->width(), numbers->fontMetrics().horizontalAdvance("100000") + 2 * margin);

    // A short list again: the column as narrow as it was.
    open(writeRecords("short.csv", List));
    EXPECT_EQ(numbers->width(), 32);
}

TEST_F(ListRows, OnlyADoubleClickOnARowOpensItsCard)
{
    TForm1& f = shownFormWith(List);
    f.StringGrid1->setCurrentGridRow(1);
    QHeaderView* columns = f.StringGrid1->horizontalHeader();
    QTest::mouseDClick(columns->viewport(), Qt::LeftButton, {},
                       QPoint(columns->sectionViewportPosition(2) + 20, columns->height() / 2));
    EXPECT_FALSE(f.Panel1->isVisible()) << "a column's header opens nothing";

    // A row's number opens that row's card.
    QHeaderView* numbers = f.StringGrid1->verticalHeader();
    QTest::mouseDClick(numbers->viewport(), Qt::LeftButton, {},
                       QPoint(numbers->width() / 2, numbers->sectionViewportPosition(2) + 5));
    EXPECT_TRUE(f.Panel1->isVisible());
    EXPECT_EQ(f.Panel.CardRow, 3);

    f.Bclose->click();
    doubleClickRow(2);
    EXPECT_TRUE(f.Panel1->isVisible());
    EXPECT_EQ(f.Panel.CardRow, 2);
}

TEST_F(ListRows, NothingPrintsFromAnEmptyGrid)
{
    TForm1& f = createForm();
    f.show();
    doubleClickRow(3);
    f.Print1->trigger();
    EXPECT_FALSE(f.Panel1->isVisible());
    f.PrintAll->trigger();
    EXPECT_TRUE(dialogs.batchInitial.empty()); // no batch dialog
    EXPECT_EQ(dialogs.messages, QStringList {"Няма записи за печат."});
    EXPECT_EQ(printers.dialogs, 0);
    EXPECT_TRUE(printers.jobTitle.isEmpty());
}

TEST_F(ListRows, BlankLinesStayInTheTextButAreNoCards)
{
    TForm1& f = shownFormWith(List);
    // A blank line typed on the editor page, between rows 2 and 3, and one of spaces.
    f.PageControl1->setCurrentIndex(0);
    f.Memo1->setCaret({2, 0});
    QTest::keyClick(f.Memo1, Qt::Key_Return);
    typeText(f.Memo1, "  ");
    QTest::keyClick(f.Memo1, Qt::Key_Return);
    f.PageControl1->setCurrentIndex(1);
    ASSERT_EQ(f.recordText().count(), 5u); // kept in the text
    EXPECT_EQ(f.gridCell(0, 4), "4");      // and shown, numbered
    EXPECT_EQ(f.StatusLine->text(), "3 записа и 2 празни реда");

    f.StringGrid1->setCurrentGridRow(3);
    doubleClickRow(3);
    EXPECT_FALSE(f.Panel1->isVisible());
    EXPECT_EQ(f.StatusLine->text(), "Ред 3 няма запис за печат");

    // Every row printed: the blank ones are neither checked nor printed.
    BatchChoice both;
    both.sides = output::Sides::Both;
    dialogs.batchAnswers = {both};
    f.PrintAll->trigger();
    ASSERT_EQ(dialogs.batchChecks.size(), 2u);
    for (const QStringList& lines : dialogs.batchChecks)
        EXPECT_EQ(lines, QStringList {}) << lines.join('\n').toStdString();
    EXPECT_EQ(printers.jobPages, 6); // three cards, both sides

    // A selection of blank rows alone prints nothing and says so.
    f.StringGrid1->selectionModel()->select(f.StringGrid1->model()->index(2, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    printers.jobTitle.clear();
    f.PrintSelected->trigger();
    EXPECT_EQ(dialogs.messages, QStringList {"Няма записи за печат."});
    EXPECT_TRUE(printers.jobTitle.isEmpty());
}

TEST_F(ListRows, EscapeAndEnterInTheRecordEditor)
{
    TForm1& f = shownFormWith(List);
    activate();
    f.StringGrid1->setCurrentGridRow(2);
    f.Edit->trigger();
    ASSERT_TRUE(f.Panel2->isAncestorOf(QApplication::focusWidget())); // the keyboard is on the editor

    typeText(QApplication::focusWidget(), "X");
    press(Qt::Key_Escape); // as "Откажи"
    EXPECT_FALSE(f.Panel2->isVisible());
    EXPECT_EQ(f.gridCell(1, 2), "К-2");
    EXPECT_FALSE(f.isWindowModified());
    EXPECT_EQ(QApplication::focusWidget(), f.StringGrid1); // back to the list

    f.Edit->trigger();
    f.edt_name->setFocus();
    f.edt_name->selectAll();
    typeText(f.edt_name, "МАРИЯ ИВАНОВА");
    press(Qt::Key_Return); // as "Ok"
    EXPECT_FALSE(f.Panel2->isVisible());
    EXPECT_EQ(f.gridCell(4, 2), "МАРИЯ ИВАНОВА");

    // Enter on a focused button presses that button.
    f.Edit->trigger();
    f.edt_name->setText("ДРУГО");
    f.btn_can->setFocus();
    press(Qt::Key_Enter);
    EXPECT_FALSE(f.Panel2->isVisible());
    EXPECT_EQ(f.gridCell(4, 2), "МАРИЯ ИВАНОВА");
}

TEST_F(ListRows, EscapeClosesTheCardPanel)
{
    TForm1& f = shownFormWith(List);
    activate();
    doubleClickRow(1);
    ASSERT_TRUE(f.Panel1->isVisible());
    press(Qt::Key_Escape);
    EXPECT_FALSE(f.Panel1->isVisible());

    // From the back text too, which keeps what was typed.
    doubleClickRow(1);
    f.CBfilds->setCurrentIndex(6);
    f.CBfildsSelect();
    f.ed_back->setFocus();
    typeText(f.ed_back, "чл. 70");
    press(Qt::Key_Escape);
    EXPECT_FALSE(f.Panel1->isVisible());
    EXPECT_EQ(f.ed_back->text(), "чл. 70");

    // Setup mode alike.
    f.Bset->click();
    press(Qt::Key_Escape);
    EXPECT_FALSE(f.Panel1->isVisible());
}
