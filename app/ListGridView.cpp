/*
 * Shows the list grid snapshot in a table view. A view row maps to a list number in one of two
 * ways: one to one (view row r shows grid row r + 1, since grid row 0 holds the headers), or
 * through a vector of list numbers chosen by a search, filter or sort. The model reads cells,
 * notes and marks by list number. The view carries the current and selected rows across a change
 * of the shown rows by list number. It paints the corner as a header and turns right clicks into
 * contextPopup or headerPopup. The marks vector is read through a pointer on each paint, not
 * copied.
 */
#include "ListGridView.h"

#include "RegisterWords.h"

#include "QtText.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QHelpEvent>
#include <QToolTip>
#include <QHeaderView>
#include <QPainter>
#include <QStyleOptionHeader>

#include <algorithm>
#include <numeric>

// Grid row 0 is the header row, so a grid of 11 rows starts with 10 shown.
ListGridModel::ListGridModel(const records::ListGrid& grid, QObject* parent)
    : QAbstractTableModel(parent), grid_(grid), shownRows_(grid.rowCount() - 1)
{
}

int ListGridModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return chosen_ ? static_cast<int>(chosen_->size()) : shownRows_;
}

// Any view row outside the shown range gives 0, which no data row has. For example, with every row
// shown, view row 4 gives list number 5.
int ListGridModel::gridRow(int viewRow) const
{
    if (viewRow < 0 || viewRow >= rowCount())
        return 0;
    return chosen_ ? (*chosen_)[static_cast<std::size_t>(viewRow)] : viewRow + 1;
}

// With chosen rows this is a linear search. With every row shown, list number 1 gives view row 0,
// and 0 or a number past the end gives -1.
int ListGridModel::viewRow(int gridRow) const
{
    if (!chosen_)
        return gridRow >= 1 && gridRow <= shownRows_ ? gridRow - 1 : -1;
    const auto it = std::find(chosen_->begin(), chosen_->end(), gridRow);
    return it == chosen_->end() ? -1 : static_cast<int>(it - chosen_->begin());
}

std::vector<int> ListGridModel::shownGridRows() const
{
    if (chosen_)
        return *chosen_;
    std::vector<int> rows(static_cast<std::size_t>(shownRows_));
    // The list numbers run from 1 up to shownRows_, matching gridRow for every view row.
    std::iota(rows.begin(), rows.end(), 1);
    return rows;
}

void ListGridModel::setShownRows(std::optional<std::vector<int>> rows)
{
    // A reset rather than inserts and removes, because a new order can move every row. shownRows_
    // is read again so that clearing the choice also shows rows written in the meantime.
    beginResetModel();
    chosen_ = std::move(rows);
    shownRows_ = grid_.rowCount() - 1;
    endResetModel();
}

RowMark RowMark::of(const issuing::IssueMark& mark, const std::string& today)
{
    RowMark row;
    row.issued = mark.isIssued();
    row.hasValid = mark.hasValidCard(today);
    if (const issuing::CardFacts* newest = mark.newest()) {
        // The state is stored one above issuing::CardState so that 0 keeps meaning no card;
        // newestState takes the one off again.
        row.state = static_cast<quint8>(static_cast<int>(issuing::stateOn(*newest, today)) + 1);
        // The register keeps UTC; the operator reads the day where the desk is.
        const QDate printed = QDate::fromString(QString::fromStdString(issuing::localDayOf(newest->time)), Qt::ISODate);
        // A day that does not parse is kept as 0, which markText and newestState read as none.
        row.lastDay = printed.isValid() ? printed.toJulianDay() : 0;
        const QDate until = QDate::fromString(QString::fromStdString(newest->validUntil), Qt::ISODate);
        row.validUntil = until.isValid() ? until.toJulianDay() : 0;
    }
    return row;
}

void ListGridModel::setMarks(const std::vector<RowMark>* marks)
{
    marks_ = marks;
    // Only the issued column reads the marks, so only it is repainted.
    if (rowCount() > 0)
        emit dataChanged(index(0, IssuedColumn), index(rowCount() - 1, IssuedColumn));
}

