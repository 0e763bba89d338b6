// Finding people in the window's list: the search field, sorting by a column, and the
// handlers acting on the rows shown by their list numbers.
#include "FormFixture.h"
#include "QtText.h"
#include "Store.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QMenu>
#include <QLabel>
#include <QTabWidget>
#include <QDate>
#include <QTest>

namespace {

const std::string List = "К-1001;ИНЖЕНЕР;Склад;Иван Петров Иванов;01.02.2003\r\n"
                         "К-999;Шофьор;Транспорт;Мария Тодорова;4.5.2006\r\n"
                         "\r\n"
                         "К-20;Оператор;Склад;ЁЛКА ГЕОРГИЕВА;07.08.1999\r\n"
                         "К-3;Техник;транспорт;Елена Иванова;10.11.2012\r\n"
                         "К-4;Експерт;Склад;Жана Петрова;13.12.2015\r\n";

std::string repeated(const std::string& letter, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += letter;
    return text;
}

class ListSearchWindow : public FormFixture {
protected:
    // The list numbers of the rows the grid shows, in the order shown.
    std::vector<int> shownNumbers() const
    {
        std::vector<int> numbers;
        QAbstractItemModel* model = form->StringGrid1->model();
        for (int r = 0; r < model->rowCount(); ++r)
            if (const QString n = model->headerData(r, Qt::Vertical, Qt::DisplayRole).toString(); !n.isEmpty())
                numbers.push_back(n.toInt());
        return numbers;
    }
    void search(const QString& text)
    {
        form->SearchEdit->clear();
        typeText(form->SearchEdit, text);
    }
    void clickHeader(int column)
    {
        QHeaderView* header = form->StringGrid1->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column - 1) + 5, header->height() / 2));
    }
};

} // namespace

TEST_F(ListSearchWindow, TypedTextShowsTheRowsThatHoldItByTheirNumbers)
{
    TForm1& f = shownFormWith(List);
    struct Case {
        QString search;
        std::vector<int> shown;
        QString status;
    } cases[] = {
        {"транспорт", {2, 5}, "2 от 5 записа"},
        {"ИВАНОВ", {1, 5}, "2 от 5 записа"},   // "Иванова" holds it too
        {"ёлка", {4}, "1 от 5 записа"},
        {"Склад;Ёлка", {}, "0 от 5 записа"},
        {"к-", {1, 2, 4, 5, 6}, "5 от 5 записа"},
    };
    for (const Case& c : cases) {
        search(c.search);
        EXPECT_EQ(shownNumbers(), c.shown) << c.search.toStdString();
        EXPECT_EQ(f.StatusLine->text(), c.status) << c.search.toStdString();
    }
    // Escape empties the field: the whole list again, with its blank line.
    f.SearchEdit->setFocus();
    QTest::keyClick(f.SearchEdit, Qt::Key_Escape);
    EXPECT_TRUE(f.SearchEdit->text().isEmpty());
    EXPECT_EQ(f.StatusLine->text(), "5 записа и 1 празен ред");
    EXPECT_EQ(f.StringGrid1->model()->rowCount(), records::ListGrid::MinRowCount - 1);
}

