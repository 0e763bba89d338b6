/*
 * Lists the issuing register's rows in a window, with filters by number, name and day range, and
 * lets the operator mark a card's change, refresh print outcomes and export the rows. `filter()`
 * feeds `RegisterRowsModel::list`, whose `readPage` runs `store->rows` on the shared `Worker` and
 * fills or extends the model when the reply comes back on the window's thread. The model's
 * `listed` signal drives `showListed`, which updates the status and fits the columns. Every store
 * call runs through the worker, and each result is handled in the window. `done_` keeps the words
 * of the last action in front of the row counts until the operator lists again.
 */
#include "RegisterWindow.h"

#include "IssuedPrinting.h"
#include "RegisterText.h"
#include "RegisterWords.h"
#include "QtText.h"
#include "Worker.h"
#include "XlsxWriter.h"

#include "Cp1251.h"
#include "Files.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QScreen>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>

namespace {

using issuing::IssueRow;

// Rows read from the register at a time.
constexpr std::size_t PageRows = 500;

// What a column holds, for the workbook's cells and the fitting of the window's columns.
enum class Holds { Words, Text, Time, Day, Number };
// One entry per `RegisterColumn`; `info` indexes `Columns` by the enum's value, so the table's
// order must follow the enum's.
struct ColumnInfo {
    const char* title;
    Holds holds;
    // Passed to `XlsxWriter` as the column widths of the workbook.
    double workbookWidth; // characters
};
// Words, times, days and numbers are short and never cut; a text (a name, a path) may
// be narrowed to fit, its whole text in its tooltip.
const ColumnInfo Columns[RegisterColumns] = {
    {"Време", Holds::Time, 16},        {"Карта", Holds::Words, 12},        {"Сл. №", Holds::Words, 10},
    {"Име", Holds::Text, 30},          {"Длъжност", Holds::Text, 20},      {"Служба", Holds::Text, 20},
    {"Състояние", Holds::Words, 12},   {"Валидна до", Holds::Day, 11},     {"Причина", Holds::Words, 16},
    {"Резултат", Holds::Words, 12},    {"Страни", Holds::Words, 8},        {"Принтер", Holds::Text, 16},
    {"Задание", Holds::Number, 9},     {"Оператор", Holds::Text, 12},      {"Работно място", Holds::Text, 16},
    {"Списък", Holds::Text, 30},       {"Ред", Holds::Number, 6},          {"Бележка", Holds::Text, 40},
};
const ColumnInfo& info(RegisterColumn column) { return Columns[static_cast<int>(column)]; }

// A row's cell in the workbook: a date cell for a time or a day, a number for a number.
records::zipxml::XlsxCell workbookCell(const IssueRow& row, RegisterColumn column)
{
    using records::zipxml::XlsxCell;
    // A time or day that fails to parse breaks out of the switch and is written as its shown text
    // instead.
    switch (info(column).holds) {
    case Holds::Time: {
        // The stored time is ISO text; it is converted to local time before its parts go into the
        // date cell.
        const QDateTime local = QDateTime::fromString(QString::fromStdString(row.time), Qt::ISODate).toLocalTime();
        if (!local.isValid())
            break;
        const QDate d = local.date();
        const QTime t = local.time();
        return XlsxCell::makeDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
    }
    case Holds::Day: {
        const QDate d = QDate::fromString(QString::fromStdString(row.validUntil), Qt::ISODate);
        if (!d.isValid())
            break;
        return XlsxCell::makeDate(d.year(), d.month(), d.day());
    }
    case Holds::Number: {
        // The Job column takes `printJob`; the other Number column, Row, takes `listRow`. Zero
        // gives an empty cell, as `registerCellText` gives empty text for it.
        const int value = column == RegisterColumn::Job ? row.printJob : row.listRow;
        return value ? XlsxCell::makeNumber(value) : XlsxCell {};
    }
    default: break;
    }
    // Any remaining column becomes the text the window shows; empty text gives an empty cell.
    const QString text = registerCellText(row, column);
    return text.isEmpty() ? XlsxCell {} : XlsxCell::makeText(text.toStdString());
}

// The export ends here when the operator cancels it.
struct ExportCancelled : std::exception {
    const char* what() const noexcept override { return "cancelled"; }
};
// Shared between the window's 100 ms poll, which sets the flag, and the worker thread, which reads
// it; hence the atomic.
struct ExportState {
    std::atomic<bool> cancelled {false};
};

// Writes the rows of `filter` for people: the window's columns, titles and words, in an
// .xlsx workbook or a CSV file (';', UTF-8 with its byte-order mark, formulas guarded).
void writeExport(issuing::Store& store, const issuing::ListFilter& filter, const std::string& path, bool csv,
                 const ExportState& state)
{
    // The titles come from `registerColumnTitle`, so the exported file has the window's header
    // words.
    std::vector<std::string> titles;
    std::vector<double> widths;
    for (int c = 0; c < RegisterColumns; ++c) {
        titles.push_back(registerColumnTitle(RegisterColumn(c)).toStdString());
        widths.push_back(Columns[c].workbookWidth);
    }
    // Throws `ExportCancelled` from inside the writer's callbacks; `exportRows` catches it and
    // reports the export as stopped.
    const auto check = [&] {
        if (state.cancelled)
            throw ExportCancelled();
    };
    base::writeFileAtomically(path, [&](const base::ByteSink& sink) {
        // Checked before the first byte, so a cancel made while the dialog opened writes nothing.
        check();
        if (csv) {
            // The byte-order mark comes first, then one title line, then one line per row.
            sink(issuing::Utf8Bom);
            sink(issuing::csvLine(titles));
            // One field vector is reused for every row instead of being built anew each time.
            std::vector<std::string> fields(RegisterColumns);
            store.forEachRow(filter, [&](const IssueRow& row) {
                check();
                for (int c = 0; c < RegisterColumns; ++c)
                    fields[c] = registerCellText(row, RegisterColumn(c)).toStdString();
                sink(issuing::csvLine(fields));
            });
            return;
        }
        records::zipxml::XlsxWriter workbook("Регистър", titles, widths);
        std::vector<records::zipxml::XlsxCell> cells(RegisterColumns);
        store.forEachRow(filter, [&](const IssueRow& row) {
            check();
            for (int c = 0; c < RegisterColumns; ++c)
                cells[c] = workbookCell(row, RegisterColumn(c));
            workbook.addRow(cells);
        });
        // A cancel during the last rows stops before the workbook is finished into the sink.
        check();
        workbook.finish(sink);
    });
}

// Why the register refused a change, in the operator's words: the card's state now, as
// the register decides (a refusal text of its own when the card changed meanwhile).
QString refusalText(issuing::Store& store, const issuing::CardName& name, issuing::Change change,
                    const std::string& day, const std::string& refused)
{
    // Reads the card rows with this number and keeps the one with this issue. Without one, the
    // words say there is no such card. Otherwise `refusalWords` judges the card's state on `day`;
    // when they have nothing to say, the register's own refusal text is shown.
    const QString card = cardWords(name.number, name.issue);
    std::optional<issuing::CardFacts> facts;
    store.forEachCard({name.number}, [&](const issuing::CardRow& row) {
        if (row.facts.issue == name.issue)
            facts = row.facts;
    });
    if (!facts)
        return refusedChangeText(card, change, QStringLiteral("в регистъра няма такава карта"));
    const std::optional<QString> words = refusalWords(issuing::stateOn(*facts, day), change);
    return words ? refusedChangeText(card, change, *words) : QString::fromUtf8(refused);
}

} // namespace

