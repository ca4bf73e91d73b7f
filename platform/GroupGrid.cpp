/*
 * Shows a GridData or PagedGridData as a tree whose rows can be grouped by dragging column headers
 * onto a panel, with footer sums per group and grand totals. For in-memory data, GroupGridModel
 * sorts a permutation of row numbers, cuts it into nested groups and sums them. For paged data,
 * the source arranges itself and the model builds the tree from its leaf groups. Every change of
 * data, grouping or sort goes through reload(), which resets the model and emits layoutRebuilt.
 * GroupGrid stacks the group panel, a GroupTreeView and a totals footer.
 */
#include "platform/GroupGrid.h"

#include "platform/DataSet.h"
#include "platform/DbError.h"
#include "platform/DialogHost.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace sp {
namespace {

const QString kFieldMime = QStringLiteral("application/x-suanpan-gridfield");
const QString kChipMime = QStringLiteral("application/x-suanpan-groupchip");

// A date cell shows only its first ten characters, the day part of the stored text.
QString dateText(const QString& stored)
{
    return stored.left(10);
}

} // namespace

// --- model ------------------------------------------------------------------------

GroupGridModel::GroupGridModel(QObject* parent) : QAbstractItemModel(parent) {}

// This overload keeps the current group fields and only swaps the data source.
void GroupGridModel::setGridData(const GridData* data)
{
    m_data = data;
    m_paged = nullptr;
    reload();
}

void GroupGridModel::setGridData(const GridData* data, const QStringList& groupFields)
{
    m_data = data;
    m_paged = nullptr;
    m_groupFields.clear();
    // Empty fields and case-insensitive repeats are dropped, and the first spelling is kept.
    for (const QString& f : groupFields)
        if (!f.isEmpty() && !m_groupFields.contains(f, Qt::CaseInsensitive))
            m_groupFields << f;
    reload();
}

void GroupGridModel::setPagedData(PagedGridData* data, const QStringList& groupFields)
{
    m_paged = data;
    m_data = nullptr;
    m_groupFields.clear();
    for (const QString& f : groupFields)
        if (!f.isEmpty() && !m_groupFields.contains(f, Qt::CaseInsensitive))
            m_groupFields << f;
    reload();
}

bool GroupGridModel::active() const
{
    // Each setter clears the other source's pointer, so only one source is in use; the paged
    // source wins whenever it is set.
    return m_paged ? m_paged->isActive() : m_data && m_data->isActive();
}

GridData::ColType GroupGridModel::colType(int dataColumn) const
{
    return m_paged ? m_paged->columnType(dataColumn) : m_data->column(dataColumn).type;
}

int GroupGridModel::dataRowCount() const
{
    if (!active())
        return 0;
    return m_paged ? m_paged->rowCount() : m_data->rowCount();
}

QVariant GroupGridModel::rowValue(int row, int dataColumn) const
{
    if (row < 0 || dataColumn < 0 || !active())
        return {};
    if (!m_paged)
        return m_data->value(row, dataColumn);
    // Paged reads can reach the database and throw DbError. The cell then shows empty, and m_error
    // ensures only the first failure is queued for reporting; rebuild() clears it again.
    try {
        return m_paged->value(row, dataColumn);
    } catch (const DbError& e) {
        // A view asks from its paint event: the message goes out once, later.
        if (m_error.isEmpty()) {
            auto* self = const_cast<GroupGridModel*>(this);
            self->m_error = e.message();
            QMetaObject::invokeMethod(
                self, [self] { emit self->failed(self->m_error); }, Qt::QueuedConnection);
        }
        return {};
    }
}

void GroupGridModel::setColumnProps(const QString& field, const ColumnProps& props)
{
    // Props are keyed by lower-cased field name, so look-ups ignore case.
    m_props.insert(field.toLower(), props);
}

GroupGridModel::ColumnProps GroupGridModel::columnProps(const QString& field) const
{
    return m_props.value(field.toLower());
}

void GroupGridModel::clearColumnProps()
{
    m_props.clear();
}

void GroupGridModel::reload()
{
    beginResetModel();
    rebuild();
    endResetModel();
    emit layoutRebuilt();
}

void GroupGridModel::setGroupColumns(const QStringList& fields)
{
    m_groupFields.clear();
    for (const QString& f : fields)
        if (!f.isEmpty() && !m_groupFields.contains(f, Qt::CaseInsensitive))
            m_groupFields << f;
    reload();
}

QStringList GroupGridModel::groupColumns() const
{
    // Only the fields the data has count; the wish is kept for a reopen.
    QStringList out;
    for (const QString& f : m_groupFields)
        if (dataCol(f) >= 0)
            out << f;
    return out;
}

void GroupGridModel::setSortKeys(const QList<SortKey>& keys)
{
    m_sortKeys = keys;
    reload();
}

int GroupGridModel::dataCol(const QString& field) const
{
    if (!active())
        return -1;
    return m_paged ? m_paged->columnIndex(field) : m_data->columnIndex(field);
}

QStringList GroupGridModel::shownFields() const
{
    return m_shown;
}

QString GroupGridModel::fieldOfColumn(int column) const
{
    return column >= 0 && column < m_shown.size() ? m_shown.at(column) : QString();
}

