/*
 * Builds a column-wise, read-only copy of a query result. Each column's type is fixed by its first
 * non-null value. Number columns store doubles with NaN for NULL; text and date columns store one
 * int32 index per row into a per-column dictionary of distinct texts, with -1 for NULL. NULLs met
 * before a column is typed are only counted, then written out once the type is known. finish()
 * pads every column to the row count, drops the look-up hash and marks the data active; sort ranks
 * and UTF-8 copies of dictionary entries are built lazily when first asked for.
 */
#include "platform/GridData.h"

#include "platform/DataSet.h"
#include "platform/Database.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace sp {
namespace {

// Quiet NaN is the NULL marker of number columns; every reader tests for it with std::isnan.
constexpr double kNull = std::numeric_limits<double>::quiet_NaN();

bool isNumericType(const QVariant& v)
{
    switch (v.typeId()) {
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

// Dates are stored as "yyyy-mm-dd" or "yyyy-mm-dd hh:mm:ss" texts.
bool looksLikeDate(const QString& s)
{
    // Only lengths 10, 16 and 19 qualify, and only the first ten characters are checked: digits,
    // with dashes at positions 4 and 7, plus a space at position 10 when the text is longer. The
    // time part and the digit ranges are not checked, so "9999-99-99" counts as a date.
    if (s.size() != 10 && s.size() != 16 && s.size() != 19)
        return false;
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

} // namespace

int GridData::columnIndex(const QString& name) const
{
    // Names are keyed in lower case, and setColumns keeps the first column of each name, so a
    // duplicated name resolves to the leftmost column.
    return m_byName.value(name.toLower(), -1);
}

QStringList GridData::columnNames() const
{
    QStringList out;
    for (const Column& c : m_cols)
        out << c.name;
    return out;
}

void GridData::close()
{
    // beforeClose fires only when data was active, so closing an already closed grid calls
    // nothing. m_sql and m_params survive the close, which keeps refresh() working afterwards.
    if (m_active && beforeClose)
        beforeClose();
    m_cols.clear();
    m_byName.clear();
    m_pendingNulls.clear();
    m_typed.clear();
    m_rows = 0;
    m_active = false;
}

void GridData::setColumns(const QStringList& names, const QList<ColType>& types)
{
    close();
    // close() runs first, so all earlier rows and types are discarded. Columns beyond types.size()
    // stay untyped and take their type from the first non-null value appended.
    m_cols.resize(size_t(names.size()));
    m_pendingNulls.assign(size_t(names.size()), 0);
    m_typed.assign(size_t(names.size()), false);
    for (int i = 0; i < names.size(); ++i) {
        m_cols[size_t(i)].name = names.at(i);
        if (!m_byName.contains(names.at(i).toLower()))
            m_byName.insert(names.at(i).toLower(), i);
        if (i < types.size()) {
            m_cols[size_t(i)].type = types.at(i);
            m_typed[size_t(i)] = true;
        }
    }
}

void GridData::decideType(Column& c, const QVariant& v)
{
    if (isNumericType(v))
        c.type = ColType::Number;
    else if (looksLikeDate(v.toString()))
        c.type = ColType::Date;
    else
        c.type = ColType::Text;
}

void GridData::addValue(Column& c, const QVariant& v, int pendingNulls)
{
    if (c.type == ColType::Number) {
        // NULLs counted while the column was still untyped are written first, so that positions
        // stay aligned with row numbers.
        if (pendingNulls)
            c.num.insert(c.num.end(), size_t(pendingNulls), kNull);
        if (v.isNull()) {
            c.num.push_back(kNull);
        } else {
            // A value that does not convert to a double, such as a non-numeric text in a Number
            // column, is stored as NULL.
            bool ok = true;
            const double d = v.toDouble(&ok);
            c.num.push_back(ok ? d : kNull);
        }
        return;
    }
    if (pendingNulls)
        c.idx.insert(c.idx.end(), size_t(pendingNulls), -1);
    if (v.isNull()) {
        c.idx.push_back(-1);
        return;
    }
    const QString s = v.toString();
    // Lines of one bill come together: the previous value is the likeliest.
    if (!c.idx.empty()) {
        const int32_t last = c.idx.back();
        if (last >= 0 && c.dict.at(last) == s) {
            c.idx.push_back(last);
            return;
        }
    }
    auto it = c.lookup.constFind(s);
    if (it == c.lookup.constEnd()) {
        // Dictionary indices follow the order of first appearance, not sort order; rankOf supplies
        // the sort order separately.
        const int32_t i = int32_t(c.dict.size());
        c.dict.append(s);
        c.lookup.insert(s, i);
        c.idx.push_back(i);
    } else {
        c.idx.push_back(*it);
    }
}

void GridData::appendRow(const QVariantList& values)
{
    for (size_t i = 0; i < m_cols.size(); ++i) {
        // A row shorter than the column list is padded with NULLs.
        const QVariant v = int(i) < values.size() ? values.at(int(i)) : QVariant();
        Column& c = m_cols[i];
        if (!m_typed[i]) {
            if (v.isNull()) {
                ++m_pendingNulls[i];
                continue;
            }
            decideType(c, v);
            m_typed[i] = true;
        }
        addValue(c, v, m_pendingNulls[i]);
        m_pendingNulls[i] = 0;
    }
    ++m_rows;
}

void GridData::finish()
{
    for (size_t i = 0; i < m_cols.size(); ++i) {
        Column& c = m_cols[i];
        // A column that only ever held NULLs ends up as Text.
        if (!m_typed[i])
            c.type = ColType::Text;
        // Only columns that never got a type still have rows pending here; padding fills them. For
        // example, an all-NULL column over 3 rows ends with idx {-1, -1, -1}.
        if (c.type == ColType::Number)
            c.num.resize(size_t(m_rows), kNull);
        else
            c.idx.resize(size_t(m_rows), -1);
        // The look-up table is only needed while reading.
        c.lookup = {};
        c.num.shrink_to_fit();
        c.idx.shrink_to_fit();
    }
    m_pendingNulls.clear();
    m_typed.clear();
    m_active = true;
    if (afterOpen)
        afterOpen();
}

void GridData::open(Database& db, const QString& sql, const QVariantList& params)
{
    // Closing first means a failed open leaves neither the previous rows nor partial new ones. sql
    // and params are kept before running so that refresh() can repeat them.
    close();
    m_sql = sql;
    m_params = params;
    // Runs before the record's field names are read, since each name is then mapped through
    // Field::canonicalName.
    Field::registerCanonicalNames(sql);
    QSqlQuery q = db.newQuery();
    q.setForwardOnly(true);
    db.execOn(q, sql, params);
    const QSqlRecord rec = q.record();
    QStringList names;
    for (int i = 0; i < rec.count(); ++i)
        names << Field::canonicalName(rec.fieldName(i));
    setColumns(names, {});
    const int n = int(names.size());
    // Same per-value logic as appendRow, fed from the query. On any exception the half-filled
    // columns are dropped by close() and finish() is never reached, so the data stays inactive.
    try {
        while (q.next()) {
            for (int i = 0; i < n; ++i) {
                const QVariant v = q.value(i);
                Column& c = m_cols[size_t(i)];
                if (!m_typed[size_t(i)]) {
                    if (v.isNull()) {
                        ++m_pendingNulls[size_t(i)];
                        continue;
                    }
                    decideType(c, v);
                    m_typed[size_t(i)] = true;
                }
                addValue(c, v, m_pendingNulls[size_t(i)]);
                m_pendingNulls[size_t(i)] = 0;
            }
            ++m_rows;
        }
    } catch (...) {
        close();
        throw;
    }
    finish();
}

void GridData::refresh(Database& db)
{
    // Copies are passed so that open() never receives arguments that alias the members it assigns.
    const QString sql = m_sql;
    const QVariantList params = m_params;
    open(db, sql, params);
}

bool GridData::isNull(int row, int col) const
{
    const Column& c = m_cols.at(size_t(col));
    // NULL is NaN in a Number column and a negative dictionary index in any other column.
    return c.type == ColType::Number ? std::isnan(c.num[size_t(row)]) : c.idx[size_t(row)] < 0;
}

double GridData::number(int row, int col) const
{
    const Column& c = m_cols.at(size_t(col));
    if (c.type != ColType::Number)
        return 0;
    const double d = c.num[size_t(row)];
    return std::isnan(d) ? 0 : d;
}

QString GridData::text(int row, int col) const
{
    const Column& c = m_cols.at(size_t(col));
    if (c.type == ColType::Number) {
        const double d = c.num[size_t(row)];
        // Numbers print with at most 15 significant digits, so 0.1 + 0.2, held as
        // 0.30000000000000004, shows as "0.3".
        return std::isnan(d) ? QString() : QString::number(d, 'g', 15);
    }
    const int32_t i = c.idx[size_t(row)];
    return i < 0 ? QString() : c.dict.at(i);
}

QVariant GridData::value(int row, int col) const
{
    const Column& c = m_cols.at(size_t(col));
    if (c.type == ColType::Number) {
        const double d = c.num[size_t(row)];
        return std::isnan(d) ? QVariant() : QVariant(d);
    }
    const int32_t i = c.idx[size_t(row)];
    return i < 0 ? QVariant() : QVariant(c.dict.at(i));
}

void GridData::ensureRanks(const Column& c) const
{
    // The rank cache sits in a mutable member and is rebuilt only when its size differs from the
    // dictionary's, which after finish() means once per column.
    if (c.rank.size() == size_t(c.dict.size()))
        return;
    std::vector<int32_t> order(size_t(c.dict.size()));
    std::iota(order.begin(), order.end(), 0);
    // Sorts dictionary indices by QString::compare, which is case-sensitive and works on UTF-16
    // code units. For example, dict {"b", "A", "a"} sorts as A, a, b, giving ranks b→2, A→0, a→1.
    std::sort(order.begin(), order.end(),
              [&c](int32_t a, int32_t b) { return QString::compare(c.dict.at(a), c.dict.at(b)) < 0; });
    c.rank.assign(order.size(), 0);
    for (size_t pos = 0; pos < order.size(); ++pos)
        c.rank[size_t(order[pos])] = int32_t(pos);
}

int32_t GridData::rankOf(int col, int32_t dictIndex) const
{
    if (dictIndex < 0)
        return -1;
    const Column& c = m_cols.at(size_t(col));
    ensureRanks(c);
    // An empty column has no entries to rank (a list whose date window holds no bill).
    if (size_t(dictIndex) >= c.rank.size())
        return -1;
    return c.rank[size_t(dictIndex)];
}

const QByteArray& GridData::utf8Of(int col, int32_t dictIndex) const
{
    const Column& c = m_cols.at(size_t(col));
    // The cache is sized to the dictionary on first use. Entries are converted one at a time when
    // requested, and a null QByteArray marks an entry not yet converted.
    if (c.utf8.size() != size_t(c.dict.size()))
        c.utf8.assign(size_t(c.dict.size()), QByteArray());
    QByteArray& b = c.utf8[size_t(dictIndex)];
    if (b.isNull())
        b = c.dict.at(dictIndex).toUtf8();
    return b;
}

} // namespace sp