QString registerColumnTitle(RegisterColumn column) { return QString::fromUtf8(info(column).title); }

// Each column has its case; the return after the switch covers a value outside the enum.
QString registerCellText(const IssueRow& row, RegisterColumn column)
{
    using C = RegisterColumn;
    switch (column) {
    case C::Time: return shownTime(row.time);
    case C::Card: return cardWords(row.number, row.issue);
    case C::Number: return fromCp1251(row.number);
    case C::Name: return fromCp1251(row.name);
    case C::Title: return fromCp1251(row.title);
    case C::Department: return fromCp1251(row.department);
    case C::State: return stateWord(row.state);
    case C::ValidUntil: return shownDay(row.validUntil);
    case C::Reason: return reasonWord(row.reason);
    case C::Outcome: return outcomeWord(row.outcome);
    case C::Sides: return sidesWord(row.sides);
    case C::Printer: return QString::fromStdString(row.printer);
    // A zero job number or list row is shown as an empty cell.
    case C::Job: return row.printJob ? QString::number(row.printJob) : QString();
    case C::Operator: return QString::fromStdString(row.operatorName);
    case C::Desk: return QString::fromStdString(row.desk);
    case C::List: return QString::fromStdString(row.listFile);
    case C::Row: return row.listRow ? QString::number(row.listRow) : QString();
    case C::Note: return fromCp1251(row.note);
    }
    return {};
}