int GroupGridModel::columnOfField(const QString& field) const
{
    for (int i = 0; i < m_shown.size(); ++i)
        if (m_shown.at(i).compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString GroupGridModel::labelOf(const QString& field) const
{
    const auto it = m_props.constFind(field.toLower());
    return it == m_props.constEnd() || it->label.isEmpty() ? field : it->label;
}

// A strict ordering over row numbers for std::sort. Group columns come first, always ascending;
// then each sort key whose field exists, in its own direction; ties fall back to the row number.
// Texts and dates compare by rank, where a NULL's rank of -1 sorts before every value.
bool GroupGridModel::less(int a, int b) const
{
    auto cmp = [this](int col, int ra, int rb) -> int {
        const GridData::Column& c = m_data->column(col);
        if (c.type == GridData::ColType::Number) {
            const double x = c.num[size_t(ra)], y = c.num[size_t(rb)];
            const bool nx = std::isnan(x), ny = std::isnan(y);
            // A NULL number sorts before every number, and two NULLs are equal. For example, x NaN
            // and y 5 give -1.
            if (nx || ny)
                return nx == ny ? 0 : (nx ? -1 : 1);
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        const int32_t x = m_data->rankOf(col, c.idx[size_t(ra)]);
        const int32_t y = m_data->rankOf(col, c.idx[size_t(rb)]);
        return x < y ? -1 : (x > y ? 1 : 0);
    };
    for (int col : m_groupCols) {
        const int r = cmp(col, a, b);
        if (r)
            return r < 0;
    }
    for (const SortKey& k : m_sortKeys) {
        const int col = dataCol(k.field);
        if (col < 0)
            continue;
        const int r = cmp(col, a, b);
        if (r)
            return k.descending ? r > 0 : r < 0;
    }
    return a < b; // the query's order among equals
}

void GroupGridModel::rebuild()
{
    // Everything derived from the previous data, grouping or sort is cleared first, including a
    // reported error, so a new failure will be reported again.
    m_shown.clear();
    m_shownCols.clear();
    m_groupCols.clear();
    m_perm.clear();
    m_groups.clear();
    m_top.clear();
    m_groupSums.clear();
    m_totals.clear();
    m_error.clear();
    if (m_paged) {
        rebuildPaged();
        return;
    }
    if (!m_data || !m_data->isActive())
        return;
    for (const QString& f : std::as_const(m_groupFields)) {
        const int c = m_data->columnIndex(f);
        if (c >= 0)
            m_groupCols << c;
    }
    for (int c = 0; c < m_data->columnCount(); ++c) {
        const QString& name = m_data->column(c).name;
        const auto it = m_props.constFind(name.toLower());
        const bool visible = it == m_props.constEnd() || it->visible;
        if (!visible || m_groupCols.contains(c))
            continue;
        // Two select columns of one name (i.fName beside d.fName): the first wins.
        if (m_data->columnIndex(name) != c)
            continue;
        m_shown << name;
        m_shownCols << c;
    }

    const int n = m_data->rowCount();
    m_perm.resize(size_t(n));
    std::iota(m_perm.begin(), m_perm.end(), 0);
    // With no group column and no usable sort key the sort is skipped, and m_perm keeps the query
    // order 0..n-1.
    bool ordered = !m_groupCols.isEmpty();
    for (const SortKey& k : std::as_const(m_sortKeys))
        ordered = ordered || dataCol(k.field) >= 0;
    if (ordered) {
        // Warm the sort positions outside the comparator.
        for (int c : std::as_const(m_groupCols))
            if (m_data->column(c).type != GridData::ColType::Number)
                m_data->rankOf(c, 0);
        for (const SortKey& k : std::as_const(m_sortKeys)) {
            const int c = dataCol(k.field);
            if (c >= 0 && m_data->column(c).type != GridData::ColType::Number)
                m_data->rankOf(c, 0);
        }
        std::sort(m_perm.begin(), m_perm.end(), [this](int a, int b) { return less(a, b); });
    }

    // Groups: a new group at a level wherever its key or a higher key changes.
    const int levels = int(m_groupCols.size());
    // At each sorted position, from is the first level whose key differs from the previous row's,
    // or levels when none differs. Every group at that level and below is closed and a new one
    // opened, with the open group one level up as parent. For example, grouping by A, B over
    // (a1,b1), (a1,b2), (a2,b2): position 1 opens a new level-1 group only, and position 2 opens
    // new level-0 and level-1 groups.
    if (levels > 0 && n > 0) {
        auto same = [this](int col, int a, int b) {
            const GridData::Column& c = m_data->column(col);
            if (c.type == GridData::ColType::Number) {
                const double x = c.num[size_t(a)], y = c.num[size_t(b)];
                // NULL counts as equal to NULL here, which plain double comparison would not do.
                return (std::isnan(x) && std::isnan(y)) || x == y;
            }
            // Each distinct text has exactly one dictionary index, so equal indices mean equal
            // texts.
            return c.idx[size_t(a)] == c.idx[size_t(b)];
        };
        // open[l] holds the id of the group currently open at level l, or -1 before the first row.
        std::vector<int> open(size_t(levels), -1);
        for (int pos = 0; pos < n; ++pos) {
            const int row = m_perm[size_t(pos)];
            int from = 0;
            if (pos > 0) {
                const int prev = m_perm[size_t(pos - 1)];
                from = levels;
                for (int l = 0; l < levels; ++l) {
                    if (!same(m_groupCols.at(l), row, prev)) {
                        from = l;
                        break;
                    }
                }
            }
            for (int l = from; l < levels; ++l) {
                // The previous group at this level ends where the new one begins. The last group
                // at each level is closed after the loop.
                if (open[size_t(l)] >= 0)
                    m_groups[size_t(open[size_t(l)])].end = pos;
                Group g;
                g.level = l;
                g.begin = pos;
                g.parent = l == 0 ? -1 : open[size_t(l - 1)];
                const int id = int(m_groups.size());
                // Top-level groups are listed in m_top and all others in their parent's children.
                // pos records the place in that list, which parent() uses as the row.
                if (g.parent < 0) {
                    g.pos = int(m_top.size());
                    m_top.push_back(id);
                } else {
                    Group& p = m_groups[size_t(g.parent)];
                    g.pos = int(p.children.size());
                    p.children.push_back(id);
                }
                m_groups.push_back(std::move(g));
                open[size_t(l)] = id;
            }
        }
        // With at least one row, every level has an open group by now, so each open[l] is valid.
        for (int l = 0; l < levels; ++l)
            m_groups[size_t(open[size_t(l)])].end = n;
    }

    // Sums of the summed columns: every group, and the whole grid.
    QList<int> sumCols;
    // Summed columns are the shown columns whose props ask for a sum and whose type is Number.
    // They are indexed by shown position k.
    for (int k = 0; k < m_shown.size(); ++k)
        if (columnProps(m_shown.at(k)).sum &&
            m_data->column(m_shownCols.at(k)).type == GridData::ColType::Number)
            sumCols << k;
    // m_totals is indexed by data column and adds every non-NULL value of each summed column.
    m_totals.assign(size_t(m_data->columnCount()), 0.0);
    for (int k : std::as_const(sumCols)) {
        const int col = m_shownCols.at(k);
        const std::vector<double>& v = m_data->column(col).num;
        double s = 0;
        for (double d : v)
            if (!std::isnan(d))
                s += d;
        m_totals[size_t(col)] = s;
    }
    m_groupSums.assign(m_groups.size(), std::vector<double>(size_t(m_shown.size()), 0.0));
    // Groups are walked from last to first. A child is always created after its parent, so every
    // child is finished before its parent is reached. Leaf groups add up their own rows, and every
    // group adds its sums into its parent's; for example, leaves holding 3 and 4 give their parent
    // 7.
    for (size_t g = m_groups.size(); g-- > 0;) {
        const Group& grp = m_groups[g];
        if (grp.children.empty()) {
            for (int k : std::as_const(sumCols)) {
                const std::vector<double>& v = m_data->column(m_shownCols.at(k)).num;
                double s = 0;
                for (int pos = grp.begin; pos < grp.end; ++pos) {
                    const double d = v[size_t(m_perm[size_t(pos)])];
                    if (!std::isnan(d))
                        s += d;
                }
                m_groupSums[g][size_t(k)] = s;
            }
        }
        if (grp.parent >= 0)
            for (int k : std::as_const(sumCols))
                m_groupSums[size_t(grp.parent)][size_t(k)] += m_groupSums[g][size_t(k)];
    }
}

// Mirrors rebuild(), except that the paged source sorts and groups: arrange() receives the group
// column names and sort keys. On DbError the shown and group columns are cleared, which makes
// rowCount() return 0, and the message is emitted later through a queued call.
void GroupGridModel::rebuildPaged()
{
    if (!m_paged->isActive())
        return;
    const int ncols = m_paged->columnCount();
    for (const QString& f : std::as_const(m_groupFields)) {
        const int c = m_paged->columnIndex(f);
        // A field named twice by different spellings resolves to one column and is added only
        // once.
        if (c >= 0 && !m_groupCols.contains(c))
            m_groupCols << c;
    }
    for (int c = 0; c < ncols; ++c) {
        const QString name = m_paged->columnName(c);
        const auto it = m_props.constFind(name.toLower());
        const bool visible = it == m_props.constEnd() || it->visible;
        if (!visible || m_groupCols.contains(c) || m_paged->columnIndex(name) != c)
            continue;
        m_shown << name;
        m_shownCols << c;
    }
    QList<PagedGridData::SortKey> keys;
    for (const SortKey& k : std::as_const(m_sortKeys))
        keys << PagedGridData::SortKey{k.field, k.descending};
    QStringList groupNames;
    for (int c : std::as_const(m_groupCols))
        groupNames << m_paged->columnName(c);
    try {
        m_paged->arrange(groupNames, keys);
    } catch (const DbError& e) {
        m_error = e.message();
        m_shown.clear();
        m_shownCols.clear();
        m_groupCols.clear();
        QMetaObject::invokeMethod(
            this, [this] { emit failed(m_error); }, Qt::QueuedConnection);
        return;
    }
    // Totals for every column come from the source; totalText() decides which of them are shown.
    m_totals.assign(size_t(ncols), 0.0);
    for (int c = 0; c < ncols; ++c)
        m_totals[size_t(c)] = m_paged->total(c);

    // The database gave the deepest groups in order; the levels above are
    // runs of equal leading values.
    const std::vector<PagedGridData::Group>& leaves = m_paged->groups();
    const int levels = int(m_groupCols.size());
    if (levels == 0)
        return;
    std::vector<int> open(size_t(levels), -1);
    // Each leaf carries its values for every group level and a range of rows. from is the first
    // level whose value differs from the previous leaf's. Values also differ when exactly one of
    // the two is null, which keeps a NULL apart from a value QVariant might call equal.
    for (size_t li = 0; li < leaves.size(); ++li) {
        const PagedGridData::Group& leaf = leaves[li];
        int from = 0;
        if (li > 0) {
            from = levels;
            const QVariantList& prev = leaves[li - 1].values;
            for (int l = 0; l < levels; ++l)
                if (!(leaf.values.at(l) == prev.at(l)) || leaf.values.at(l).isNull() != prev.at(l).isNull()) {
                    from = l;
                    break;
                }
        }
        for (int l = from; l < levels; ++l) {
            Group g;
            g.level = l;
            // A new group starts empty at the leaf's first row; the loop below widens it to cover
            // each following leaf.
            g.begin = int(leaf.begin);
            g.end = int(leaf.begin);
            // leaf keeps the first source leaf under the group, which groupValueOf reads this
            // level's value from.
            g.leaf = int(li);
            g.parent = l == 0 ? -1 : open[size_t(l - 1)];
            const int id = int(m_groups.size());
            if (g.parent < 0) {
                g.pos = int(m_top.size());
                m_top.push_back(id);
            } else {
                Group& p = m_groups[size_t(g.parent)];
                g.pos = int(p.children.size());
                p.children.push_back(id);
            }
            m_groups.push_back(std::move(g));
            open[size_t(l)] = id;
        }
        // Every open group now reaches past this leaf's rows.
        for (int l = 0; l < levels; ++l)
            m_groups[size_t(open[size_t(l)])].end = int(leaf.begin + leaf.count);
    }
    m_groupSums.assign(m_groups.size(), std::vector<double>(size_t(m_shown.size()), 0.0));
    for (size_t g = m_groups.size(); g-- > 0;) {
        const Group& grp = m_groups[g];
        // Leaf groups copy the source leaf's sums, indexed by data column, into shown-column
        // positions; parents then add up as in rebuild(). Every shown column gets a sum here, but
        // data() displays only those of summed Number columns.
        if (grp.children.empty())
            for (int k = 0; k < m_shownCols.size(); ++k)
                m_groupSums[g][size_t(k)] = leaves[size_t(grp.leaf)].sums[size_t(m_shownCols.at(k))];
        if (grp.parent >= 0)
            for (int k = 0; k < m_shownCols.size(); ++k)
                m_groupSums[size_t(grp.parent)][size_t(k)] += m_groupSums[g][size_t(k)];
    }
}

QVariant GroupGridModel::groupValueOf(int g) const
{
    const Group& grp = m_groups[size_t(g)];
    if (m_paged)
        return m_paged->groups()[size_t(grp.leaf)].values.value(grp.level);
    // In memory, a group's value is read from the first row in its range.
    return m_data->value(m_perm[size_t(grp.begin)], m_groupCols.at(grp.level));
}

int GroupGridModel::nodeOf(const QModelIndex& index) const
{
    if (!index.isValid())
        return -1;
    // internalId holds the parent group's id plus one, so 0 means top level. A top-level row is a
    // group only while grouping is on; a child row is a group only inside its parent's children
    // range.
    const int pid = int(index.internalId()) - 1;
    if (pid < 0)
        return m_groupCols.isEmpty() ? -1 : m_top[size_t(index.row())];
    const Group& g = m_groups[size_t(pid)];
    if (index.row() < int(g.children.size()))
        return g.children[size_t(index.row())];
    return -1;
}

int GroupGridModel::groupChildCount(int g) const
{
    const Group& grp = m_groups[size_t(g)];
    // A leaf group holds its data rows and any other group holds its subgroups, each plus one
    // footer row at the end. For example, a leaf spanning sorted positions 10..14 has 5 data rows
    // and its footer at row 5.
    return (grp.children.empty() ? grp.end - grp.begin : int(grp.children.size())) + 1;
}

GroupGridModel::RowKind GroupGridModel::kindOf(const QModelIndex& index) const
{
    if (!index.isValid())
        return DataRow;
    const int pid = int(index.internalId()) - 1;
    if (pid < 0)
        return m_groupCols.isEmpty() ? DataRow : GroupRow;
    const Group& g = m_groups[size_t(pid)];
    const int rows = groupChildCount(pid);
    if (index.row() == rows - 1)
        return FooterRow;
    return g.children.empty() ? DataRow : GroupRow;
}

int GroupGridModel::dataRow(const QModelIndex& index) const
{
    if (!index.isValid() || kindOf(index) != DataRow)
        return -1;
    const int pid = int(index.internalId()) - 1;
    // The row's sorted position is the top-level row when ungrouped, or the leaf's begin plus the
    // row. In-memory data maps that position through m_perm to the real row; paged data is already
    // arranged, so the position is the row.
    const int pos = pid < 0 ? index.row() : m_groups[size_t(pid)].begin + index.row();
    return m_paged ? pos : m_perm[size_t(pos)];
}

QString GroupGridModel::groupField(const QModelIndex& index) const
{
    const int g = nodeOf(index);
    return g < 0 ? QString() : m_groupFields.value(m_groups[size_t(g)].level);
}

QVariant GroupGridModel::groupValue(const QModelIndex& index) const
{
    const int g = nodeOf(index);
    return g < 0 ? QVariant() : groupValueOf(g);
}

int GroupGridModel::groupRowCount(const QModelIndex& index) const
{
    const int g = nodeOf(index);
    return g < 0 ? 0 : m_groups[size_t(g)].end - m_groups[size_t(g)].begin;
}

QString GroupGridModel::formatNumber(const QString& field, double v) const
{
    const QString fmt = columnProps(field).format;
    // Without a format, numbers show up to 15 significant digits.
    return fmt.isEmpty() ? QString::number(v, 'g', 15) : sp::formatNumber(v, fmt);
}

QString GroupGridModel::formatVariant(const QString& field, const QVariant& v) const
{
    const int col = dataCol(field);
    if (col < 0 || v.isNull())
        return {};
    switch (colType(col)) {
    case GridData::ColType::Number:
        return formatNumber(field, v.toDouble());
    case GridData::ColType::Date:
        return dateText(v.toString());
    case GridData::ColType::Text:
        break;
    }
    return v.toString();
}

QString GroupGridModel::formatValue(const QString& field, int row) const
{
    const int col = dataCol(field);
    // Paged values go through rowValue() so that database errors are caught there. In-memory
    // values are read straight from the columns.
    if (m_paged)
        return formatVariant(field, rowValue(row, col));
    if (col < 0 || row < 0 || m_data->isNull(row, col))
        return {};
    const GridData::Column& c = m_data->column(col);
    switch (c.type) {
    case GridData::ColType::Number:
        return formatNumber(field, c.num[size_t(row)]);
    case GridData::ColType::Date:
        return dateText(c.dict.at(c.idx[size_t(row)]));
    case GridData::ColType::Text:
        break;
    }
    return c.dict.at(c.idx[size_t(row)]);
}

QString GroupGridModel::groupCaption(const QModelIndex& index) const
{
    const int g = nodeOf(index);
    if (g < 0)
        return {};
    const Group& grp = m_groups[size_t(g)];
    const QString field = m_groupFields.value(grp.level);
    // For example, label "Store", value "North" and 12 rows give "Store : North (12)".
    return QStringLiteral("%1 : %2 (%3)")
        .arg(labelOf(field), formatVariant(field, groupValueOf(g)))
        .arg(grp.end - grp.begin);
}

// Calls fn once for each sorted position where at least one group begins, passing every group that
// starts there. Callers can therefore write group headings just before that row.
void GroupGridModel::forEachGroupStart(const std::function<void(int, const QList<GroupStart>&)>& fn) const
{
    if (m_groups.empty())
        return;
    // Groups were created in the order their first rows appear.
    size_t g = 0;
    while (g < m_groups.size()) {
        const int pos = m_groups[g].begin;
        QList<GroupStart> starts;
        // At one position the outer group is created before the inner ones, so the starts come in
        // level order.
        while (g < m_groups.size() && m_groups[g].begin == pos) {
            const Group& grp = m_groups[g];
            const QString field = m_groupFields.value(grp.level);
            starts << GroupStart{grp.level, field, formatVariant(field, groupValueOf(int(g))),
                                 grp.end - grp.begin};
            ++g;
        }
        fn(pos, starts);
    }
}

double GroupGridModel::total(const QString& field) const
{
    const int col = dataCol(field);
    return col < 0 || size_t(col) >= m_totals.size() ? 0 : m_totals[size_t(col)];
}

QString GroupGridModel::totalText(int column) const
{
    const QString field = fieldOfColumn(column);
    if (field.isEmpty() || !columnProps(field).sum ||
        colType(m_shownCols.at(column)) != GridData::ColType::Number)
        return {};
    return formatNumber(field, total(field));
}

QModelIndex GroupGridModel::index(int row, int column, const QModelIndex& parent) const
{
    // The row is checked against rowCount(parent) first, so nodeOf() below only sees rows that
    // exist.
    if (row < 0 || column < 0 || column >= columnCount() || row >= rowCount(parent))
        return {};
    if (!parent.isValid())
        return createIndex(row, column, quintptr(0));
    const int g = nodeOf(parent);
    if (g < 0)
        return {};
    // A child carries its parent group's id plus one; 0 is reserved for top-level items.
    return createIndex(row, column, quintptr(g + 1));
}

QModelIndex GroupGridModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    const int pid = int(child.internalId()) - 1;
    if (pid < 0)
        return {};
    const Group& g = m_groups[size_t(pid)];
    // The parent's row is its pos in its own parent's list, and its internal id is the
    // grandparent's id plus one, or 0 at top level.
    return createIndex(g.pos, 0, quintptr(g.parent + 1));
}

int GroupGridModel::rowCount(const QModelIndex& parent) const
{
    // A paged model whose arrange() failed, with an error set and no shown columns, shows no rows
    // at all. A read error from rowValue() keeps the columns and the rows.
    if (!active() || (m_paged && !m_error.isEmpty() && m_shown.isEmpty()))
        return 0;
    if (!parent.isValid()) {
        if (!m_groupCols.isEmpty())
            return int(m_top.size());
        return m_paged ? m_paged->rowCount() : int(m_perm.size());
    }
    // Only column 0 carries children, as tree views expect.
    if (parent.column() != 0)
        return 0;
    const int g = nodeOf(parent);
    return g < 0 ? 0 : groupChildCount(g);
}

int GroupGridModel::columnCount(const QModelIndex&) const
{
    return int(m_shown.size());
}

bool GroupGridModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return rowCount() > 0;
    return parent.column() == 0 && nodeOf(parent) >= 0;
}

QVariant GroupGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const RowKind kind = kindOf(index);
    const QString field = fieldOfColumn(index.column());
    switch (role) {
    case KindRole:
        return int(kind);
    case FieldRole:
        return field;
    case LevelRole: {
        const int g = nodeOf(index);
        return g < 0 ? -1 : m_groups[size_t(g)].level;
    }
    case ValueRole:
        if (kind == GroupRow)
            return groupValue(index);
        if (kind == DataRow)
            return rowValue(dataRow(index), m_shownCols.at(index.column()));
        return {};
    case Qt::DisplayRole:
        if (kind == GroupRow)
            return index.column() == 0 ? groupCaption(index) : QVariant();
        if (kind == FooterRow) {
            // For a footer row, the parent id is the group whose sums it shows.
            const int pid = int(index.internalId()) - 1;
            if (!columnProps(field).sum ||
                colType(m_shownCols.at(index.column())) != GridData::ColType::Number)
                return {};
            return formatNumber(field, m_groupSums[size_t(pid)][size_t(index.column())]);
        }
        return formatValue(field, dataRow(index));
    case Qt::TextAlignmentRole:
        // Numbers align right in data and footer rows, while group captions and texts align left.
        if (kind != GroupRow && colType(m_shownCols.at(index.column())) == GridData::ColType::Number)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::FontRole:
        if (kind != DataRow) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return {};
    case Qt::BackgroundRole:
        if (kind == FooterRow)
            return QColor(0xF2, 0xF2, 0xE6);
        if (kind == GroupRow)
            return QColor(0xE8, 0xEC, 0xF4);
        return {};
    default:
        return {};
    }
}

