#pragma once
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <vector>

namespace sp {

class Database;

// A read-only query result kept column by column, for line views that run
// to a million rows. A generic row of QVariants costs a few hundred bytes; here
// a number costs eight and a text four (an index into the column's list of
// distinct values, which bill lines repeat endlessly: the same bill key twenty
// times, the same item in thousands of lines). All rows are read at open, in
// one forward pass over the result.
class GridData {
public:
    enum class ColType { Text, Number, Date };

    // Distinct texts of a text or date column, and their order for sorting.
    struct Column {
        QString name;
        ColType type = ColType::Text;
        std::vector<double> num;  // Number: NaN for NULL
        std::vector<int32_t> idx; // Text, Date: index into dict, -1 for NULL
        QStringList dict;
        QHash<QString, int32_t> lookup;
        mutable std::vector<int32_t> rank;    // dict index -> position in sorted order
        mutable std::vector<QByteArray> utf8; // dict index -> UTF-8, filled by exports
    };

    GridData() = default;
    GridData(const GridData&) = delete;
    GridData& operator=(const GridData&) = delete;

    // Runs the select (values bound, never pasted) and reads every row. The
    // column names come back as written in the select, also on PostgreSQL.
    // Throws DbError; on failure the data is left empty and closed.
    void open(Database& db, const QString& sql, const QVariantList& params = {});
    void close();
    bool isActive() const { return m_active; }
    const QString& sql() const { return m_sql; }
    const QVariantList& params() const { return m_params; }
    // Re-runs the last select.
    void refresh(Database& db);

    // Called before the rows are dropped and after a (re)open.
    std::function<void()> beforeClose;
    std::function<void()> afterOpen;

    int rowCount() const { return m_rows; }
    int columnCount() const { return int(m_cols.size()); }
    const Column& column(int c) const { return m_cols.at(size_t(c)); }
    int columnIndex(const QString& name) const; // case-insensitive, -1 when missing
    QStringList columnNames() const;

    bool isNull(int row, int col) const;
    double number(int row, int col) const; // 0 for NULL and texts
    QString text(int row, int col) const;  // raw text of texts and dates, numbers unformatted
    QVariant value(int row, int col) const;
    // Sort position of a text or date value (dict index -> rank).
    int32_t rankOf(int col, int32_t dictIndex) const;
    const QByteArray& utf8Of(int col, int32_t dictIndex) const;

    // For benchmarks and tests: builds data without a database.
    void setColumns(const QStringList& names, const QList<ColType>& types);
    void appendRow(const QVariantList& values);
    void finish();

private:
    void addValue(Column& c, const QVariant& v, int pendingNulls);
    void decideType(Column& c, const QVariant& v);
    void ensureRanks(const Column& c) const;

    std::vector<Column> m_cols;
    std::vector<int> m_pendingNulls; // NULLs seen before a column's type was known
    std::vector<bool> m_typed;
    QHash<QString, int> m_byName;
    int m_rows = 0;
    bool m_active = false;
    QString m_sql;
    QVariantList m_params;
};

} // namespace sp