RegisterRowsModel::RegisterRowsModel(std::shared_ptr<issuing::Store> store, Worker& worker, QObject* parent)
    : QAbstractTableModel(parent), store_(std::move(store)), worker_(worker)
{
}

// Raising `listing_` makes replies to older readings be ignored. Clearing `reading_` lets this
// first page start even while an older page is still outstanding.
void RegisterRowsModel::list(const issuing::ListFilter& filter)
{
    filter_ = filter;
    ++listing_;
    failed_ = false;
    reading_ = false;
    readPage(true);
}

void RegisterRowsModel::readPage(bool first)
{
    // Keeps `fetchMore` from asking for a second page before the first one arrives.
    if (reading_)
        return;
    reading_ = true;
    issuing::ListFilter page = filter_;
    page.limit = PageRows;
    // Paging by key: each next page asks for rows after the last row's time and id. With 500 rows
    // shown, the next page starts after `rows_[499]`.
    if (!first && !rows_.empty()) {
        page.afterTime = rows_.back().time;
        page.afterId = rows_.back().id;
    }
    const int listing = listing_;
    worker_.run<std::vector<IssueRow>>(
        [store = store_, page] { return store->rows(page); },
        [this, listing, first](std::vector<IssueRow> rows) {
            if (listing != listing_)
                return; // a listing asked for since
            reading_ = false;
            // A short page ends the listing. 499 rows means no more to read; exactly 500 means one
            // more read, which may come back empty.
            complete_ = rows.size() < PageRows;
            // The first page replaces every row under a reset; later pages are appended with
            // insert notifications. An empty later page changes nothing but still emits `listed`.
            if (first) {
                beginResetModel();
                rows_ = std::move(rows);
                endResetModel();
            } else if (!rows.empty()) {
                beginInsertRows({}, rowCount(), rowCount() + static_cast<int>(rows.size()) - 1);
                rows_.insert(rows_.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
                endInsertRows();
            }
            emit listed(first);
        },
        [this, listing, first](const QString& reason) {
            if (listing != listing_)
                return;
            reading_ = false;
            failed_ = true;
            // A failed first page clears the rows, so none of another filter's rows stay on view.
            if (first) { // the rows shown are no longer those of the filters
                beginResetModel();
                rows_.clear();
                endResetModel();
            }
            emit failed(reason);
        });
}

int RegisterRowsModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: only the invalid root index has rows.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int RegisterRowsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : RegisterColumns; }

QVariant RegisterRowsModel::data(const QModelIndex& index, int role) const
{
    // Only display and tooltip roles are answered, both with the cell's text; an empty cell gets
    // no tooltip.
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    const QString text = registerCellText(row(index.row()), RegisterColumn(index.column()));
    if (role == Qt::ToolTipRole && text.isEmpty())
        return {};
    return text;
}

