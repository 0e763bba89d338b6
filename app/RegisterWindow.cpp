#include "RegisterWindow.h"

#include "IssuedPrinting.h"
#include "RegisterText.h"
#include "RegisterWords.h"
#include "QtText.h"

#include "Cp1251.h"
#include "Files.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Rows read from the register at a time.
constexpr std::size_t PageRows = 500;

enum Column { Time, Number, Name, Title, Department, Sides, Printer, Job, Outcome, Reason, Note, Operator, Desk, List, Row, Columns };

QString cell(const issuing::IssueRow& row, int column)
{
    switch (column) {
    case Time: return shownTime(row.time);
    case Number: return fromCp1251(row.number);
    case Name: return fromCp1251(row.name);
    case Title: return fromCp1251(row.title);
    case Department: return fromCp1251(row.department);
    case Sides: return sidesWord(row.sides);
    case Printer: return QString::fromStdString(row.printer);
    case Job: return row.printJob ? QString::number(row.printJob) : QString();
    case Outcome: return outcomeWord(row.outcome);
    case Reason: return reasonWord(row.reason);
    case Note: return fromCp1251(row.note);
    case Operator: return QString::fromStdString(row.operatorName);
    case Desk: return QString::fromStdString(row.desk);
    case List: return QString::fromStdString(row.listFile);
    case Row: return QString::number(row.listRow);
    }
    return {};
}

} // namespace

RegisterRowsModel::RegisterRowsModel(issuing::Store& store, QObject* parent) : QAbstractTableModel(parent), store_(store)
{
}

void RegisterRowsModel::list(const issuing::ListFilter& filter)
{
    beginResetModel();
    filter_ = filter;
    rows_.clear();
    complete_ = false;
    endResetModel();
    fetchMore({});
}

int RegisterRowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int RegisterRowsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Columns; }

QVariant RegisterRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    return cell(row(index.row()), index.column());
}

QVariant RegisterRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const char* const headers[] = {"Време",  "Сл. №",   "Име",      "Длъжност",      "Служба",
                                          "Страни", "Принтер", "Задание",  "Резултат",      "Причина",
                                          "Бележка", "Оператор", "Работно място", "Списък", "Ред"};
    return section >= 0 && section < Columns ? QString::fromUtf8(headers[section]) : QVariant();
}

bool RegisterRowsModel::canFetchMore(const QModelIndex& parent) const { return !parent.isValid() && !complete_; }