QVariant GroupGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole)
        return labelOf(fieldOfColumn(section));
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (role == FieldRole)
        return fieldOfColumn(section);
    return {};
}

Qt::ItemFlags GroupGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// --- view -------------------------------------------------------------------------

// Group rows are one caption across the row, as the grid shows them.
class GroupTreeView : public QTreeView {
public:
    using QTreeView::QTreeView;

protected:
    // Group rows are painted by hand as one bold caption across the whole row, indented by level,
    // with the branch indicator drawn in the indent. Every other row uses the default drawing.
    void drawRow(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        auto* m = qobject_cast<GroupGridModel*>(model());
        if (!m || m->kindOf(index) != GroupGridModel::GroupRow) {
            QTreeView::drawRow(p, option, index);
            return;
        }
        const QRect r = option.rect;
        p->save();
        p->fillRect(r, QColor(0xE8, 0xEC, 0xF4));
        // A selected group row gets a lightened highlight color over its background.
        if (selectionModel() && selectionModel()->isRowSelected(index.row(), index.parent()))
            p->fillRect(r, palette().highlight().color().lighter(170));
        const int level = index.data(GroupGridModel::LevelRole).toInt();
        // x0 is the viewport position of the first column, so the caption moves with horizontal
        // scrolling.
        const int x0 = header()->sectionViewportPosition(header()->logicalIndex(0));
        const int indent = indentation() * (level + 1);
        drawBranches(p, QRect(x0, r.top(), indent, r.height()), index);
        QFont f = font();
        f.setBold(true);
        p->setFont(f);
        p->setPen(palette().color(QPalette::Text));
        p->drawText(QRect(x0 + indent + 4, r.top(), r.width() - indent - 4, r.height()),
                    Qt::AlignLeft | Qt::AlignVCenter, m->groupCaption(index));
        p->restore();
    }
};