QVariant RegisterRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Anything but a horizontal title in range goes to the base class.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= RegisterColumns)
        return QAbstractTableModel::headerData(section, orientation, role);
    return registerColumnTitle(RegisterColumn(section));
}

bool RegisterRowsModel::canFetchMore(const QModelIndex& parent) const
{
    // `failed_` stops further pages until the next `list` clears it.
    return !parent.isValid() && !complete_ && !failed_;
}

void RegisterRowsModel::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid() || complete_ || failed_)
        return;
    readPage(false);
}

RegisterWindow::RegisterWindow(QWidget* parent, Dialogs& dialogs, std::unique_ptr<issuing::Store> store,
                               std::string desk, std::string numberShown)
    : QDialog(parent), dialogs_(dialogs), store_(std::move(store)), desk_(std::move(desk)), worker_(new Worker(this)),
      model_(new RegisterRowsModel(store_, *worker_, this)), exportPoll_(new QTimer(this))
{
    setWindowTitle(QStringLiteral("Регистър"));
    resize(1100, 600);
    auto* layout = new QVBoxLayout(this);

    auto* filters = new QHBoxLayout;
    number = new QLineEdit(this);
    number->setPlaceholderText(QStringLiteral("Сл. №"));
    number->setText(fromCp1251(numberShown));
    name = new QLineEdit(this);
    name->setPlaceholderText(QStringLiteral("Име"));
    // Each date edit stays disabled until its check box is ticked.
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
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    table->verticalHeader()->hide();
    // Rows are the font's height plus 6 pixels.
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    // The viewport's resizes reach `eventFilter`, which refits the columns.
    table->viewport()->installEventFilter(this); // its width, less a scroll bar when one comes, is fitted to
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    table->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    // What the job was and where it came from, shown on request; the card shows its number.
    for (const RegisterColumn c : {RegisterColumn::Number, RegisterColumn::Sides, RegisterColumn::Printer,
                                   RegisterColumn::Job, RegisterColumn::List, RegisterColumn::Row})
        table->setColumnHidden(static_cast<int>(c), true);
    layout->addWidget(table, 1);

    auto* buttons = new QHBoxLayout;
    status = new QLabel(this);
    busy = new QProgressBar(this);
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setMaximumWidth(120);
    busy->setToolTip(QStringLiteral("Регистърът работи"));
    busy->hide();
    refresh = new QPushButton(QStringLiteral("Обнови резултатите"), this);
    refresh->setToolTip(QStringLiteral("Пита системата за печат какво е станало с незавършените задания"));
    exportButton = new QPushButton(QStringLiteral("Експорт…"), this);
    exportButton->setToolTip(QStringLiteral("Записва показаните редове в работна книга на Excel (.xlsx) или в CSV"));
    auto* close = new QPushButton(QStringLiteral("Затвори"), this);
    buttons->addWidget(status, 1);
    buttons->addWidget(busy);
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
    connect(exportButton, &QPushButton::clicked, this, &RegisterWindow::exportRows);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    // A right click on a row selects it and opens its menu; a click outside the rows does nothing.
    connect(table, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = table->indexAt(at);
        if (!index.isValid())
            return;
        table->selectRow(index.row());
        rowMenu(index.row())->exec(table->viewport()->mapToGlobal(at));
    });
    connect(table->horizontalHeader(), &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        columnsMenu()->exec(table->horizontalHeader()->mapToGlobal(at));
    });
    // The indefinite bar shows while the worker has a task running.
    connect(worker_, &Worker::busyChanged, busy, &QWidget::setVisible);
    connect(model_, &RegisterRowsModel::listed, this, &RegisterWindow::showListed);
    connect(model_, &RegisterRowsModel::failed, this, [this](const QString& reason) {
        status->setText(QStringLiteral("Регистърът не е прочетен."));
        dialogs_.errorBox(this, reason);
    });
    // The first listing starts as soon as the window is built, using the number it was given.
    relist();
}

RegisterWindow::~RegisterWindow() = default;

