#pragma once
// The list grid on screen: a table view over the grid snapshot, with the row numbers as
// its fixed column (the vertical header) and the header texts as its fixed row. The view
// shows every row in list order, or the rows a search, filter or sort chose: a row keeps
// its list number whichever place it is shown in.
#include "CardLife.h"
#include "ListGrid.h"

#include <QDate>

#include <optional>
#include <utility>
#include <vector>

#include <QAbstractTableModel>
#include <QTableView>

// What the grid keeps of a row's register mark: small, for a list of a million rows.
struct RowMark {
    qint64 lastDay = 0;    // the local day the newest issued card was printed (Julian day); 0: none
    qint64 validUntil = 0; // that card's last valid day (Julian day); 0: none or no end
    quint8 state = 0;      // that card's state today (issuing::CardState + 1); 0: no card
    bool issued = false;   // another card would be a reprint
    bool hasValid = false; // one of the person's cards is valid today
    // What the register shows of a number, on the local day `today` (YYYY-MM-DD).
    static RowMark of(const issuing::IssueMark& mark, const std::string& today);
    std::optional<issuing::CardState> newestState() const
    {
        return state == 0 ? std::nullopt : std::optional(static_cast<issuing::CardState>(state - 1));
    }
};

class ListGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The most of a cell the grid shows; longer cells end in "…".
    static constexpr std::size_t MaxShownCellBytes = 4000;

    explicit ListGridModel(const records::ListGrid& grid, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Tells the view that the grid was rebuilt or written, keeping the rows the view
    // still has (its current row, selection and scroll position stay).
    void gridChanged();

    // Shows these grid rows (list numbers), in this order; nothing for every row in list
    // order.
    void setShownRows(std::optional<std::vector<int>> rows);
    bool showsAllRows() const { return !chosen_.has_value(); }
    // The grid row (list number) shown at a view row (0 and on); 0 for none.
    int gridRow(int viewRow) const;
    // Where a grid row is shown; -1 when it is not.
    int viewRow(int gridRow) const;
    // The grid rows shown, in the view's order.
    std::vector<int> shownGridRows() const;

    // The issuing register's marks, by list number - 1, for the last column: the state of
    // the person's newest card ("валидна до 31.12.2028", "изгубена"), empty for none.
    void setMarks(const std::vector<RowMark>* marks);
    static constexpr int IssuedColumn = records::ListGrid::FieldColumns; // 0-based

    // A text for a row's tooltip (a problem the check would name); Windows-1251.
    void setRowNotes(std::vector<std::string> notes);
    // A column header's tooltip (0 and on); empty for none.
    void setHeaderNote(int column, const QString& note);

private:
    const records::ListGrid& grid_;
    int shownRows_;
    std::optional<std::vector<int>> chosen_;
    std::vector<std::string> rowNotes_; // by list number - 1
    std::pair<int, QString> headerNote_ {-1, {}};
    const std::vector<RowMark>* marks_ = nullptr;
    QString markText(int row) const;
};

class ListGridView : public QTableView {
    Q_OBJECT
public:
    explicit ListGridView(QWidget* parent = nullptr);

    // The grid row (list number, 1 and on) that has the focus; 1 when none has it and every
    // row is shown, 0 when a search or filter shows none.
    int currentGridRow() const;
    // The grid row shown at a view row.
    int gridRowAt(int viewRow) const;
    // Makes a row current, highlighted as the selection unless `select` is false.
    void setCurrentGridRow(int row, bool select = true);
    // Shows these grid rows (nothing: every row in list order), as
    // ListGridModel::setShownRows. The current row and the selected rows stay so while
    // they are shown; when the current row is not, the first row shown becomes current.
    // With no selected row left the current row is selected, and it is scrolled into view.
    void showRows(std::optional<std::vector<int>> rows);
    // The selected rows of the view, as runs from a first to a last view row, in order.
    std::vector<std::pair<int, int>> selectedViewRows() const;
    void setCornerText(const QString& text);

signals:
    // A context menu is asked for: from the mouse over the cells at `pos` (viewport
    // coordinates), or at (-1, -1) from the row numbers, the corner or the keyboard.
    void contextPopup(QPoint pos, QPoint globalPos);
    // The same from a column's header (0 and on; -1 past the last).
    void headerPopup(int column, QPoint globalPos);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    QString cornerText_;
};
