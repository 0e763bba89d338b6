#pragma once
// The list grid on screen: a table view over the grid snapshot, with the row numbers as
// its fixed column (the vertical header) and the header texts as its fixed row.
#include "ListGrid.h"

#include <QAbstractTableModel>
#include <QTableView>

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

private:
    const records::ListGrid& grid_;
    int shownRows_;
};

class ListGridView : public QTableView {
    Q_OBJECT
public:
    explicit ListGridView(QWidget* parent = nullptr);

    // The grid row (1 and on) that has the focus.
    int currentGridRow() const;
    // Makes a row current, highlighted as the selection unless `select` is false.
    void setCurrentGridRow(int row, bool select = true);
    void setCornerText(const QString& text);

signals:
    // A context menu is asked for: from the mouse over the cells at `pos` (viewport
    // coordinates), or at (-1, -1) from a header or from the keyboard.
    void contextPopup(QPoint pos, QPoint globalPos);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    QString cornerText_;
};
