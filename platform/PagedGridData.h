#pragma once
#include "platform/GridData.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <list>
#include <vector>

namespace sp {

class Database;

// A query result that stays in the database: the grid asks for the rows it
// shows and they are read a page at a time; the count, the footer sums and
// the sums of every group come from one aggregate query; sorting and
// grouping are ORDER BY and GROUP BY. A million bill lines then cost the
// pages on screen, not a copy of the result.
//
// The select is wrapped as a common table expression with numbered column
// names, so columns of one name from two tables (i.fName beside d.fName) and
// names PostgreSQL would fold to lower case never reach the outer query.
//
// Rows are addressed by their position in the arranged order (groups first,
// then the sort keys, then the key columns, then every other column, so two
// reads of one position give the same row on both backends).
class PagedGridData {
public:
    using ColType = GridData::ColType;
    struct SortKey {
        QString field;
        bool descending = false;
    };
    // A group at the deepest grouping level, in the order shown.
    struct Group {
        QVariantList values; // one per grouping field
        qint64 begin = 0;    // position of its first row
        qint64 count = 0;
        std::vector<double> sums; // per column; 0 for texts
    };

    PagedGridData() = default;
    PagedGridData(const PagedGridData&) = delete;
    PagedGridData& operator=(const PagedGridData&) = delete;

    // Reads the column names and types (from the first rows the select
    // gives), then counts and sums by the arrangement set. The database must
    // outlive the data or its close(). Throws DbError; on failure the data is
    // left closed.
    void open(Database& db, const QString& sql, const QVariantList& params = {});
    void close();
    bool isActive() const { return m_active; }
    const QString& sql() const { return m_sql; }
    const QVariantList& params() const { return m_params; }
    // Runs the select again with the same arrangement.
    void refresh(Database& db);

    std::function<void()> beforeClose;
    std::function<void()> afterOpen;

    // Columns that tell rows apart (a bill's key and line number); they
    // order rows the sort keys leave equal. Without them every column does.
    void setKeyColumns(const QStringList& fields) { m_keyFields = fields; }

    // Grouping and sorting, applied by one aggregate query that also sums
    // every number column per group and overall; nothing is asked when they
    // are what they were. Unknown fields are left out. Throws DbError.
    void arrange(const QStringList& groupFields, const QList<SortKey>& sortKeys);
    // The same before an open, without a query.
    void setArrangement(const QStringList& groupFields, const QList<SortKey>& sortKeys);
    QStringList groupFields() const;
    const QList<SortKey>& sortKeys() const { return m_sortKeys; }
    const std::vector<Group>& groups() const { return m_groups; }
    // The sum of a number column over all rows (0 for texts).
    double total(int col) const;

    int rowCount() const { return int(m_rows); }
    int columnCount() const { return int(m_names.size()); }
    QString columnName(int c) const { return m_names.value(c); }
    ColType columnType(int c) const { return m_types.value(c, ColType::Text); }
    int columnIndex(const QString& name) const; // case-insensitive, -1 when missing
    QStringList columnNames() const { return m_names; }

    // Row access by position in the arranged order; reads the page holding
    // the row when it is not in the cache. Throws DbError.
    QVariant value(int pos, int col) const;
    bool isNull(int pos, int col) const { return value(pos, col).isNull(); }
    double number(int pos, int col) const; // 0 for NULL and texts
    QString text(int pos, int col) const;  // numbers unformatted

    // Every row in the arranged order, read in one pass (PostgreSQL: through
    // a cursor, so the result never sits in memory at once). fn returns
    // false to stop. Throws DbError.
    void forEachRow(const std::function<bool(const QVariantList&)>& fn) const;

    // What the database was asked for so far: pages read and the rows in
    // them, aggregate queries run. The grid reads only what it shows.
    qint64 rowsFetched() const { return m_rowsFetched; }
    int pagesFetched() const { return m_pagesFetched; }
    int summariesRun() const { return m_summaries; }

    static constexpr int kPageRows = 200;
    static constexpr int kCachedPages = 64;

private:
    struct Page {
        std::vector<QVariantList> rows;
    };
    QString withClause() const;
    QString orderKey(int col, bool descending) const;
    QString rowOrder(bool withGroups) const;
    QString groupCondition(const Group& g, QVariantList* params) const;
    const Page& page(int group, qint64 index) const;
    void summarize();
    QList<int> resolve(const QStringList& fields) const;

    Database* m_db = nullptr;
    QString m_sql;
    QVariantList m_params;
    QStringList m_names;
    QList<ColType> m_types;
    QHash<QString, int> m_byName;
    QStringList m_keyFields;
    QStringList m_groupFields; // as asked, kept for a reopen
    QList<int> m_groupCols;
    QList<SortKey> m_sortKeys;
    std::vector<Group> m_groups;
    std::vector<double> m_totals;
    qint64 m_rows = 0;
    bool m_active = false;
    bool m_stale = false;

    // Pages by (group, page number); the least recently used goes first.
    mutable QHash<QPair<int, qint64>, Page> m_pages;
    mutable std::list<QPair<int, qint64>> m_lru;
    mutable qint64 m_rowsFetched = 0;
    mutable int m_pagesFetched = 0;
    int m_summaries = 0;
};

} // namespace sp
