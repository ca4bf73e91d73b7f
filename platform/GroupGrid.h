#pragma once
#include "platform/GridData.h"
#include "platform/PagedGridData.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QTreeView>
#include <QWidget>

class QLabel;

namespace sp {

// A tree over a GridData: rows ordered by the grouping columns and then by the
// sort columns, a group row for every distinct value at each grouping level,
// and under each group a footer row with the sums of the summed columns. The
// rows are an ordering of row numbers, so regrouping a million lines moves
// four bytes per line and reads nothing again.
//
// Over a PagedGridData the same tree is the database's: the groups with
// their sums come from one aggregate query, sorting and grouping are done by
// the database, and a row is read (a page at a time) when the view shows it.
// A data row is then its position in the order shown.
class GroupGridModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum RowKind { DataRow, GroupRow, FooterRow };
    enum Roles { KindRole = Qt::UserRole + 1, ValueRole, FieldRole, LevelRole };

    struct ColumnProps {
        QString label;
        bool visible = true;
        QString format; // numbers: "0.00"; dates are shown "yyyy-MM-dd"
        bool sum = false;
    };
    struct SortKey {
        QString field;
        bool descending = false;
    };

    explicit GroupGridModel(QObject* parent = nullptr);

    // Not owned. Properties set by field name stay until cleared.
    void setGridData(const GridData* data);
    // Data and grouping at once: one ordering of the rows instead of two.
    void setGridData(const GridData* data, const QStringList& groupFields);
    const GridData* gridData() const { return m_data; }
    // The result left in the database; not owned. Grouped and sorted by it.
    void setPagedData(PagedGridData* data, const QStringList& groupFields = {});
    PagedGridData* pagedData() const { return m_paged; }
    // The database's message when reading the rows or the sums failed (the
    // grid then shows no rows); empty otherwise.
    QString lastError() const { return m_error; }
    void setColumnProps(const QString& field, const ColumnProps& props);
    ColumnProps columnProps(const QString& field) const;
    void clearColumnProps();
    // Re-reads the data's columns and rows (after the data was reopened).
    void reload();

    void setGroupColumns(const QStringList& fields);
    QStringList groupColumns() const;
    void setSortKeys(const QList<SortKey>& keys);
    QList<SortKey> sortKeys() const { return m_sortKeys; }

    // The fields shown as columns: visible ones that are not grouped.
    QStringList shownFields() const;
    QString fieldOfColumn(int column) const;
    int columnOfField(const QString& field) const;
    QString labelOf(const QString& field) const;

    RowKind kindOf(const QModelIndex& index) const;
    // The data row behind a line of the view (-1 for group and footer rows).
    int dataRow(const QModelIndex& index) const;
    // The grouping field and its value for a group row.
    QString groupField(const QModelIndex& index) const;
    QVariant groupValue(const QModelIndex& index) const;
    int groupCount() const { return int(m_groups.size()); }
    int groupRowCount(const QModelIndex& index) const;
    QString groupCaption(const QModelIndex& index) const;

    // Data rows in the order shown (grouped and sorted); empty over paged data.
    const std::vector<int>& order() const { return m_perm; }
    // Rows there are, grouped or not.
    int dataRowCount() const;
    // The value behind a data row (as dataRow gives it) in a column of the data.
    QVariant rowValue(int row, int dataColumn) const;
    // For each shown row in order(), the groups it opens (level, field, value) —
    // walk groups with forEachGroupStart.
    struct GroupStart {
        int level;
        QString field;
        QString text;
        int rows;
    };
    // Calls fn(positionInOrder, starts) for every position where groups begin.
    void forEachGroupStart(const std::function<void(int, const QList<GroupStart>&)>& fn) const;

    double total(const QString& field) const;
    QString totalText(int column) const;
    QString formatValue(const QString& field, int row) const;
    QString formatNumber(const QString& field, double v) const;

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;

signals:
    void layoutRebuilt();
    // Reading from the database failed; the grid shows the message.
    void failed(const QString& message);

private:
    struct Group {
        int parent = -1; // -1 at the top
        int level = 0;
        int pos = 0;   // position among the parent's children
        int begin = 0; // range in m_perm
        int end = 0;
        std::vector<int> children; // sub-groups (empty at the deepest level)
        int leaf = -1;             // paged: its first group of the data
    };
    void rebuildPaged();
    bool active() const;
    GridData::ColType colType(int dataColumn) const;
    QString formatVariant(const QString& field, const QVariant& v) const;
    QVariant groupValueOf(int g) const;
    void rebuild();
    int nodeOf(const QModelIndex& index) const; // group id of a group row, -1 otherwise
    int groupChildCount(int g) const;
    bool less(int a, int b) const;
    int dataCol(const QString& field) const;

    const GridData* m_data = nullptr;
    PagedGridData* m_paged = nullptr;
    QString m_error;
    QHash<QString, ColumnProps> m_props; // lower-case field
    QStringList m_groupFields;
    QList<SortKey> m_sortKeys;
    QStringList m_shown;
    QList<int> m_shownCols; // data columns of m_shown
    QList<int> m_groupCols;
    std::vector<int> m_perm;
    std::vector<Group> m_groups;
    std::vector<int> m_top;                       // top-level groups
    std::vector<std::vector<double>> m_groupSums; // [group][shown column]
    std::vector<double> m_totals;                 // [data column]
};

class GroupPanel;
class GroupGridFooter;

// The view of a GroupGridModel with the group panel above it (drag a column
// title there to group by that column, drag it out again to ungroup) and the
// grid footer with the sums below it. A click on a title sorts by that column
// (again: the other way round); with Shift it adds the column to the sort.
class GroupGrid : public QWidget {
    Q_OBJECT
public:
    explicit GroupGrid(QWidget* parent = nullptr);
    ~GroupGrid() override;

    GroupGridModel* model() const { return m_model; }
    QTreeView* view() const { return m_view; }
    QWidget* groupPanel() const;
    QWidget* footer() const;

    void setGridData(const GridData* data);
    void setGridData(const GridData* data, const QStringList& groupFields);
    void setPagedData(PagedGridData* data, const QStringList& groupFields = {});
    // Columns get their stored width (by field) when they appear.
    void setColumnWidth(const QString& field, int width);
    int columnWidth(const QString& field) const;
    QHash<QString, int> columnWidths() const;

    void addGroupColumn(const QString& field, int position = -1);
    void removeGroupColumn(const QString& field);
    void setGroupColumns(const QStringList& fields);
    QStringList groupColumns() const { return m_model->groupColumns(); }
    void sortByField(const QString& field, bool add);

    // The field of the focused column, the data row of the focused line (-1
    // on a group or footer row).
    QString currentField() const;
    int currentDataRow() const;
    QModelIndex currentIndex() const;

    static QString emptyPanelText();

signals:
    void doubleClicked(const QModelIndex& index);
    // A column was dragged to the group panel (or grouped from the menu).
    void groupColumnAdded(const QString& field);
    void groupingChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class GroupPanel;
    friend class GroupGridFooter;
    void applyWidths();
    void headerMenu(const QPoint& pos);

    GroupGridModel* m_model;
    QTreeView* m_view;
    GroupPanel* m_panel;
    GroupGridFooter* m_footer;
    QHash<QString, int> m_widths; // lower-case field
    bool m_applying = false;
    int m_pressSection = -1;
    QPoint m_pressPos;
};

} // namespace sp
