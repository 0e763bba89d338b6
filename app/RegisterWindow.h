#pragma once
// The window "Регистър": the issuing register's cards, newest first, filtered by
// service number, name and days, each with its card, its state and its last valid day;
// a row's card marked lost, stolen ... or reinstated from its context menu; the outcomes
// of unfinished jobs asked of the print system; the rows shown written for people to an
// .xlsx workbook or a CSV file.
//
// The window never waits for the register: every listing, page, change and export runs
// on its worker (one piece at a time, on the window's one connection), with a busy
// indicator, and Cancel for an export.
#include "IssueRow.h"
#include "Platform.h"
#include "Store.h"

#include <QAbstractTableModel>
#include <QDialog>

#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QTableView;
class QTimer;
class Worker;

// The window's columns, in their order; the export's too.
enum class RegisterColumn {
    Time, Card, Number, Name, Title, Department, State, ValidUntil, Reason, Outcome, Sides, Printer, Job,
    Operator, Desk, List, Row, Note
};
inline constexpr int RegisterColumns = static_cast<int>(RegisterColumn::Note) + 1;
// A column's title, "Време" ... "Бележка".
QString registerColumnTitle(RegisterColumn column);
// A row's cell as the window shows it: times in local time, states, outcomes and
// reasons in words.
QString registerCellText(const issuing::IssueRow& row, RegisterColumn column);

// The rows of a listing, read from the register a page at a time as the view scrolls,
// each page after the last row read (its time and id): a register of a million cards
// costs the rows looked at, and a card printed meanwhile neither shifts nor repeats one.
class RegisterRowsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    RegisterRowsModel(std::shared_ptr<issuing::Store> store, Worker& worker, QObject* parent = nullptr);

    // Lists the rows of the filter from the first; the rows shown stay until its first
    // page comes.
    void list(const issuing::ListFilter& filter);
    // The filter of the rows listed (or being listed).
    const issuing::ListFilter& filter() const { return filter_; }
    const issuing::IssueRow& row(int i) const { return rows_[static_cast<std::size_t>(i)]; }
    // Whether a page is being read.
    bool reading() const { return reading_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    // Asks the worker for the next page; the view calls it as it scrolls.
    void fetchMore(const QModelIndex& parent) override;

signals:
    // A page came: the first of a listing (`first`) or one more.
    void listed(bool first);
    // A page could not be read; no more are asked until the rows are listed again.
    void failed(const QString& reason);

private:
    void readPage(bool first);

    std::shared_ptr<issuing::Store> store_;
    Worker& worker_;
    issuing::ListFilter filter_;
    std::vector<issuing::IssueRow> rows_;
    int listing_ = 0;      // the listing whose pages are wanted
    bool reading_ = false;
    bool complete_ = true; // every row of the filter is read
    bool failed_ = false;
};

class RegisterWindow : public QDialog {
    Q_OBJECT
public:
    // `dialogs` asks where to export, for a change's note, and shows errors. `desk` is
    // this desk's name in the register: the jobs "Обнови резултатите" follows, and
    // where a change is recorded. `number` (Windows-1251): the service number the
    // window starts filtered by; empty for all.
    RegisterWindow(QWidget* parent, Dialogs& dialogs, std::unique_ptr<issuing::Store> store, std::string desk,
                   std::string number = {});
    ~RegisterWindow() override;

    // The rows as the filters stand now.
    issuing::ListFilter filter() const;
    // Lists the rows again, as the filters stand.
    void relist();
    void refreshOutcomes();
    // "Експорт…": the rows listed, to an .xlsx workbook or (a name ending in .csv) a
    // CSV file.
    void exportRows();
    // The context menu of a row: its card's changes (those the card's state refuses
    // disabled, with the reason as their tooltip), and "Отпечатай нова" for a card
    // lost, stolen or damaged.
    std::unique_ptr<QMenu> rowMenu(int row);
    // Fits the columns to the table's width: the short words and numbers whole, the
    // longer texts narrowed when they must be, the note taking what is left.
    void fitColumns();
    // The header's context menu: which columns are shown. The job's printer, sides, job
    // number, list and row and the service number (which the card's identity holds)
    // start hidden; the export writes every column.
    std::unique_ptr<QMenu> columnsMenu();

    QLineEdit* number = nullptr;
    QLineEdit* name = nullptr;
    QCheckBox* sinceOn = nullptr;
    QDateEdit* since = nullptr;
    QCheckBox* untilOn = nullptr;
    QDateEdit* until = nullptr;
    QTableView* table = nullptr;
    QProgressBar* busy = nullptr; // shown while the register is at work
    QPushButton* refresh = nullptr; // "Обнови резултатите"
    QPushButton* exportButton = nullptr;
    QLabel* status = nullptr;
    RegisterRowsModel* model() const { return model_; }
    Worker* worker() const { return worker_; }

signals:
    // "Отпечатай нова": the person's card printed again, for `reason` (lost for a card
    // lost or stolen, damaged for a damaged one). `number` is Windows-1251.
    void reprintRequested(std::string number, issuing::Reason reason);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void changeCard(const issuing::IssueRow& row, issuing::Change change);
    void showListed(bool first);

    Dialogs& dialogs_;
    std::shared_ptr<issuing::Store> store_;
    std::string desk_;
    Worker* worker_;
    RegisterRowsModel* model_;
    std::unique_ptr<ProgressWindow> exportProgress_;
    bool grown_ = false; // grown for the first rows listed
    QString done_; // what the window did last, said with the count of the rows listed after it
    QTimer* exportPoll_;
};