// The strip above the grid that holds the grouping columns.
class GroupPanel : public QWidget {
public:
    explicit GroupPanel(GroupGrid* grid) : QWidget(grid), m_grid(grid)
    {
        setObjectName(QStringLiteral("groupPanel"));
        setAcceptDrops(true);
        setFixedHeight(fontMetrics().height() + 18);
    }

    // Lays out one chip per group column, left to right from x 8. Each chip is 20 px wider than
    // its label, with 12 px gaps between chips. Painting, hit-testing and drop placement all share
    // this layout.
    QList<QRect> chipRects() const
    {
        QList<QRect> out;
        int x = 8;
        const QFontMetrics fm = fontMetrics();
        for (const QString& f : m_grid->groupColumns()) {
            const int w = fm.horizontalAdvance(m_grid->model()->labelOf(f)) + 20;
            out << QRect(x, 4, w, height() - 8);
            x += w + 12;
        }
        return out;
    }
    int chipAt(const QPoint& pos) const
    {
        const QList<QRect> rs = chipRects();
        for (int i = 0; i < rs.size(); ++i)
            if (rs.at(i).contains(pos))
                return i;
        return -1;
    }
    // Returns the index of the first chip whose centre lies right of x, or the end of the list.
    // For example, with chip centres at 40 and 120, x = 100 gives 1.
    int insertPosition(int x) const
    {
        const QList<QRect> rs = chipRects();
        for (int i = 0; i < rs.size(); ++i)
            if (x < rs.at(i).center().x())
                return i;
        return int(rs.size());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Button));
        const QStringList groups = m_grid->groupColumns();
        if (groups.isEmpty()) {
            p.setPen(Qt::black);
            p.drawText(QRect(8, 8, width() - 8, height() - 8), Qt::AlignLeft | Qt::AlignTop,
                       GroupGrid::emptyPanelText());
            return;
        }
        const QList<QRect> rs = chipRects();
        for (int i = 0; i < rs.size(); ++i) {
            p.fillRect(rs.at(i), palette().color(QPalette::Base));
            p.setPen(palette().color(QPalette::Mid));
            p.drawRect(rs.at(i).adjusted(0, 0, -1, -1));
            p.setPen(palette().color(QPalette::Text));
            p.drawText(rs.at(i), Qt::AlignCenter, m_grid->model()->labelOf(groups.at(i)));
            if (i + 1 < rs.size())
                p.drawLine(rs.at(i).right() + 2, rs.at(i).center().y(), rs.at(i + 1).left() - 2,
                           rs.at(i).center().y());
        }
    }
    void dragEnterEvent(QDragEnterEvent* e) override
    {
        if (e->mimeData()->hasFormat(kFieldMime) || e->mimeData()->hasFormat(kChipMime))
            e->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* e) override { e->acceptProposedAction(); }
    void dropEvent(QDropEvent* e) override
    {
        // A header field dropped here is inserted at the drop position. A chip dropped here is
        // moved to that position instead.
        const int pos = insertPosition(e->position().toPoint().x());
        if (e->mimeData()->hasFormat(kFieldMime)) {
            m_grid->addGroupColumn(QString::fromUtf8(e->mimeData()->data(kFieldMime)), pos);
        } else if (e->mimeData()->hasFormat(kChipMime)) {
            QStringList groups = m_grid->groupColumns();
            const QString field = QString::fromUtf8(e->mimeData()->data(kChipMime));
            const int old = int(groups.indexOf(field));
            if (old < 0)
                return;
            groups.removeAt(old);
            // Removing the chip first shifts later indices left by one, hence pos - 1 when moving
            // right. For example, in A, B, C, dropping A at position 2 removes A and reinserts it
            // at 1, giving B, A, C.
            groups.insert(std::min<int>(old < pos ? pos - 1 : pos, int(groups.size())), field);
            m_grid->setGroupColumns(groups);
        }
        e->acceptProposedAction();
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        m_press = chipAt(e->position().toPoint());
        m_pressPos = e->position().toPoint();
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        // A drag starts only from a pressed chip, with the left button held, once the mouse has
        // moved the platform's drag distance.
        if (m_press < 0 || !(e->buttons() & Qt::LeftButton) ||
            (e->position().toPoint() - m_pressPos).manhattanLength() < QApplication::startDragDistance())
            return;
        const QString field = m_grid->groupColumns().value(m_press);
        m_press = -1;
        auto* drag = new QDrag(this);
        auto* mime = new QMimeData;
        mime->setData(kChipMime, field.toUtf8());
        drag->setMimeData(mime);
        // Dropped anywhere but on the panel: the column leaves the grouping.
        if (drag->exec(Qt::MoveAction) == Qt::IgnoreAction)
            m_grid->removeGroupColumn(field);
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        const int i = chipAt(e->position().toPoint());
        if (i >= 0)
            m_grid->removeGroupColumn(m_grid->groupColumns().value(i));
    }
    void contextMenuEvent(QContextMenuEvent* e) override
    {
        const int i = chipAt(e->pos());
        if (i < 0)
            return;
        QMenu menu(this);
        QAction* remove = menu.addAction(QStringLiteral("取消按此栏分组"));
        QAction* all = menu.addAction(QStringLiteral("取消全部分组"));
        QAction* chosen = menu.exec(e->globalPos());
        if (chosen == remove)
            m_grid->removeGroupColumn(m_grid->groupColumns().value(i));
        else if (chosen == all)
            m_grid->setGroupColumns({});
    }