void RegisterRowsModel::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid() || complete_)
        return;
    // The newest rows up to one page more than read; those read already are passed over.
    issuing::ListFilter more = filter_;
    more.limit = rows_.size() + PageRows;
    std::vector<issuing::IssueRow> page;
    std::size_t seen = 0;
    store_.forEachRow(more, [&](const issuing::IssueRow& row) {
        if (seen++ >= rows_.size())
            page.push_back(row);
    });
    complete_ = seen < more.limit;
    if (page.empty())
        return;
    beginInsertRows({}, static_cast<int>(rows_.size()), static_cast<int>(rows_.size() + page.size()) - 1);
    rows_.insert(rows_.end(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
    endInsertRows();
}

RegisterWindow::RegisterWindow(QWidget* parent, Dialogs& dialogs, std::unique_ptr<issuing::Store> store,
                               std::string desk)
    : QDialog(parent), dialogs_(dialogs), store_(std::move(store)), desk_(std::move(desk)),
      model_(new RegisterRowsModel(*store_, this))
{
    setWindowTitle(QStringLiteral("Регистър"));
    resize(1000, 560);
    auto* layout = new QVBoxLayout(this);

    auto* filters = new QHBoxLayout;
    number = new QLineEdit(this);
    number->setPlaceholderText(QStringLiteral("Сл. №"));
    name = new QLineEdit(this);
    name->setPlaceholderText(QStringLiteral("Име"));
    const auto day = [this](QCheckBox*& on, QDateEdit*& edit, const QString& text) {
        on = new QCheckBox(text, this);
        edit = new QDateEdit(QDate::currentDate(), this);
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        edit->setEnabled(false);
        connect(on, &QCheckBox::toggled, edit, &QWidget::setEnabled);
    };
    day(sinceOn, since, QStringLiteral("от"));
    day(untilOn, until, QStringLiteral("до"));
    filters->addWidget(new QLabel(QStringLiteral("Сл. №:"), this));
    filters->addWidget(number);
    filters->addWidget(new QLabel(QStringLiteral("Име:"), this));
    filters->addWidget(name, 1);
    filters->addWidget(sinceOn);
    filters->addWidget(since);
    filters->addWidget(untilOn);
    filters->addWidget(until);
    layout->addLayout(filters);

    table = new QTableView(this);
    table->setModel(model_);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(table, 1);

    auto* buttons = new QHBoxLayout;
    status = new QLabel(this);
    refresh = new QPushButton(QStringLiteral("Обнови резултатите"), this);
    refresh->setToolTip(QStringLiteral("Пита системата за печат какво е станало с незавършените задания"));
    exportButton = new QPushButton(QStringLiteral("Експорт в CSV…"), this);
    auto* close = new QPushButton(QStringLiteral("Затвори"), this);
    buttons->addWidget(status, 1);
    buttons->addWidget(refresh);
    buttons->addWidget(exportButton);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    // Typing lists again once the operator pauses.
    auto* typing = new QTimer(this);
    typing->setSingleShot(true);
    typing->setInterval(300);
    connect(typing, &QTimer::timeout, this, &RegisterWindow::relist);
    connect(number, &QLineEdit::textChanged, typing, qOverload<>(&QTimer::start));
    connect(name, &QLineEdit::textChanged, typing, qOverload<>(&QTimer::start));
    for (QCheckBox* box : {sinceOn, untilOn})
        connect(box, &QCheckBox::toggled, this, &RegisterWindow::relist);
    for (QDateEdit* edit : {since, until})
        connect(edit, &QDateEdit::dateChanged, this, &RegisterWindow::relist);
    connect(refresh, &QPushButton::clicked, this, &RegisterWindow::refreshOutcomes);
    connect(exportButton, &QPushButton::clicked, this, &RegisterWindow::exportCsv);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    relist();
    table->resizeColumnsToContents(); // of the first page: no more is read for it
}

issuing::ListFilter RegisterWindow::filter() const
{
    issuing::ListFilter filter;
    filter.number = toCp1251(number->text());
    filter.name = toCp1251(name->text());
    const auto dayStart = [](const QDateEdit* edit, bool dayAfter) {
        return dayStartTime(edit->date().toString(QStringLiteral("yyyy-MM-dd")).toStdString(), dayAfter).value_or("");
    };
    if (sinceOn->isChecked())
        filter.since = dayStart(since, false);
    if (untilOn->isChecked())
        filter.until = dayStart(until, true);
    return filter;
}

void RegisterWindow::relist()
{
    try {
        model_->list(filter());
        status->setText(model_->canFetchMore({}) ? QStringLiteral("Показани: %1 реда (още при превъртане)").arg(model_->rowCount())
                                                 : QStringLiteral("Редове: %1").arg(model_->rowCount()));
    } catch (const std::exception& e) {
        dialogs_.errorBox(this, QString::fromUtf8(e.what()));
    }
}

void RegisterWindow::refreshOutcomes()
{
    try {
        int changed = 0;
        for (const RefreshedJob& job : ::refreshOutcomes(*store_, desk_))
            changed += job.now != job.job.outcome;
        relist();
        status->setText(QStringLiteral("Променени резултати на задания: %1").arg(changed));
    } catch (const std::exception& e) {
        dialogs_.errorBox(this, QString::fromUtf8(e.what()));
    }
}

void RegisterWindow::exportCsv()
{
    const std::optional<QString> file
        = dialogs_.saveFile(this, {QStringLiteral("CSV (*.csv)"), QStringLiteral("csv"), QStringLiteral("register.csv"), {}});
    if (!file)
        return;
    try {
        const issuing::ListFilter shown = filter();
        base::writeFileAtomically(localPath(*file),
                                  [&](const base::ByteSink& sink) { issuing::writeCsv(*store_, shown, sink); });
        status->setText(QStringLiteral("Записан: %1").arg(*file));
    } catch (const std::exception& e) {
        dialogs_.errorBox(this, QString::fromUtf8(e.what()));
    }
}