issuing::ListFilter RegisterWindow::filter() const
{
    issuing::ListFilter filter;
    filter.number = toCp1251(number->text());
    filter.name = toCp1251(name->text());
    // The until date passes `dayAfter` as true, so the whole of that day falls in the range. A
    // date that `dayStartTime` cannot convert yields empty text.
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
    // Listing from the filters drops the last action's words from the status. Actions relist
    // through `model_->list` directly, so their words stay.
    done_.clear();
    status->setText(QStringLiteral("Чете регистъра…"));
    model_->list(filter());
}

void RegisterWindow::showListed(bool first)
{
    // While more pages can be fetched, the count says more rows come with scrolling.
    const QString rows = model_->canFetchMore({})
        ? QStringLiteral("Показани: %1 реда (още при превъртане)").arg(model_->rowCount())
        : QStringLiteral("Редове: %1").arg(model_->rowCount());
    status->setText(done_.isEmpty() ? rows : done_ + QLatin1Char(' ') + rows);
    if (!first)
        return;
    // The window grows only for the first page of its first listing.
    if (!grown_) {
        // The first rows may want more room than the window has: it grows for them,
        // within the screen, once; the operator's size is kept after that.
        grown_ = true;
        int wanted = 0;
        auto* view = static_cast<QAbstractItemView*>(table); // sizeHintForColumn is public there
        // The Note column counts as at most 40 'x' widths when the wanted width is measured.
        const int noteMost = table->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 40;
        for (int c = 0; c < RegisterColumns; ++c)
            if (!table->isColumnHidden(c)) {
                const int natural = std::max(table->horizontalHeader()->sectionSizeHint(c), view->sizeHintForColumn(c));
                wanted += c == static_cast<int>(RegisterColumn::Note) ? std::min(natural, noteMost) : natural;
            }
        const QScreen* shown = screen();
        const int most = shown ? shown->availableGeometry().width() : width();
        // Growth is limited by the screen's free width. With 1300 wanted, a 1000-wide viewport, a
        // 1920 screen and a 1100 frame: min(300, 820) = 300 more pixels.
        const int grow = std::min(wanted - table->viewport()->width(), most - frameGeometry().width());
        if (grow > 0 && !isMaximized())
            resize(width() + grow, height());
    }
    fitColumns();
}

void RegisterWindow::fitColumns()
{
    // `table` is still null if a resize arrives before the constructor creates it.
    if (!table)
        return;
    QHeaderView* header = table->horizontalHeader();
    const int note = static_cast<int>(RegisterColumn::Note);
    const int available = table->viewport()->width();
    const int noteLeast = table->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 8;
    std::vector<int> natural(RegisterColumns, 0), least(RegisterColumns, 0), texts;
    int words = 0;
    // Note is the last column, so this loop covers every other column; Note takes what is left.
    for (int c = 0; c < note; ++c) {
        if (table->isColumnHidden(c))
            continue;
        // `least` is the title's width; `natural` is the wider of the title and the content.
        least[c] = header->sectionSizeHint(c);
        natural[c] = std::max(least[c], static_cast<QAbstractItemView*>(table)->sizeHintForColumn(c)); // public there
        if (Columns[c].holds == Holds::Text)
            texts.push_back(c);
        else
            words += natural[c];
    }
    // The texts share what the words and the note leave, each in proportion to its
    // length but never narrower than its title: one held at its title's width leaves
    // the rest to the others.
    std::vector<int> width = natural;
    // What the text columns may share once the word columns and Note's least width are taken.
    int room = available - words - noteLeast;
    long long wanted = 0;
    for (const int c : texts)
        wanted += natural[c];
    // Example: A is natural 300, least 60; B is natural 100, least 80; room is 200. B's share is
    // 50 < 80, so B is held at 80, leaving 120 room and 300 wanted. A's share is then 120 ≥ 60, so
    // A gets 120. Each round either holds a column or ends, so the loop stops. With negative room
    // every share is 0.
    while (wanted > room && !texts.empty()) {
        std::vector<int> held;
        for (const int c : texts)
            if (natural[c] * static_cast<long long>(std::max(room, 0)) / wanted < least[c])
                held.push_back(c);
        if (held.empty()) {
            for (const int c : texts)
                width[c] = static_cast<int>(natural[c] * static_cast<long long>(room) / wanted);
            break;
        }
        for (const int c : held) {
            width[c] = least[c];
            room -= least[c];
            wanted -= natural[c];
            texts.erase(std::find(texts.begin(), texts.end(), c));
        }
    }
    int used = 0;
    for (int c = 0; c < note; ++c)
        if (!table->isColumnHidden(c)) {
            header->resizeSection(c, width[c]);
            used += width[c];
        }
    // Note takes the leftover width, but never less than 8 'x'; past the viewport's width the
    // table scrolls.
    header->resizeSection(note, std::max(noteLeast, available - used));
}