QString ListGridModel::markText(int row) const
{
    // Marks are indexed by list number - 1. Row 0 (no row) wraps to the largest size_t and fails
    // the bound check.
    const auto at = static_cast<std::size_t>(row - 1);
    if (!marks_ || at >= marks_->size())
        return {};
    const RowMark& mark = (*marks_)[at];
    const auto state = mark.newestState();
    if (!state)
        return {};
    // Only a valid card with a known last day shows that day, for example "валидна до 31.12.2028".
    // Every other state shows its word.
    if (*state == issuing::CardState::Valid && mark.validUntil > 0)
        return QStringLiteral("валидна до %1")
            .arg(QDate::fromJulianDay(mark.validUntil).toString(QStringLiteral("dd.MM.yyyy")));
    return stateWord(*state);
}

void ListGridModel::setRowNotes(std::vector<std::string> notes)
{
    rowNotes_ = std::move(notes);
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::ToolTipRole});
}

int ListGridModel::columnCount(const QModelIndex& parent) const
{
    // The grid's field columns plus the issued column at the end.
    return parent.isValid() ? 0 : records::ListGrid::FieldColumns + 1;
}

QVariant ListGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const int row = gridRow(index.row());
    if (role == Qt::ToolTipRole) {
        const auto note = static_cast<std::size_t>(row - 1);
        return note < rowNotes_.size() && !rowNotes_[note].empty() ? QVariant(fromCp1251(rowNotes_[note])) : QVariant();
    }
    if (role != Qt::DisplayRole)
        return {};
    if (index.column() == IssuedColumn)
        return markText(row);
    // A cell shows its start: a field of megabytes would be converted and laid out
    // whole on every paint. The record text keeps it whole, the record editor shows it.
    std::string text = grid_.cellStart(index.column() + 1, row, MaxShownCellBytes + 1);
    if (text.size() <= MaxShownCellBytes)
        return fromCp1251(text);
    text.resize(MaxShownCellBytes);
    return fromCp1251(text) + QChar(0x2026);
}

void ListGridModel::setHeaderNote(int column, const QString& note)
{
    headerNote_ = {column, note};
    // Every column is announced, because the column that had the previous note loses its tooltip
    // too.
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

QVariant ListGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::ToolTipRole && orientation == Qt::Horizontal && section == headerNote_.first
        && !headerNote_.second.isEmpty())
        return headerNote_.second;
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section == IssuedColumn ? QStringLiteral("Издадена") : fromCp1251(grid_.cell(section + 1, 0));
    return fromCp1251(grid_.cell(0, gridRow(section)));
}

void ListGridModel::gridChanged()
{
    // With chosen rows the count does not change here; a new choice comes through setShownRows.
    if (chosen_) {
        // The chosen rows are chosen again by the window; until then they show as written.
        if (!chosen_->empty()) {
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
            emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
        }
        return;
    }
    const int rows = grid_.rowCount() - 1;
    // Rows are inserted or removed only at the end, so the rows the view already has keep their
    // index. For example, with 10 shown and a grid of 13 rows, view rows 10 and 11 are inserted
    // and shownRows_ becomes 12.
    if (rows > shownRows_) {
        beginInsertRows({}, shownRows_, rows - 1);
        shownRows_ = rows;
        endInsertRows();
    } else if (rows < shownRows_) {
        beginRemoveRows({}, rows, shownRows_ - 1);
        shownRows_ = rows;
        endRemoveRows();
    }
    if (shownRows_ > 0) {
        emit dataChanged(index(0, 0), index(shownRows_ - 1, columnCount() - 1));
        emit headerDataChanged(Qt::Vertical, 0, shownRows_ - 1);
    }
}