private:
    GroupGrid* m_grid;
    int m_press = -1;
    QPoint m_pressPos;
};

// The sums of the whole grid under their columns.
class GroupGridFooter : public QWidget {
public:
    explicit GroupGridFooter(GroupGrid* grid) : QWidget(grid), m_grid(grid)
    {
        setObjectName(QStringLiteral("footer"));
        setFixedHeight(fontMetrics().height() + 8);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        QTreeView* v = m_grid->view();
        GroupGridModel* m = m_grid->model();
        const QHeaderView* h = v->header();
        // The horizontal distance between the view's viewport and this footer, both mapped into
        // the grid, so each total lines up under its column as scrolled.
        const int offset = v->viewport()->mapTo(m_grid, QPoint(0, 0)).x() - mapTo(m_grid, QPoint(0, 0)).x();
        for (int c = 0; c < m->columnCount(); ++c) {
            if (h->isSectionHidden(c))
                continue;
            const QRect cell(offset + h->sectionViewportPosition(c), 0, h->sectionSize(c), height() - 1);
            p.setPen(palette().color(QPalette::Mid));
            p.drawRect(cell);
            const QString text = m->totalText(c);
            if (text.isEmpty())
                continue;
            p.setPen(palette().color(QPalette::WindowText));
            p.drawText(cell.adjusted(3, 0, -3, 0), Qt::AlignVCenter | Qt::AlignRight, text);
        }
    }

private:
    GroupGrid* m_grid;
};

