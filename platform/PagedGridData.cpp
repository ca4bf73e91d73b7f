/*
 * Serves a SQL select to a grid without holding its result. open() probes up to 200 rows for
 * column names and types, then summarize() runs one aggregate query that fills the group list, the
 * row count and the sums. value() maps a position to a group and an offset within it, and page()
 * reads that slice with LIMIT/OFFSET under the same ORDER BY each time, keeping up to kCachedPages
 * slices in a least-recently-used cache. Every generated query starts with withClause(), so the
 * outer SQL names columns only as c0, c1 and so on. forEachRow() streams all rows in one pass
 * instead of paging.
 */
#include "platform/PagedGridData.h"

#include "platform/DataSet.h"
#include "platform/Database.h"
#include "platform/Dialect.h"

#include <QRegularExpression>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>

namespace sp {
namespace {

// Only integer and floating QMetaType ids count as numbers; a string holding digits is not one.
bool isNumericType(int typeId)
{
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

bool looksLikeDate(const QString& s)
{
    // Accepts only 10, 16 or 19 characters: a date alone, with hours and minutes, or with seconds.
    if (s.size() != 10 && s.size() != 16 && s.size() != 19)
        return false;
    // The first ten characters must be four digits, a dash, two digits, a dash and two digits;
    // after them only the space at index 10 is checked.
    for (int i = 0; i < 10; ++i) {
        const QChar c = s.at(i);
        if (i == 4 || i == 7) {
            if (c != QLatin1Char('-'))
                return false;
        } else if (!c.isDigit()) {
            return false;
        }
    }
    return s.size() == 10 || s.at(10) == QLatin1Char(' ');
}

QString colName(int c)
{
    // Column c of the wrapped select is named c<c>, e.g. 3 gives c3, matching the list
    // withClause() declares.
    return QStringLiteral("c") + QString::number(c);
}

// Rows read in the probe that decides the column types.
constexpr int kProbeRows = 200;

} // namespace

int PagedGridData::columnIndex(const QString& name) const
{
    // m_byName holds lower-cased names, so the lookup folds the name the same way; an unknown name
    // gives -1.
    return m_byName.value(name.toLower(), -1);
}

QList<int> PagedGridData::resolve(const QStringList& fields) const
{
    // Unknown fields are dropped and a column named twice keeps its first place: ["Qty","qty","x"]
    // with Qty at 2 and no x gives [2].
    QList<int> out;
    for (const QString& f : fields) {
        const int c = columnIndex(f);
        if (c >= 0 && !out.contains(c))
            out << c;
    }
    return out;
}

QStringList PagedGridData::groupFields() const
{
    QStringList out;
    for (int c : m_groupCols)
        out << m_names.at(c);
    return out;
}

void PagedGridData::close()
{
    // beforeClose runs only for data that was open, so the close() at the start of open() and the
    // one after a failed open fire no callback.
    if (m_active && beforeClose)
        beforeClose();
    // m_sql, m_params, m_keyFields, m_groupFields and m_sortKeys survive, which refresh() and a
    // later open() rely on.
    m_active = false;
    m_names.clear();
    m_types.clear();
    m_byName.clear();
    m_groupCols.clear();
    m_groups.clear();
    m_totals.clear();
    m_rows = 0;
    m_stale = false;
    m_pages.clear();
    m_lru.clear();
}

void PagedGridData::setArrangement(const QStringList& groupFields, const QList<SortKey>& sortKeys)
{
    // Empty names are skipped, and a repeat differing only in case keeps the first spelling;
    // columns are resolved later, against open data.
    m_groupFields.clear();
    for (const QString& f : groupFields)
        if (!f.isEmpty() && !m_groupFields.contains(f, Qt::CaseInsensitive))
            m_groupFields << f;
    m_sortKeys = sortKeys;
}

void PagedGridData::open(Database& db, const QString& sql, const QVariantList& params)
{
    close();
    // Set before the probe so summarize() and every later page read use this database.
    m_db = &db;
    m_sql = sql;
    m_params = params;
    Field::registerCanonicalNames(sql);
    try {
        // Names and types from the first rows; a subquery with a limit lets
        // the database stop there instead of producing the whole result.
        QSqlQuery q = db.newQuery();
        q.setForwardOnly(true);
        db.execOn(q,
                  QStringLiteral("select * from (") + sql + QStringLiteral(") q limit ") +
                      QString::number(kProbeRows),
                  params);
        // The record gives the names even when the probe returns no rows.
        const QSqlRecord rec = q.record();
        static const QRegularExpression dupSuffix(QStringLiteral(":\\d+$"));
        for (int i = 0; i < rec.count(); ++i) {
            QString name = rec.fieldName(i);
            // SQLite tells a repeated name of a subquery apart by a suffix.
            if (!db.isPostgres())
                name.remove(dupSuffix);
            name = Field::canonicalName(name);
            m_names << name;
            // When two columns share a name, lookups by name find the first; the later ones stay
            // reachable by index.
            if (!m_byName.contains(name.toLower()))
                m_byName.insert(name.toLower(), i);
        }
        const int n = int(m_names.size());
        // typed marks columns already decided: the first non-null value in the probe fixes the
        // type, and later rows are not looked at.
        std::vector<bool> typed(size_t(n), false);
        m_types = QList<ColType>(n, ColType::Text);
        while (q.next()) {
            for (int i = 0; i < n; ++i) {
                if (typed[size_t(i)])
                    continue;
                const QVariant v = q.value(i);
                if (v.isNull())
                    continue;
                typed[size_t(i)] = true;
                // A numeric variant makes Number, text shaped like a date makes Date, anything
                // else stays Text.
                m_types[i] = isNumericType(v.typeId())     ? ColType::Number
                             : looksLikeDate(v.toString()) ? ColType::Date
                                                           : ColType::Text;
            }
        }
        // A column that is null in every probed row, or that comes with no rows at all, takes the
        // driver's field type if numeric and otherwise stays Text.
        for (int i = 0; i < n; ++i)
            if (!typed[size_t(i)] && isNumericType(rec.field(i).metaType().id()))
                m_types[i] = ColType::Number;
        // Group fields set before open() are resolved against the new names here; unknown ones
        // drop out.
        m_groupCols = resolve(m_groupFields);
        summarize();
    } catch (...) {
        // Clears the partly filled names and types before the DbError goes on; m_active is set
        // only after every step succeeded.
        close();
        throw;
    }
    m_active = true;
    if (afterOpen)
        afterOpen();
}

void PagedGridData::refresh(Database& db)
{
    // Reopens with the stored select and parameters; the arrangement is untouched by close(), so
    // grouping and sort stay as they were.
    const QString sql = m_sql;
    const QVariantList params = m_params;
    open(db, sql, params);
}

void PagedGridData::arrange(const QStringList& groupFields, const QList<SortKey>& sortKeys)
{
    // Snapshots of the old arrangement, compared once setArrangement() has replaced it.
    const QList<int> before = m_groupCols;
    const QList<SortKey> sortBefore = m_sortKeys;
    setArrangement(groupFields, sortKeys);
    if (!m_active)
        return;
    m_groupCols = resolve(m_groupFields);
    bool sameSort = sortBefore.size() == m_sortKeys.size();
    // Sort keys match only field by field in order, names case-insensitively and directions
    // exactly, so reordering the keys counts as a change.
    for (int i = 0; sameSort && i < m_sortKeys.size(); ++i)
        sameSort = sortBefore.at(i).field.compare(m_sortKeys.at(i).field, Qt::CaseInsensitive) == 0 &&
                   sortBefore.at(i).descending == m_sortKeys.at(i).descending;
    // m_stale forces the work after an earlier failed summarize even though the arrangement looks
    // unchanged.
    if (!m_stale && before == m_groupCols && sameSort)
        return;
    // Any change makes cached pages wrong, since positions now map to other rows.
    m_pages.clear();
    m_lru.clear();
    // The sort order does not change what the groups hold, only the rows in
    // them. A failed count leaves the groups to be counted at the next call.
    if (m_stale || before != m_groupCols) {
        // Set before the query and cleared only after it returns, so a thrown DbError skips the
        // clearing.
        m_stale = true;
        summarize();
        m_stale = false;
    }
}

QString PagedGridData::withClause() const
{
    QStringList cols;
    for (int c = 0; c < m_names.size(); ++c)
        cols << colName(c);
    // With three columns and select S this gives "with q(c0,c1,c2) as (S) ", ending in a space for
    // the select that follows.
    return QStringLiteral("with q(%1) as (%2) ").arg(cols.join(QLatin1Char(',')), m_sql);
}

QString PagedGridData::orderKey(int col, bool descending) const
{
    // The dialect is told whether the column is anything other than a Number.
    return dialect::orderTerm(m_db->backend(), colName(col), m_types.value(col) != ColType::Number,
                              descending);
}

QString PagedGridData::rowOrder(bool withGroups) const
{
    QStringList terms;
    QList<int> used;
    // Group columns lead, ascending, the same order summarize() gives the groups, so each group's
    // begin matches the row positions.
    if (withGroups)
        for (int c : m_groupCols) {
            terms << orderKey(c, false);
            used << c;
        }
    for (const SortKey& k : m_sortKeys) {
        const int c = columnIndex(k.field);
        // Sort keys on unknown columns, or on columns already ordered as group columns, are
        // skipped; a group column always stays ascending.
        if (c < 0 || used.contains(c))
            continue;
        terms << orderKey(c, k.descending);
        used << c;
    }
    // Equal rows need a fixed order of their own, or two pages could both
    // hold one row and neither another.
    QList<int> ties = resolve(m_keyFields);
    // Without key columns every column becomes a tie-breaker.
    if (ties.isEmpty())
        for (int c = 0; c < m_names.size(); ++c)
            ties << c;
    // Within one group's page the group columns hold the same value in every row, so they are not
    // added as ties there.
    for (int c : std::as_const(ties))
        if (!used.contains(c) && !(withGroups == false && m_groupCols.contains(c)))
            terms << orderKey(c, false);
    return terms.join(QStringLiteral(", "));
}

void PagedGridData::summarize()
{
    QStringList sums;
    QList<int> numCols;
    // Only Number columns are summed; the others keep 0 in sums and totals.
    for (int c = 0; c < m_names.size(); ++c)
        if (m_types.at(c) == ColType::Number) {
            sums << QStringLiteral("sum(%1)").arg(colName(c));
            numCols << c;
        }
    QStringList keys;
    QStringList order;
    for (int c : std::as_const(m_groupCols)) {
        keys << colName(c);
        order << orderKey(c, false);
    }
    // Grouping on c2 with numbers c0 and c3 gives: select c2, count(*), sum(c0), sum(c3) from q
    // group by c2 order by the key of c2.
    QString sql = withClause() + QStringLiteral("select ");
    for (const QString& k : std::as_const(keys))
        sql += k + QStringLiteral(", ");
    sql += QStringLiteral("count(*)");
    for (const QString& s : std::as_const(sums))
        sql += QStringLiteral(", ") + s;
    sql += QStringLiteral(" from q");
    if (!keys.isEmpty())
        sql += QStringLiteral(" group by ") + keys.join(QStringLiteral(", ")) + QStringLiteral(" order by ") +
               order.join(QStringLiteral(", "));

    ++m_summaries;
    // The old groups are cleared only after the query returns, so a thrown DbError leaves them as
    // they were.
    const QList<QVariantList> rows = m_db->rows(sql, m_params);
    m_groups.clear();
    m_totals.assign(size_t(m_names.size()), 0.0);
    m_rows = 0;
    // Each result row is nk key values, then the count at index nk, then the sums in numCols
    // order.
    const int nk = int(keys.size());
    for (const QVariantList& r : rows) {
        Group g;
        g.values = r.mid(0, nk);
        g.count = r.value(nk).toLongLong();
        // begin is the running row count: groups of 120, 180 and 50 rows begin at 0, 120 and 300.
        g.begin = m_rows;
        g.sums.assign(size_t(m_names.size()), 0.0);
        for (int i = 0; i < numCols.size(); ++i) {
            const double v = r.value(nk + 1 + i).toDouble();
            g.sums[size_t(numCols.at(i))] = v;
            m_totals[size_t(numCols.at(i))] += v;
        }
        m_rows += g.count;
        // Without grouping the single result row sets only m_rows and m_totals; no Group is kept.
        if (nk > 0 && g.count > 0)
            m_groups.push_back(std::move(g));
    }
}

double PagedGridData::total(int col) const
{
    // Columns out of range give 0.
    return col < 0 || size_t(col) >= m_totals.size() ? 0 : m_totals[size_t(col)];
}

QString PagedGridData::groupCondition(const Group& g, QVariantList* params) const
{
    QStringList terms;
    for (int i = 0; i < m_groupCols.size(); ++i) {
        const QVariant& v = g.values.at(i);
        // A NULL key matches no row with =, so it becomes "is null" and adds no parameter; the new
        // parameters follow m_params because the where clause follows the with clause's
        // placeholders.
        if (v.isNull()) {
            terms << colName(m_groupCols.at(i)) + QStringLiteral(" is null");
        } else {
            terms << colName(m_groupCols.at(i)) + QStringLiteral(" = ?");
            params->append(v);
        }
    }
    return terms.join(QStringLiteral(" and "));
}

const PagedGridData::Page& PagedGridData::page(int group, qint64 index) const
{
    // Ungrouped data is cached under group -1.
    const QPair<int, qint64> key(group, index);
    auto it = m_pages.find(key);
    // A hit moves the key to the front so it is evicted last.
    if (it != m_pages.end()) {
        m_lru.remove(key);
        m_lru.push_front(key);
        return *it;
    }
    QVariantList params = m_params;
    QString sql = withClause() + QStringLiteral("select * from q");
    if (group >= 0)
        sql += QStringLiteral(" where ") + groupCondition(m_groups[size_t(group)], &params);
    const QString order = rowOrder(group < 0);
    if (!order.isEmpty())
        sql += QStringLiteral(" order by ") + order;
    // Pages count within the group: index 3 reads limit 200 offset 600.
    sql += QStringLiteral(" limit %1 offset %2").arg(kPageRows).arg(index * kPageRows);

    Page p;
    QSqlQuery q = m_db->newQuery();
    q.setForwardOnly(true);
    m_db->execOn(q, sql, params);
    const int n = int(m_names.size());
    while (q.next()) {
        QVariantList row;
        row.reserve(n);
        for (int i = 0; i < n; ++i)
            row.append(q.value(i));
        p.rows.push_back(std::move(row));
    }
    ++m_pagesFetched;
    m_rowsFetched += qint64(p.rows.size());
    // Evicts from the back until there is room, so the cache never holds more than kCachedPages
    // pages.
    while (int(m_lru.size()) >= kCachedPages) {
        m_pages.remove(m_lru.back());
        m_lru.pop_back();
    }
    m_lru.push_front(key);
    return *m_pages.insert(key, std::move(p));
}

QVariant PagedGridData::value(int pos, int col) const
{
    // Positions and columns out of range give a null QVariant without a query.
    if (!m_active || pos < 0 || pos >= m_rows || col < 0 || col >= m_names.size())
        return {};
    int group = -1;
    qint64 offset = pos;
    if (!m_groupCols.isEmpty()) {
        // upper_bound finds the first group beginning after pos; the one before it holds the row.
        // With begins 0, 120, 300, position 250 lands in group 1 at offset 130, row 130 of page 0.
        auto it = std::upper_bound(m_groups.begin(), m_groups.end(), qint64(pos),
                                   [](qint64 p, const Group& g) { return p < g.begin; });
        if (it == m_groups.begin())
            return {};
        --it;
        group = int(it - m_groups.begin());
        offset = pos - it->begin;
    }
    const Page& p = page(group, offset / kPageRows);
    const size_t r = size_t(offset % kPageRows);
    // A page shorter than expected, as when rows vanished since the count, gives null.
    return r < p.rows.size() ? p.rows[r].value(col) : QVariant();
}

double PagedGridData::number(int pos, int col) const
{
    if (columnType(col) != ColType::Number)
        return 0;
    return value(pos, col).toDouble();
}

QString PagedGridData::text(int pos, int col) const
{
    const QVariant v = value(pos, col);
    if (v.isNull())
        return {};
    // Up to 15 significant digits in 'g' form, so 2.5 prints as "2.5" with no trailing zeros.
    if (columnType(col) == ColType::Number)
        return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

void PagedGridData::forEachRow(const std::function<bool(const QVariantList&)>& fn) const
{
    if (!m_active)
        return;
    QString sql = withClause() + QStringLiteral("select * from q");
    // The same order that defines positions, so rows come as the grid shows them.
    const QString order = rowOrder(true);
    if (!order.isEmpty())
        sql += QStringLiteral(" order by ") + order;
    const int n = int(m_names.size());
    // readAll hands each row to fn and returns false when fn stops; *more says whether the slice
    // had any row, which ends the cursor loop after an empty fetch.
    auto readAll = [&](QSqlQuery& q, bool* more) {
        int got = 0;
        QVariantList row;
        while (q.next()) {
            ++got;
            row.clear();
            row.reserve(n);
            for (int i = 0; i < n; ++i)
                row.append(q.value(i));
            if (!fn(row))
                return false;
        }
        *more = got > 0;
        return true;
    };
    // Other backends stream one forward-only query.
    if (!m_db->isPostgres()) {
        QSqlQuery q = m_db->newQuery();
        q.setForwardOnly(true);
        m_db->execOn(q, sql, m_params);
        bool more = false;
        readAll(q, &more);
        return;
    }
    // libpq keeps a whole result in memory; a cursor hands it out in slices.
    TransactionGuard guard(*m_db);
    m_db->exec(QStringLiteral("declare grid_rows no scroll cursor for ") + sql, m_params);
    bool more = true;
    while (more) {
        // 5000 rows per slice, each slice read through before the next fetch.
        QSqlQuery q = m_db->exec(QStringLiteral("fetch 5000 from grid_rows"));
        if (!readAll(q, &more))
            break;
    }
    // Runs also when fn stopped early, closing the cursor before the commit.
    m_db->exec(QStringLiteral("close grid_rows"));
    guard.commit();
}

} // namespace sp