namespace {

// Paints the corner button above the row numbers as a header holding a text.
class CornerPainter : public QObject {
public:
    // The painter is a child of the corner and is deleted with it. text_ refers to the view's
    // cornerText_, so a new text needs only a repaint.
    CornerPainter(QAbstractButton* corner, const QString& text) : QObject(corner), text_(text) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Returning true for a paint replaces the button's own painting; every other event passes
        // on.
        if (event->type() != QEvent::Paint)
            return false;
        auto* corner = static_cast<QAbstractButton*>(watched);
        QPainter painter(corner);
        QStyleOptionHeader option;
        option.initFrom(corner);
        option.rect = corner->rect();
        option.position = QStyleOptionHeader::OnlyOneSection;
        option.text = text_;
        option.textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        corner->style()->drawControl(QStyle::CE_Header, &option, &painter, corner);
        return true;
    }

private:
    const QString& text_;
};

} // namespace

ListGridView::ListGridView(QWidget* parent) : QTableView(parent)
{
    // The corner above the row numbers shows the number column's header text.
    if (auto* corner = findChild<QAbstractButton*>()) {
        // The corner is looked up as the view's button child.
        corner->installEventFilter(new CornerPainter(corner, cornerText_));
        corner->setContextMenuPolicy(Qt::CustomContextMenu);
        // The position (-1, -1) tells the receiver the request is not over a cell.
        connect(corner, &QWidget::customContextMenuRequested, this,
                [this, corner](QPoint pos) { emit contextPopup(QPoint(-1, -1), corner->mapToGlobal(pos)); });
    }
    // A right click on a header changes no row.
    verticalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(verticalHeader(), &QWidget::customContextMenuRequested, this,
            [this](QPoint pos) { emit contextPopup(QPoint(-1, -1), verticalHeader()->mapToGlobal(pos)); });
    horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(horizontalHeader(), &QWidget::customContextMenuRequested, this, [this](QPoint pos) {
        // logicalIndexAt gives -1 past the last column.
        emit headerPopup(horizontalHeader()->logicalIndexAt(pos), horizontalHeader()->mapToGlobal(pos));
    });
}

void ListGridView::setCornerText(const QString& text)
{
    cornerText_ = text;
    // The painter reads cornerText_ by reference, so a repaint is enough.
    if (auto* corner = findChild<QAbstractButton*>())
        corner->update();
}

int ListGridView::currentGridRow() const
{
    const auto* grid = qobject_cast<const ListGridModel*>(model());
    const QModelIndex current = currentIndex();
    if (!grid)
        return 1;
    // With chosen rows and no current index, this gives the first chosen row, or 0 when none is
    // chosen, since gridRow returns 0 out of range.
    if (!current.isValid())
        return grid->showsAllRows() ? 1 : grid->gridRow(0);
    return grid->gridRow(current.row());
}

int ListGridView::gridRowAt(int viewRow) const
{
    const auto* grid = qobject_cast<const ListGridModel*>(model());
    return grid ? grid->gridRow(viewRow) : viewRow + 1;
}

void ListGridView::setCurrentGridRow(int row, bool select)
{
    const auto* grid = qobject_cast<const ListGridModel*>(model());
    // Without a ListGridModel, a view row is taken as the list number - 1. A row that is not shown
    // gives -1 and is ignored.
    const int at = grid ? grid->viewRow(row) : row - 1;
    if (at < 0 || at >= model()->rowCount())
        return;
    // NoUpdate moves the focus and leaves the selection as it is.
    selectionModel()->setCurrentIndex(model()->index(at, 0),
                                      select ? QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows
                                             : QItemSelectionModel::NoUpdate);
}