std::unique_ptr<QMenu> RegisterWindow::columnsMenu()
{
    auto menu = std::make_unique<QMenu>(this);
    // Note is left out, so it cannot be hidden.
    for (int c = 0; c < static_cast<int>(RegisterColumn::Note); ++c) {
        QAction* shown = menu->addAction(registerColumnTitle(RegisterColumn(c)));
        shown->setCheckable(true);
        shown->setChecked(!table->isColumnHidden(c));
        connect(shown, &QAction::toggled, this, [this, c](bool on) {
            table->setColumnHidden(c, !on);
            fitColumns();
        });
    }
    return menu;
}

bool RegisterWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (table && watched == table->viewport() && event->type() == QEvent::Resize)
        fitColumns();
    return QDialog::eventFilter(watched, event);
}

void RegisterWindow::refreshOutcomes()
{
    status->setText(QStringLiteral("Пита системата за печат…"));
    // The worker counts the jobs whose outcome changed. The list is then read again with the
    // filter last listed, not the fields' current text, so `done_` stays.
    worker_->run<int>(
        [store = store_, desk = desk_] {
            int changed = 0;
            for (const RefreshedJob& job : ::refreshOutcomes(*store, desk))
                changed += job.now != job.job.outcome;
            return changed;
        },
        [this](int changed) {
            done_ = QStringLiteral("Променени резултати на задания: %1.").arg(changed);
            status->setText(done_);
            model_->list(model_->filter());
        },
        [this](const QString& reason) {
            status->clear();
            dialogs_.errorBox(this, reason);
        });
}

void RegisterWindow::exportRows()
{
    // A second click while an export runs does nothing.
    if (exportProgress_) // one export at a time
        return;
    const std::optional<QString> file = dialogs_.saveFile(
        this, {QStringLiteral("Excel (*.xlsx);;CSV (*.csv)"), QStringLiteral("xlsx"), QStringLiteral("register.xlsx"), {}});
    if (!file)
        return;
    // Only a ".csv" ending chooses CSV; any other name gets a workbook.
    const bool csv = file->endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive);
    auto state = std::make_shared<ExportState>();
    exportProgress_ = dialogs_.progress(this, QStringLiteral("Експорт на регистъра в %1…").arg(*file));
    // Copies the progress dialog's cancel into the shared state; after `ended` resets
    // `exportProgress_`, a late tick does nothing.
    const auto poll = [this, state] {
        if (!exportProgress_)
            return;
        exportProgress_->setProgress(0, 0); // busy: the rows are not counted before
        if (exportProgress_->cancelled())
            state->cancelled = true;
    };
    poll();
    // Drops the previous export's poll connection, so the timer polls only this export's state.
    exportPoll_->disconnect();
    connect(exportPoll_, &QTimer::timeout, this, poll);
    exportPoll_->start(100);
    const auto ended = [this] {
        exportPoll_->stop();
        exportProgress_.reset();
    };
    worker_->run<bool>(
        [store = store_, shown = model_->filter(), path = localPath(*file), csv, state] {
            try {
                writeExport(*store, shown, path, csv, *state);
                return true;
            } catch (const ExportCancelled&) {
                // A cancel returns false, which leads to the "stopped, not written" status rather
                // than an error box.
                return false;
            }
        },
        [this, ended, file = *file](bool written) {
            ended();
            status->setText(written ? QStringLiteral("Записан: %1").arg(file)
                                    : QStringLiteral("Експортът е спрян: %1 не е записан.").arg(file));
        },
        [this, ended](const QString& reason) {
            ended();
            dialogs_.errorBox(this, reason);
        });
}