GroupGrid::GroupGrid(QWidget* parent) : QWidget(parent)
{
    m_model = new GroupGridModel(this);
    m_panel = new GroupPanel(this);
    m_view = new GroupTreeView(this);
    m_view->setObjectName(QStringLiteral("view"));
    m_view->setModel(m_model);
    // Every row one line high lets the view place a million rows without
    // measuring them.
    m_view->setUniformRowHeights(true);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setAllColumnsShowFocus(true);
    m_view->setExpandsOnDoubleClick(true);
    m_view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    QHeaderView* h = m_view->header();
    h->setStretchLastSection(false);
    h->setSectionsMovable(false);
    h->setSectionsClickable(true);
    h->setSortIndicatorShown(true);
    h->setSortIndicator(-1, Qt::AscendingOrder);
    h->setContextMenuPolicy(Qt::CustomContextMenu);
    // Watching the header's viewport lets a header press be turned into a drag onto the group
    // panel.
    h->viewport()->installEventFilter(this);
    m_footer = new GroupGridFooter(this);

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(m_panel);
    box->addWidget(m_view, 1);
    box->addWidget(m_footer);

    // A reset brings the header sections back, so saved widths by field are applied again and the
    // panel and footer redrawn.
    connect(m_model, &GroupGridModel::layoutRebuilt, this, [this] {
        applyWidths();
        m_panel->update();
        m_footer->update();
    });
    connect(h, &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        // m_applying is set while widths are applied in code, so only the user's own resizes are
        // remembered.
        if (!m_applying) {
            const QString f = m_model->fieldOfColumn(logical);
            if (!f.isEmpty())
                m_widths.insert(f.toLower(), size);
        }
        m_footer->update();
    });
    // A plain click sorts by the field alone; a Shift-click adds the field to the existing keys or
    // flips its direction.
    connect(h, &QHeaderView::sectionClicked, this, [this](int logical) {
        const QString f = m_model->fieldOfColumn(logical);
        if (!f.isEmpty())
            sortByField(f, QApplication::keyboardModifiers().testFlag(Qt::ShiftModifier));
    });
    connect(h, &QHeaderView::customContextMenuRequested, this, &GroupGrid::headerMenu);
    // The footer draws at the header's scrolled positions, so it must repaint on every horizontal
    // scroll.
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, m_footer,
            qOverload<>(&QWidget::update));
    connect(m_view, &QTreeView::doubleClicked, this, &GroupGrid::doubleClicked);
    // Read errors are shown through dialogHost(), so a test host can record them.
    connect(m_model, &GroupGridModel::failed, this, [](const QString& message) {
        DialogRequest r;
        r.message = message;
        r.caption = QStringLiteral("错误");
        r.kind = DlgKind::Error;
        r.buttons = {DlgButton::Ok};
        dialogHost().show(r);
    });
}