TEST_F(ListSearchWindow, EscapeKeepsThePersonFoundCurrentSelectedAndInSight)
{
    std::string list;
    for (int i = 1; i <= 60; ++i)
        list += "К-" + std::to_string(i) + ";Шофьор;Склад;Иван Иванов " + std::to_string(i) + ";01.02.2003\r\n";
    TForm1& f = shownFormWith(list);
    QAbstractItemView* grid = f.StringGrid1;
    const auto inSight = [&](int viewRow) {
        return grid->viewport()->rect().intersects(grid->visualRect(grid->model()->index(viewRow, 1)));
    };
    ASSERT_FALSE(inSight(47)); // far down the list

    for (const bool enteredTheGrid : {false, true}) {
        grid->scrollToTop();
        f.SearchEdit->setFocus();
        search("Иванов 48");
        ASSERT_EQ(shownNumbers(), std::vector<int> {48});
        if (enteredTheGrid) {
            QTest::keyClick(f.SearchEdit, Qt::Key_Return);
            f.SearchEdit->setFocus();
        }
        QTest::keyClick(f.SearchEdit, Qt::Key_Escape);
        EXPECT_TRUE(f.SearchEdit->text().isEmpty());
        EXPECT_EQ(f.StringGrid1->currentGridRow(), 48);
        EXPECT_EQ(grid->selectionModel()->selectedRows().size(), 1);
        EXPECT_TRUE(grid->selectionModel()->isRowSelected(47));
        EXPECT_TRUE(inSight(47));
    }

    // Rows selected for a batch stay selected through a search that shows them.
    grid->selectionModel()->select(QItemSelection(grid->model()->index(9, 0), grid->model()->index(11, 5)),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_EQ(f.StatusLine->text(), "60 записа, избрани 3");
    search("Иванов 1");
    EXPECT_EQ(f.StatusLine->text(), "11 от 60 записа, избрани 3"); // 1, 10 to 19
    f.SearchEdit->clear();
    EXPECT_EQ(f.StatusLine->text(), "60 записа, избрани 3");
    search("Иванов 11");
    EXPECT_EQ(f.StatusLine->text(), "1 от 60 записа"); // one selected is no count
}

TEST_F(ListSearchWindow, EditorAndCardActOnTheShownRowByItsNumber)
{
    TForm1& f = shownFormWith(List);
    search("техник");
    ASSERT_EQ(shownNumbers(), std::vector<int> {5});
    // Enter moves into the grid, onto the row shown first.
    QTest::keyClick(f.SearchEdit, Qt::Key_Return);
    EXPECT_EQ(f.StringGrid1->currentGridRow(), 5);

    f.Edit->trigger();
    EXPECT_EQ(f.edt_name->text(), "Елена Иванова");
    f.edt_SN->setText("К-33");
    f.btn_ok->click();
    EXPECT_EQ(f.recordText().line(4), cp1251::fromUtf8("К-33;Техник;транспорт;Елена Иванова;10.11.2012"));
    EXPECT_EQ(f.recordText().line(0), cp1251::fromUtf8("К-1001;ИНЖЕНЕР;Склад;Иван Петров Иванов;01.02.2003"));

    // A double click on the row shown first opens row 5's card.
    search("жана");
    const QRect cell = f.StringGrid1->visualRect(f.StringGrid1->model()->index(0, 1));
    QTest::mouseClick(f.StringGrid1->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(f.StringGrid1->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_TRUE(f.Panel1->isVisible());
    EXPECT_EQ(f.Panel.CardRow, 6);
}

TEST_F(ListSearchWindow, HeaderClicksSortTheViewAndNotTheList)
{
    TForm1& f = shownFormWith(List);
    const std::string before = f.recordText().toBytes();
    struct Case {
        int column;
        std::vector<int> shown;
    } cases[] = {
        {1, {5, 6, 4, 2, 1}},       // К-3, К-4, К-20, К-999, К-1001: numbers by value
        {1, {1, 2, 4, 6, 5}},       // again: the other way
        {4, {5, 4, 6, 1, 2}},       // Елена, Ёлка, Жана, Иван, Мария: ё beside е, not before а
        {5, {4, 1, 2, 5, 6}},       // dates, 1999 first, whatever their digits
        {3, {1, 4, 6, 2, 5}},       // equal values keep their list order
    };
    for (const Case& c : cases) {
        clickHeader(c.column);
        std::vector<int> shown = shownNumbers();
        shown.erase(std::remove(shown.begin(), shown.end(), 3), shown.end()); // the blank line
        EXPECT_EQ(shown, c.shown) << "column " << c.column;
    }
    EXPECT_EQ(f.recordText().toBytes(), before);
    // Sorted and searched at once.
    search("склад");
    EXPECT_EQ(shownNumbers(), (std::vector<int> {1, 4, 6}));
}

TEST_F(ListSearchWindow, TheNameSortsByFirstNameThenBySurname)
{
    TForm1& f = shownFormWith("1;А;Б;Мария Иванова Петрова;\r\n"
                              "2;А;Б;инж. Борис Андреев;\r\n"
                              "3;А;Б;Ана Петрова-Ценова;\r\n"
                              "4;А;Б;Ана Бонева;\r\n"
                              "5;А;Б;Цветан Петров;\r\n");
    QHeaderView* header = f.StringGrid1->horizontalHeader();
    const int name = TForm1::NameColumn;
    struct Case {
        std::vector<int> shown;
        QString note;
    } cases[] = {
        {{4, 3, 2, 1, 5}, "Подредени по първото име"}, // Ана Бонева, Ана Петрова-Ценова, инж. Борис...
        {{2, 4, 5, 1, 3}, "Подредени по фамилия"},      // Андреев, Бонева, Петров, Петрова, Петрова-Ценова
        {{5, 1, 2, 3, 4}, "Подредени по първото име"},  // then both the other way
        {{3, 1, 5, 4, 2}, "Подредени по фамилия"},
        {{4, 3, 2, 1, 5}, "Подредени по първото име"},
    };
    for (const Case& c : cases) {
        clickHeader(name);
        std::vector<int> shown = shownNumbers();
        shown.resize(5);
        EXPECT_EQ(shown, c.shown) << c.note.toStdString();
        EXPECT_EQ(f.StringGrid1->model()->headerData(name - 1, Qt::Horizontal, Qt::ToolTipRole).toString(), c.note);
    }

    // "По фамилия" in the popup of the name's header, and of no other.
    emit header->customContextMenuRequested(QPoint(header->sectionViewportPosition(name - 2) + 5, 5));
    EXPECT_FALSE(f.SortBySurname->isVisible());
    f.PopupMenu1->hide();
    emit header->customContextMenuRequested(QPoint(header->sectionViewportPosition(name - 1) + 5, 5));
    ASSERT_TRUE(f.SortBySurname->isVisible());
    EXPECT_FALSE(f.SortBySurname->isChecked());
    f.SortBySurname->trigger();
    f.PopupMenu1->hide();
    std::vector<int> shown = shownNumbers();
    shown.resize(5);
    EXPECT_EQ(shown, (std::vector<int> {2, 4, 5, 1, 3}));
    EXPECT_EQ(header->sortIndicatorSection(), name - 1);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    // A click on the header goes on from there: by first name the other way.
    clickHeader(name);
    shown = shownNumbers();
    shown.resize(5);
    EXPECT_EQ(shown, (std::vector<int> {5, 1, 2, 3, 4}));
}

TEST_F(ListSearchWindow, DatesTheImportWroteSortAsDates)
{
    // As an import under a Bulgarian desk writes them, and a row typed by hand.
    shownFormWith("1;А;Б;В;1.11.2018 г.\r\n"
                              "2;А;Б;В;1.12.2017 г.\r\n"
                              "3;А;Б;В;2.01.2015 г.\r\n"
                              "4;А;Б;В;15.03.2016\r\n"
                              "5;А;Б;В;\r\n");
    clickHeader(5);
    std::vector<int> shown = shownNumbers();
    shown.resize(5);
    EXPECT_EQ(shown, (std::vector<int> {5, 3, 4, 2, 1}));
}

TEST_F(ListSearchWindow, TheProblemFilterShowsTheRowsTheCheckNames)
{
    // Row 2 has no name, row 5 a name far too long for its box; row 3 is a blank line,
    // no card.
    TForm1& f = shownFormWith("К-1;Шофьор;Склад;Иван Петров;01.02.2003\r\n"
                              "К-2;Шофьор;Склад;   ;01.02.2003\r\n"
                              "\r\n"
                              "К-4;Шофьор;Склад;Мария Петрова;01.02.2003\r\n"
                              "К-5;Шофьор;Склад;" + repeated("Ш", 40) + " " + repeated("Щ", 40) + ";01.02.2003\r\n");
    f.FilterBox->setCurrentIndex(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownNumbers() == std::vector<int> {2, 5}; }, 20000))
        << ::testing::PrintToString(shownNumbers());
    EXPECT_EQ(f.StatusLine->text(), "2 от 4 записа");
    QAbstractItemModel* model = f.StringGrid1->model();
    EXPECT_TRUE(model->index(0, 2).data(Qt::ToolTipRole).toString().startsWith("Ред 2:"));
    EXPECT_TRUE(model->index(1, 0).data(Qt::ToolTipRole).toString().startsWith("Ред 5:"));
    // A search narrows the filter's rows further.
    search("К-5");
    EXPECT_EQ(shownNumbers(), std::vector<int> {5});
    // "Разпечатай показаните…" offers them in the popup, and the batch gets exactly them.
    dialogs.batchAnswers = {std::nullopt};
    f.PrintShown->trigger();
    ASSERT_FALSE(dialogs.batchChecks.empty());
    EXPECT_TRUE(dialogs.batchChecks.front().join("\n").contains("Ред 5")) << dialogs.batchChecks.front().join("\n").toStdString();
    EXPECT_FALSE(dialogs.batchChecks.front().join("\n").contains("Ред 2"));
    // The selected row shown first is row 5, not the list's first.
    dialogs.batchChecks.clear();
    dialogs.batchAnswers = {std::nullopt};
    f.StringGrid1->setCurrentGridRow(5);
    f.PrintSelected->trigger();
    ASSERT_FALSE(dialogs.batchChecks.empty());
    EXPECT_TRUE(dialogs.batchChecks.front().join("\n").contains("Ред 5"));
}

TEST_F(ListSearchWindow, TheIssuedColumnShowsTheStateOfEachPersonsNewestCard)
{
    const std::string registerFile = localPath(path("register.sqlite"));
    writeBytes("Options.ini", "register-database=" + registerFile + "\n");
    const QDate soon = QDate::currentDate().addDays(10);
    {
        auto store = issuing::openStore(registerFile);
        const auto card = [](const char* number, const char* time, std::string validUntil = {}) {
            issuing::IssueRow row;
            row.number = cp1251::fromUtf8(number);
            row.name = cp1251::fromUtf8("Име");
            row.time = time;
            row.validUntil = std::move(validUntil);
            return row;
        };
        store->recordEvent(store->recordJob({card("К-999", "2026-01-10T09:00:00Z")}), {"", 3, issuing::Outcome::Completed});
        store->recordEvent(store->recordJob({card("к-999", "2026-06-01T09:00:00Z")}), {"", 4, issuing::Outcome::Completed});
        // Sent, and not heard of since: a card all the same.
        store->recordEvent(store->recordJob({card("К-3", "2026-03-02T09:00:00Z",
                                                  soon.toString(Qt::ISODate).toStdString())}),
                           {"", 5, issuing::Outcome::Sent});
        store->recordEvent(store->recordJob({card("К-4", "2026-03-02T09:00:00Z")}), {"", 6, issuing::Outcome::Cancelled});
        store->recordEvent(store->recordJob({card("К-20", "2026-03-02T09:00:00Z")}), {"", 7, issuing::Outcome::Completed});
        issuing::IssueRow by;
        store->recordChange({cp1251::fromUtf8("К-20"), 0}, issuing::Change::Lost, by, issuing::localToday());
    }
    TForm1& f = shownFormWith(List);
    QAbstractItemModel* model = f.StringGrid1->model();
    const int issued = ListGridModel::IssuedColumn;
    EXPECT_FALSE(f.StringGrid1->isColumnHidden(issued));
    EXPECT_EQ(model->headerData(issued, Qt::Horizontal, Qt::DisplayRole).toString(), "Издадена");
    // Read in the background, and shown as soon as the list opens.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->index(1, issued).data().toString().isEmpty(); }, 20000));
    EXPECT_EQ(model->index(1, issued).data().toString(), "валидна");
    EXPECT_EQ(model->index(3, issued).data().toString(), "изгубена");
    EXPECT_EQ(model->index(4, issued).data().toString(), "валидна до " + soon.toString("dd.MM.yyyy"));
    EXPECT_EQ(model->index(5, issued).data().toString(), ""); // cancelled: never issued
    EXPECT_EQ(model->index(0, issued).data().toString(), "");

    const auto filtered = [&](TForm1::RowFilter filter) {
        f.FilterBox->setCurrentIndex(static_cast<int>(filter));
        return shownNumbers();
    };
    using Rows = std::vector<int>;
    EXPECT_EQ(filtered(TForm1::RowFilter::Issued), (Rows {2, 4, 5}));
    EXPECT_EQ(filtered(TForm1::RowFilter::NotIssued), (Rows {1, 6}));
    EXPECT_EQ(filtered(TForm1::RowFilter::WithValidCard), (Rows {2, 5}));
    EXPECT_EQ(filtered(TForm1::RowFilter::WithoutValidCard), (Rows {1, 4, 6}));
    // Renewal: the cards that run out by a day asked.
    dialogs.textAnswers = {QStringLiteral("31.13.2026"), soon.addDays(-1).toString("dd.MM.yyyy")};
    EXPECT_EQ(filtered(TForm1::RowFilter::Expiring), Rows {}) << "a day before К-3's last";
    EXPECT_EQ(dialogs.textQuestions.size(), 2) << "asked again after a day that is none";
    f.FilterBox->setCurrentIndex(0);
    dialogs.textAnswers = {soon.toString("dd.MM.yyyy")};
    EXPECT_EQ(filtered(TForm1::RowFilter::Expiring), Rows {5});
    EXPECT_EQ(f.FilterBox->currentText(), "Изтичат до " + soon.toString("dd.MM.yyyy"));
    f.FilterBox->setCurrentIndex(0);
    dialogs.textAnswers = {std::nullopt};
    f.FilterBox->setCurrentIndex(static_cast<int>(TForm1::RowFilter::Expiring));
    EXPECT_EQ(f.FilterBox->currentIndex(), 0) << "no day: every row";
}

TEST_F(ListSearchWindow, ARegisterThatCannotBeReadLeavesTheColumnEmptyAndTheListOpen)
{
    writeBytes("Options.ini", "register-database=" + localPath(path("list.csv")) + "\n"); // no SQLite file
    TForm1& f = shownFormWith(List);
    EXPECT_EQ(f.recordText().count(), 6u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.StatusLine->text().startsWith("Регистърът"); }, 20000));
    EXPECT_TRUE(f.StatusLine->text().startsWith("Регистърът не може да бъде прочетен")) << f.StatusLine->text().toStdString();
    EXPECT_EQ(f.StringGrid1->model()->index(0, ListGridModel::IssuedColumn).data().toString(), "");
}
