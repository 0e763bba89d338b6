#pragma once
// The window "Регистър": the issuing register's cards, newest first, filtered by
// service number, name and days; the outcomes of unfinished jobs asked of the print
// system; the rows shown written to a CSV file.
#include "Platform.h"
#include "Store.h"

#include <QAbstractTableModel>
#include <QDialog>

#include <memory>
#include <vector>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

// The rows of a listing, read from the register a page at a time as the view scrolls:
// a register of a million cards costs the rows looked at, and no widget per row.
class RegisterRowsModel : public QAbstractTableModel {
public:
    explicit RegisterRowsModel(issuing::Store& store, QObject* parent = nullptr);

    // Lists the rows of the filter from the first.
    void list(const issuing::ListFilter& filter);
    const issuing::IssueRow& row(int i) const { return rows_[static_cast<std::size_t>(i)]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    issuing::Store& store_;
    issuing::ListFilter filter_;
    std::vector<issuing::IssueRow> rows_;
    bool complete_ = true; // every row of the filter is read
};

class RegisterWindow : public QDialog {
    Q_OBJECT
public:
    // `dialogs` asks where to export and shows errors.
    // `desk` is this desk's name in the register, whose jobs "Обнови резултатите" follows.
    RegisterWindow(QWidget* parent, Dialogs& dialogs, std::unique_ptr<issuing::Store> store, std::string desk);

    // The rows as the filters stand now.
    issuing::ListFilter filter() const;
    // Lists the rows again, as the filters stand.
    void relist();
    void refreshOutcomes();
    void exportCsv();

    QLineEdit* number;
    QLineEdit* name;
    QCheckBox* sinceOn;
    QDateEdit* since;
    QCheckBox* untilOn;
    QDateEdit* until;
    QTableView* table;
    QPushButton* refresh; // "Обнови резултатите"
    QPushButton* exportButton;
    QLabel* status;
    RegisterRowsModel* model() const { return model_; }

private:
    Dialogs& dialogs_;
    std::unique_ptr<issuing::Store> store_;
    std::string desk_;
    RegisterRowsModel* model_;
};