void GroupGrid::setPagedData(PagedGridData* data, const QStringList& groupFields)
{
    m_model->setPagedData(data, groupFields);
    emit groupingChanged();
}

GroupGrid::~GroupGrid() = default;

QWidget* GroupGrid::groupPanel() const
{
    return m_panel;
}

QWidget* GroupGrid::footer() const
{
    return m_footer;
}

QString GroupGrid::emptyPanelText()
{
    return QStringLiteral("拖动栏目抬头到此 以根据该栏分组显示");
}

void GroupGrid::setGridData(const GridData* data)
{
    // Unlike the other setters, this one emits no groupingChanged, since the grouping stays as it
    // was.
    m_model->setGridData(data);
}

void GroupGrid::setGridData(const GridData* data, const QStringList& groupFields)
{
    m_model->setGridData(data, groupFields);
    emit groupingChanged();
}

void GroupGrid::applyWidths()
{
    m_applying = true;
    // A field without a saved width gets 90 px.
    for (int c = 0; c < m_model->columnCount(); ++c)
        m_view->header()->resizeSection(c, m_widths.value(m_model->fieldOfColumn(c).toLower(), 90));
    // The sort indicator follows the first sort column still shown.
    const QList<GroupGridModel::SortKey> keys = m_model->sortKeys();
    int col = -1;
    Qt::SortOrder order = Qt::AscendingOrder;
    if (!keys.isEmpty()) {
        // Only the first key is looked at. When its field is not a shown column, col stays -1 and
        // no indicator shows.
        col = m_model->columnOfField(keys.first().field);
        order = keys.first().descending ? Qt::DescendingOrder : Qt::AscendingOrder;
    }
    m_view->header()->setSortIndicator(col, order);
    m_applying = false;
}

