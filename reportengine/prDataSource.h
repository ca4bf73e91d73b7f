#pragma once
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVector>
#include <memory>

namespace sp {
class Database;
class DataSet;
} // namespace sp

namespace sp::report {

// The kinds of values a report distinguishes: numbers are formatted with the
// cell's mask and summed, dates take date masks, blobs become pictures.
enum class ValueType { Text, Integer, Float, Date, DateTime, Boolean, Blob };

bool isNumericType(ValueType t);
QString valueTypeName(ValueType t);

// What the generator reads from a bound data source: named, typed fields,
// records in order with a current one, its 1-based number, and each value's
// display text. Field names are matched without regard to ASCII case, since
// PostgreSQL hands unquoted column names back in lower case.
class ReportDataSource {
public:
    virtual ~ReportDataSource() = default;

    virtual int fieldCount() const = 0;
    virtual QString fieldName(int field) const = 0;
    virtual ValueType fieldType(int field) const = 0;
    // What the user calls the field (the designer's field picker).
    virtual QString fieldLabel(int field) const { return fieldName(field); }
    // -1 when there is no such field.
    int fieldIndex(const QString& name) const;

    virtual int recordCount() const = 0;
    virtual void first() = 0;
    virtual void next() = 0;
    virtual bool eof() const = 0;
    // 1-based number of the current record (0 when there is none).
    virtual int recNo() const = 0;

    // The current record's value; an invalid or null QVariant for null.
    // Dates come as QDate or as "yyyy-MM-dd" text, date-times likewise.
    virtual QVariant value(int field) const = 0;
    bool isNull(int field) const;
    // The text a data-aware control would show for the current value.
    virtual QString displayText(int field) const;
};

// The text of a value of the given type as a bound control shows it:
// numbers in general format, dates "yyyy-mm-dd", booleans True/False.
QString displayTextOf(const QVariant& value, ValueType type);
// A date or date-time value (QDate, QDateTime or its stored text) as a
// date-time; invalid when it is neither.
QDateTime toDateTime(const QVariant& value);

// Rows held in memory, filled by the readers below or by hand.
class MemoryDataSource : public ReportDataSource {
public:
    struct Column {
        QString name;
        ValueType type = ValueType::Text;
    };

    MemoryDataSource() = default;
    explicit MemoryDataSource(QList<Column> columns) : m_columns(std::move(columns)) {}

    void addColumn(const QString& name, ValueType type) { m_columns.append({name, type}); }
    void appendRow(QVector<QVariant> values);
    void reserve(int rows) { m_rows.reserve(rows); }
    const QList<Column>& columns() const { return m_columns; }

    int fieldCount() const override { return int(m_columns.size()); }
    QString fieldName(int field) const override { return m_columns.value(field).name; }
    ValueType fieldType(int field) const override { return m_columns.value(field).type; }
    int recordCount() const override { return int(m_rows.size()); }
    void first() override { m_cur = 0; }
    void next() override;
    bool eof() const override { return m_cur >= int(m_rows.size()); }
    int recNo() const override { return eof() ? (m_rows.isEmpty() ? 0 : int(m_rows.size())) : m_cur + 1; }
    QVariant value(int field) const override;

private:
    QList<Column> m_columns;
    QVector<QVector<QVariant>> m_rows;
    int m_cur = 0;
};

// Reads a UTF-8 CSV file with a header row. A header may give a column's
// type as "name:text", "name:int", "name:float", "name:date",
// "name:datetime", "name:bool" or "name:blob" (base64); an empty value is
// null. Untyped columns are inferred: all numbers gives a numeric column, all
// dates a date column, anything else text. Returns null with *error set when
// the file cannot be read or a value does not fit its declared type.
std::unique_ptr<MemoryDataSource> readCsvDataSource(const QString& path, QString* error);
// The same from text already in memory.
std::unique_ptr<MemoryDataSource> parseCsvDataSource(const QString& text, QString* error);

// Runs a select on the connection and keeps its rows. Columns come back typed
// by the driver; text columns holding only stored dates ("yyyy-mm-dd",
// "yyyy-mm-dd hh:mm:ss") become date columns. Throws DbError.
std::unique_ptr<MemoryDataSource> querySqlDataSource(Database& db, const QString& sql,
                                                     const QVariantList& params = {});

// The application's data set (platform/DataSet) as a report source. The data
// set is moved through its rows; its display texts (with the field's display
// format) are used.
class DataSetSource : public ReportDataSource {
public:
    explicit DataSetSource(DataSet& ds) : m_ds(ds) {}
    int fieldCount() const override;
    QString fieldName(int field) const override;
    ValueType fieldType(int field) const override;
    QString fieldLabel(int field) const override;
    int recordCount() const override;
    void first() override;
    void next() override;
    bool eof() const override;
    int recNo() const override;
    QVariant value(int field) const override;
    QString displayText(int field) const override;

private:
    DataSet& m_ds;
};

} // namespace sp::report