std::unique_ptr<QMenu> RegisterWindow::rowMenu(int row)
{
    auto menu = std::make_unique<QMenu>(this);
    menu->setToolTipsVisible(true);
    // A row outside the model gives an empty menu.
    if (row < 0 || row >= model_->rowCount())
        return menu;
    const IssueRow card = model_->row(row);
    using issuing::Change;
    for (const Change change : {Change::Lost, Change::Stolen, Change::Damaged, Change::Returned, Change::Revoked,
                                Change::Suspended, Change::Reinstated}) {
        QString word = changeWord(change);
        word[0] = word[0].toUpper();
        QAction* action = menu->addAction(word);
        // A change the card's state refuses stays in the menu, disabled, with the reason as its
        // tooltip.
        if (const std::optional<QString> refusal = refusalWords(card.state, change)) {
            action->setEnabled(false);
            action->setToolTip(*refusal);
        }
        // The lambda keeps its own copy of the row, not a reference into the model.
        connect(action, &QAction::triggered, this, [this, card, change] { changeCard(card, change); });
    }
    using issuing::CardState;
    // Lost, stolen and damaged cards can be printed anew; damaged gives `Reason::Damaged`, and
    // lost or stolen give `Reason::Lost`.
    if (card.state == CardState::Lost || card.state == CardState::Stolen || card.state == CardState::Damaged) {
        menu->addSeparator();
        QAction* reprint = menu->addAction(QStringLiteral("Отпечатай нова"));
        const issuing::Reason reason = card.state == CardState::Damaged ? issuing::Reason::Damaged : issuing::Reason::Lost;
        connect(reprint, &QAction::triggered, this, [this, number = card.number, reason] {
            emit reprintRequested(number, reason);
        });
    }
    return menu;
}

void RegisterWindow::changeCard(const IssueRow& row, issuing::Change change)
{
    const QString card = cardWords(row.number, row.issue);
    const std::optional<QString> note = dialogs_.askText(
        this, QStringLiteral("Картата %1 се отбелязва като %2. Бележка:").arg(card, changeWord(change)), {});
    // Cancelling the note dialog records nothing.
    if (!note)
        return;
    IssueRow details;
    details.note = toCp1251(*note);
    details.operatorName = issuing::thisOperator();
    details.desk = desk_;
    const issuing::CardName name {row.number, row.issue};
    status->setText(QStringLiteral("Записва в регистъра…"));
    worker_->run<QString>(
        [store = store_, name, change, details] {
            // One day, taken in the worker, is used both for the change and for wording a refusal,
            // so both judge the same day.
            const std::string day = issuing::localToday();
            try {
                store->recordChange(name, change, details, day);
                return QString();
            } catch (const issuing::ChangeRefused& refused) {
                // A refusal comes back as text; empty text means the change was recorded.
                return refusalText(*store, name, change, day, refused.what());
            }
        },
        [this, card, change](const QString& refusal) {
            if (!refusal.isEmpty()) {
                status->clear();
                dialogs_.message(this, Dialogs::Icon::Error, refusal);
                return;
            }
            done_ = QStringLiteral("Картата %1 е отбелязана като %2.").arg(card, changeWord(change));
            status->setText(done_);
            // Lists again with the last filter, so the status keeps the action's words.
            model_->list(model_->filter());
        },
        [this](const QString& reason) {
            status->clear();
            dialogs_.errorBox(this, reason);
        });
}