void GroupGrid::setColumnWidth(const QString& field, int width)
{
    m_widths.insert(field.toLower(), width);
    const int c = m_model->columnOfField(field);
    if (c >= 0) {
        m_applying = true;
        m_view->header()->resizeSection(c, width);
        m_applying = false;
    }
}

int GroupGrid::columnWidth(const QString& field) const
{
    const int c = m_model->columnOfField(field);
    if (c >= 0)
        return m_view->header()->sectionSize(c);
    return m_widths.value(field.toLower(), 90);
}

QHash<QString, int> GroupGrid::columnWidths() const
{
    return m_widths;
}

void GroupGrid::addGroupColumn(const QString& field, int position)
{
    // groupColumns() leaves out fields the data lacks, so the new list is built from the fields
    // actually present.
    QStringList groups = m_model->groupColumns();
    if (groups.contains(field, Qt::CaseInsensitive))
        return;
    // An out-of-range position appends at the end.
    if (position < 0 || position > groups.size())
        position = int(groups.size());
    groups.insert(position, field);
    m_model->setGroupColumns(groups);
    emit groupColumnAdded(field);
    emit groupingChanged();
}

void GroupGrid::removeGroupColumn(const QString& field)
{
    QStringList groups = m_model->groupColumns();
    groups.removeIf([&](const QString& f) { return f.compare(field, Qt::CaseInsensitive) == 0; });
    m_model->setGroupColumns(groups);
    emit groupingChanged();
}

void GroupGrid::setGroupColumns(const QStringList& fields)
{
    m_model->setGroupColumns(fields);
    emit groupingChanged();
}

void GroupGrid::sortByField(const QString& field, bool add)
{
    // Found by a case-insensitive name match; when a field appears twice, the last match is used.
    QList<GroupGridModel::SortKey> keys = m_model->sortKeys();
    int found = -1;
    for (int i = 0; i < keys.size(); ++i)
        if (keys.at(i).field.compare(field, Qt::CaseInsensitive) == 0)
            found = i;
    if (add) {
        if (found >= 0)
            keys[found].descending = !keys.at(found).descending;
        else
            keys << GroupGridModel::SortKey{field, false};
    } else {
        // A plain click yields one key, descending only when the field already was the first key
        // and ascending, so repeated clicks toggle. For example, [A asc] becomes [A desc] and then
        // [A asc] again; a Shift-click on B gives [A asc, B asc].
        const bool desc = found == 0 && !keys.at(0).descending;
        keys = {GroupGridModel::SortKey{field, desc}};
    }
    m_model->setSortKeys(keys);
}

QModelIndex GroupGrid::currentIndex() const
{
    return m_view->currentIndex();
}

QString GroupGrid::currentField() const
{
    return m_model->fieldOfColumn(m_view->currentIndex().column());
}

int GroupGrid::currentDataRow() const
{
    return m_model->dataRow(m_view->currentIndex());
}

void GroupGrid::headerMenu(const QPoint& pos)
{
    const int logical = m_view->header()->logicalIndexAt(pos);
    const QString field = m_model->fieldOfColumn(logical);
    QMenu menu(this);
    QAction* group = field.isEmpty() ? nullptr : menu.addAction(QStringLiteral("按此栏分组"));
    QAction* ungroup = menu.addAction(QStringLiteral("取消全部分组"));
    ungroup->setEnabled(!groupColumns().isEmpty());
    menu.addSeparator();
    QAction* expand = menu.addAction(QStringLiteral("全部展开"));
    QAction* collapse = menu.addAction(QStringLiteral("全部折叠"));
    QAction* chosen = menu.exec(m_view->header()->mapToGlobal(pos));
    if (!chosen)
        return;
    if (chosen == group)
        addGroupColumn(field);
    else if (chosen == ungroup)
        setGroupColumns({});
    else if (chosen == expand)
        m_view->expandAll();
    else if (chosen == collapse)
        m_view->collapseAll();
}

bool GroupGrid::eventFilter(QObject* watched, QEvent* event)
{
    QHeaderView* h = m_view->header();
    if (watched != h->viewport())
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton) {
            const QPoint pos = me->position().toPoint();
            const int s = h->logicalIndexAt(pos);
            const int left = s < 0 ? 0 : h->sectionViewportPosition(s);
            // A press on a section edge resizes it; no drag from there.
            const bool onEdge = s >= 0 && (pos.x() - left < 5 || left + h->sectionSize(s) - pos.x() < 5);
            // A press within 5 px of a section's edge starts a resize, so no drag is armed from
            // there.
            m_pressSection = onEdge ? -1 : s;
            m_pressPos = pos;
        }
    } else if (event->type() == QEvent::MouseMove) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (m_pressSection >= 0 && (me->buttons() & Qt::LeftButton) &&
            (me->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
            const QString field = m_model->fieldOfColumn(m_pressSection);
            m_pressSection = -1;
            if (field.isEmpty())
                return false;
            auto* drag = new QDrag(this);
            auto* mime = new QMimeData;
            mime->setData(kFieldMime, field.toUtf8());
            drag->setMimeData(mime);
            const QString label = m_model->labelOf(field);
            QPixmap pm(fontMetrics().horizontalAdvance(label) + 20, fontMetrics().height() + 8);
            pm.fill(palette().color(QPalette::Button));
            {
                QPainter p(&pm);
                p.drawRect(pm.rect().adjusted(0, 0, -1, -1));
                p.drawText(pm.rect(), Qt::AlignCenter, label);
            }
            drag->setPixmap(pm);
            // The drag runs modally. The move that started it is then consumed by returning true.
            drag->exec(Qt::MoveAction);
            // The header saw the press but not the release: end its click
            // where no section is, so the drag does not also sort.
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(-10, -10), QPointF(-10, -10),
                                Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(h->viewport(), &release);
            return true;
        }
    } else if (event->type() == QEvent::MouseButtonRelease) {
        m_pressSection = -1;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace sp