void ListGridView::showRows(std::optional<std::vector<int>> rows)
{
    auto* grid = qobject_cast<ListGridModel*>(model());
    if (!grid)
        return;
    // What is current and selected, by list number: the view's rows change under them.
    const int current = currentGridRow();
    const int column = std::max(currentIndex().column(), 0);
    // A flag for each list number, grown to the largest selected one.
    std::vector<bool> selected;
    for (const QItemSelectionRange& range : selectionModel()->selection())
        for (int viewRow = range.top(); viewRow <= range.bottom(); ++viewRow)
            if (const int row = grid->gridRow(viewRow); row > 0) {
                if (static_cast<std::size_t>(row) >= selected.size())
                    selected.resize(static_cast<std::size_t>(row) + 1);
                selected[static_cast<std::size_t>(row)] = true;
            }

    grid->setShownRows(std::move(rows));

    // One pass over the rows shown, a range for each run of selected ones.
    QItemSelection selection;
    const int shown = grid->rowCount();
    int currentAt = -1;
    int runStart = -1;
    const int lastColumn = grid->columnCount() - 1;
    // The loop runs one step past the last row, with row 0 as the end marker, so that a run
    // reaching the end is closed. With 3 rows shown and all selected, step 3 adds the range 0..2.
    for (int viewRow = 0; viewRow <= shown; ++viewRow) {
        const int row = viewRow < shown ? grid->gridRow(viewRow) : 0;
        // The bound check keeps a current row of 0 (none shown before) from matching the end
        // marker.
        if (row == current && viewRow < shown)
            currentAt = viewRow;
        const bool isSelected = row > 0 && static_cast<std::size_t>(row) < selected.size() && selected[static_cast<std::size_t>(row)];
        if (isSelected && runStart < 0)
            runStart = viewRow;
        if (!isSelected && runStart >= 0) {
            selection.select(grid->index(runStart, 0), grid->index(viewRow - 1, lastColumn));
            runStart = -1;
        }
    }
    // A current row that is no longer shown gives way to the first row shown. When no rows are
    // shown, nothing is set.
    if (currentAt < 0 && shown > 0)
        currentAt = 0;
    if (currentAt < 0)
        return;
    const QModelIndex at = grid->index(currentAt, column);
    // With no selected row left, the current row becomes the selection.
    if (selection.isEmpty())
        selection.select(grid->index(currentAt, 0), grid->index(currentAt, lastColumn));
    // The focus is set first without touching the selection, then the selection is replaced whole.
    selectionModel()->setCurrentIndex(at, QItemSelectionModel::NoUpdate);
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    scrollTo(at);
}

std::vector<std::pair<int, int>> ListGridView::selectedViewRows() const
{
    // Ranges added with Ctrl or Shift may overlap.
    std::vector<std::pair<int, int>> ranges;
    for (const QItemSelectionRange& range : selectionModel()->selection())
        ranges.emplace_back(range.top(), range.bottom());
    // Sorted by top, ranges that overlap or touch are merged. For example, (0,3), (2,5) and (6,6)
    // give (0,6).
    std::sort(ranges.begin(), ranges.end());
    std::vector<std::pair<int, int>> merged;
    for (const auto& [top, bottom] : ranges) {
        if (!merged.empty() && top <= merged.back().second + 1)
            merged.back().second = std::max(merged.back().second, bottom);
        else
            merged.emplace_back(top, bottom);
    }
    return merged;
}

bool ListGridView::viewportEvent(QEvent* event)
{
    // A cell too long for its column shows its whole text (or its start) as a tooltip.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        // A row's problem, when the filter found one, comes before its text.
        if (const QString note = index.data(Qt::ToolTipRole).toString(); !note.isEmpty()) {
            QToolTip::showText(help->globalPos(), note, viewport(), visualRect(index));
            return true;
        }
        const QString text = index.data().toString();
        // The text is shown only when it is wider than the column less 6 pixels, and is cut to
        // 1000 characters plus "…".
        const int room = columnWidth(index.column()) - 6;
        if (index.isValid() && !text.isEmpty() && viewport()->fontMetrics().horizontalAdvance(text) > room)
            QToolTip::showText(help->globalPos(), text.size() > 1000 ? text.left(1000) + QChar(0x2026) : text,
                               viewport(), visualRect(index));
        else
            QToolTip::hideText();
        return true;
    }
    return QTableView::viewportEvent(event);
}

void ListGridView::contextMenuEvent(QContextMenuEvent* event)
{
    // A menu asked for from the keyboard has no cell under a pointer, so it opens at the
    // viewport's top-left with (-1, -1).
    if (event->reason() == QContextMenuEvent::Keyboard) {
        emit contextPopup(QPoint(-1, -1), viewport()->mapToGlobal(QPoint(0, 0)));
        return;
    }
    // Only the cells' area comes here: the headers have their own requests.
    emit contextPopup(event->pos(), event->globalPos());
}
