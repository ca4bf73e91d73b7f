/*
 * Supplies report data as records whose fields are reached by index. The ReportDataSource defaults
 * look fields up by name and format values, MemoryDataSource holds rows in memory, and
 * DataSetSource forwards to a platform DataSet. For CSV, the text is split into records and the
 * header row names the columns. Each column takes its type from an optional :type suffix or infers
 * it from the values, and every cell is converted to its column type before the row is appended.
 * SQL results are read completely first, so column types can be judged from the actual values. One
 * year-month-day form is shared by CSV conversion, type inference and display.
 */
#include "reportengine/prDataSource.h"
#include "platform/DataSet.h"
#include "platform/Database.h"
#include "reportengine/prFormat.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

namespace sp::report {

namespace {

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool isNullVariant(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

const QRegularExpression& dateRe()
{
    // Year-month-day with a one- or two-digit month and day and nothing else on the line; range
    // checks are left to QDate.
    static const QRegularExpression re(QStringLiteral("^\\d{4}-\\d{1,2}-\\d{1,2}$"));
    return re;
}

const QRegularExpression& dateTimeRe()
{
    // A date, then a space or T, then hours and minutes, with optional seconds and up to three
    // fraction digits.
    static const QRegularExpression re(
        QStringLiteral("^\\d{4}-\\d{1,2}-\\d{1,2}[ T]\\d{1,2}:\\d{2}(:\\d{2}(\\.\\d{1,3})?)?$"));
    return re;
}

QDate parseDate(const QString& s)
{
    // Each part goes through toInt, so a part that is not a number gives 0, and QDate then reports
    // the date invalid.
    const QStringList p = s.trimmed().split(QLatin1Char('-'));
    if (p.size() != 3)
        return {};
    return QDate(p[0].toInt(), p[1].toInt(), p[2].toInt());
}

QDateTime parseDateTime(const QString& text)
{
    const QString s = text.trimmed();
    // A date on its own becomes midnight of that day.
    if (dateRe().match(s).hasMatch()) {
        const QDate d = parseDate(s);
        return d.isValid() ? QDateTime(d, QTime(0, 0)) : QDateTime();
    }
    if (dateTimeRe().match(s).hasMatch()) {
        const int sep = int(s.indexOf(QRegularExpression(QStringLiteral("[ T]"))));
        const QDate d = parseDate(s.left(sep));
        // The time is tried with seconds, then without, then with milliseconds, and the first
        // valid reading is taken.
        QTime t = QTime::fromString(s.mid(sep + 1), QStringLiteral("H:mm:ss"));
        if (!t.isValid())
            t = QTime::fromString(s.mid(sep + 1), QStringLiteral("H:mm"));
        if (!t.isValid())
            t = QTime::fromString(s.mid(sep + 1), QStringLiteral("H:mm:ss.z"));
        return d.isValid() && t.isValid() ? QDateTime(d, t) : QDateTime();
    }
    return {};
}

// Splits CSV text into records of fields (RFC 4180: quotes, doubled quotes,
// line breaks inside quotes). Empty lines are dropped.
QList<QStringList> splitCsv(const QString& text, QString* error)
{
    QList<QStringList> records;
    QStringList rec;
    QString field;
    bool quoted = false;
    bool fieldStarted = false;
    const int n = int(text.size());
    // endField appends the current field and clears it. fieldStarted remembers a comma or quote,
    // so the empty field after a trailing comma is kept: "a," gives two fields.
    auto endField = [&] {
        rec << field;
        field.clear();
        fieldStarted = false;
    };
    auto endRecord = [&] {
        if (fieldStarted || !rec.isEmpty() || !field.isEmpty())
            endField();
        // A record of one empty field is a blank line and is dropped, as is a record with no
        // fields.
        if (!(rec.size() == 1 && rec[0].isEmpty()) && !rec.isEmpty())
            records << rec;
        rec.clear();
    };
    for (int i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // Inside quotes, a doubled quote is one literal quote. A single quote closes the
                // quoting, and any text after it is appended to the same field.
                if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"') && field.isEmpty()) {
            quoted = true;
            fieldStarted = true;
        } else if (c == QLatin1Char(',')) {
            endField();
            fieldStarted = true;
        } else if (c == QLatin1Char('\r')) {
            // CRLF or a lone CR ends the record.
            endRecord();
            if (i + 1 < n && text[i + 1] == QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('\n')) {
            endRecord();
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    // An unclosed quote fails only when an error pointer is given. Without one, the text after the
    // quote becomes the last field.
    if (quoted && error) {
        *error = QStringLiteral("CSV 文件中的引号没有结束");
        return {};
    }
    endRecord();
    return records;
}

bool parseTypeName(const QString& name, ValueType* type)
{
    // Type names are trimmed and case-insensitive. An unknown name returns false and leaves *type
    // unchanged.
    const QString t = name.trimmed().toLower();
    if (t == QLatin1String("text") || t == QLatin1String("string"))
        *type = ValueType::Text;
    else if (t == QLatin1String("int") || t == QLatin1String("integer"))
        *type = ValueType::Integer;
    else if (t == QLatin1String("float") || t == QLatin1String("number") || t == QLatin1String("double"))
        *type = ValueType::Float;
    else if (t == QLatin1String("date"))
        *type = ValueType::Date;
    else if (t == QLatin1String("datetime"))
        *type = ValueType::DateTime;
    else if (t == QLatin1String("bool") || t == QLatin1String("boolean"))
        *type = ValueType::Boolean;
    else if (t == QLatin1String("blob"))
        *type = ValueType::Blob;
    else
        return false;
    return true;
}

// Converts one CSV text to a value of the column's type; false when it does not fit.
bool convertCell(const QString& text, ValueType type, QVariant* out)
{
    switch (type) {
    case ValueType::Text:
        *out = text;
        return true;
    case ValueType::Integer: {
        bool ok = false;
        // The text is trimmed first and must fit a 64-bit signed integer.
        const qlonglong v = text.trimmed().toLongLong(&ok);
        if (ok)
            *out = v;
        return ok;
    }
    case ValueType::Float: {
        double v = 0;
        if (!textToFloat(text, &v))
            return false;
        *out = v;
        return true;
    }
    case ValueType::Date: {
        // A Date column also accepts a date with a time, keeping only the date.
        const QDateTime dt = parseDateTime(text);
        if (!dt.isValid())
            return false;
        *out = dt.date();
        return true;
    }
    case ValueType::DateTime: {
        const QDateTime dt = parseDateTime(text);
        if (!dt.isValid())
            return false;
        *out = dt;
        return true;
    }
    case ValueType::Boolean: {
        const QString t = text.trimmed().toLower();
        // After trimming, and in any case, 1, true and 是 give true, while 0, false and 否 give
        // false.
        if (t == QLatin1String("1") || t == QLatin1String("true") || t == QStringLiteral("是"))
            *out = true;
        else if (t == QLatin1String("0") || t == QLatin1String("false") || t == QStringLiteral("否"))
            *out = false;
        else
            return false;
        return true;
    }
    case ValueType::Blob: {
        // The Base64 must decode without any error; the result converts to false on failure.
        const auto r = QByteArray::fromBase64Encoding(text.trimmed().toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        if (!r)
            return false;
        *out = *r;
        return true;
    }
    }
    return false;
}

ValueType inferType(const QList<QStringList>& records, int column)
{
    bool any = false, allInt = true, allNum = true, allDate = true, allDateTime = true;
    // Row 0 is the header and is skipped. Empty values, including missing trailing fields, tell
    // nothing about the type.
    for (int r = 1; r < records.size(); ++r) {
        const QString v = records[r].value(column);
        if (v.isEmpty())
            continue;
        any = true;
        const QString t = v.trimmed();
        bool ok = false;
        t.toLongLong(&ok);
        // Codes with leading zeros ("007") are texts, not numbers.
        const bool leadingZero = t.size() > 1 && t.startsWith(QLatin1Char('0')) && t[1] != QLatin1Char('.');
        allInt = allInt && ok && !leadingZero;
        allNum = allNum && textToFloat(t, nullptr) && !leadingZero;
        allDate = allDate && dateRe().match(t).hasMatch() && parseDate(t).isValid();
        allDateTime = allDateTime && (dateRe().match(t).hasMatch() || dateTimeRe().match(t).hasMatch()) &&
                      parseDateTime(t).isValid();
    }
    // Types are tried from narrowest to widest: all integers, all numbers, all dates, all dates or
    // date-times, else text. A column with no values at all is text.
    if (!any)
        return ValueType::Text;
    if (allInt)
        return ValueType::Integer;
    if (allNum)
        return ValueType::Float;
    if (allDate)
        return ValueType::Date;
    if (allDateTime)
        return ValueType::DateTime;
    return ValueType::Text;
}

ValueType typeOfMeta(int id)
{
    // Every Qt integer width maps to Integer and both floating types to Float; anything unlisted,
    // strings included, is Text.
    switch (id) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return ValueType::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return ValueType::Float;
    case QMetaType::QDate:
        return ValueType::Date;
    case QMetaType::QDateTime:
        return ValueType::DateTime;
    case QMetaType::Bool:
        return ValueType::Boolean;
    case QMetaType::QByteArray:
        return ValueType::Blob;
    default:
        return ValueType::Text;
    }
}

} // namespace

bool isNumericType(ValueType t)
{
    return t == ValueType::Integer || t == ValueType::Float;
}

QString valueTypeName(ValueType t)
{
    switch (t) {
    case ValueType::Text:
        return QStringLiteral("text");
    case ValueType::Integer:
        return QStringLiteral("int");
    case ValueType::Float:
        return QStringLiteral("float");
    case ValueType::Date:
        return QStringLiteral("date");
    case ValueType::DateTime:
        return QStringLiteral("datetime");
    case ValueType::Boolean:
        return QStringLiteral("bool");
    case ValueType::Blob:
        return QStringLiteral("blob");
    }
    return {};
}

int ReportDataSource::fieldIndex(const QString& name) const
{
    // An exact name wins over a case-insensitive match, so with both id and ID present each finds
    // itself.
    const int n = fieldCount();
    for (int i = 0; i < n; ++i)
        if (fieldName(i) == name)
            return i;
    for (int i = 0; i < n; ++i)
        if (sameName(fieldName(i), name))
            return i;
    return -1;
}

bool ReportDataSource::isNull(int field) const
{
    return isNullVariant(value(field));
}

QString ReportDataSource::displayText(int field) const
{
    return displayTextOf(value(field), fieldType(field));
}

QDateTime toDateTime(const QVariant& v)
{
    if (isNullVariant(v))
        return {};
    // A QDate becomes midnight, and any other value is read as text through the same parser as
    // CSV.
    if (v.typeId() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0));
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    return parseDateTime(v.toString());
}

QString displayTextOf(const QVariant& v, ValueType type)
{
    if (isNullVariant(v))
        return {};
    switch (type) {
    case ValueType::Integer:
        return QString::number(v.toLongLong());
    case ValueType::Float: {
        bool ok = false;
        const double d = v.toDouble(&ok);
        // A Float value that does not convert to a double is shown as its own text.
        return ok ? floatToStr(d) : v.toString();
    }
    case ValueType::Date: {
        const QDateTime dt = toDateTime(v);
        return dt.isValid() ? formatDateTime(QStringLiteral("yyyy-mm-dd"), dt) : v.toString();
    }
    case ValueType::DateTime: {
        const QDateTime dt = toDateTime(v);
        return dt.isValid() ? formatDateTime(QString(), dt) : v.toString();
    }
    case ValueType::Boolean:
        // Booleans print as True or False, and blobs as a fixed placeholder.
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case ValueType::Blob:
        return QStringLiteral("(BLOB)");
    case ValueType::Text:
        break;
    }
    return v.toString();
}

void MemoryDataSource::appendRow(QVector<QVariant> values)
{
    // Rows are padded with invalid values, which read as null, or cut to the column count.
    values.resize(m_columns.size());
    m_rows.append(std::move(values));
}

void MemoryDataSource::next()
{
    // Stops one past the last row, where value returns an invalid QVariant.
    if (m_cur < int(m_rows.size()))
        ++m_cur;
}

QVariant MemoryDataSource::value(int field) const
{
    if (m_cur < 0 || m_cur >= int(m_rows.size()))
        return {};
    return m_rows[m_cur].value(field);
}

std::unique_ptr<MemoryDataSource> parseCsvDataSource(const QString& textIn, QString* error)
{
    QString text = textIn;
    // A leading byte order mark is dropped, so it does not become part of the first column name.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QString splitError;
    const QList<QStringList> records = splitCsv(text, &splitError);
    if (!splitError.isEmpty()) {
        if (error)
            *error = splitError;
        return nullptr;
    }
    if (records.isEmpty()) {
        if (error)
            *error = QStringLiteral("CSV 文件没有标题行");
        return nullptr;
    }
    auto src = std::make_unique<MemoryDataSource>();
    const QStringList& header = records[0];
    for (int c = 0; c < header.size(); ++c) {
        QString name = header[c].trimmed();
        ValueType type = ValueType::Text;
        // Only the last colon, and only one after the first character, can split off a type:
        // "a:b:int" gives a column a:b of type int.
        const int colon = int(name.lastIndexOf(QLatin1Char(':')));
        if (colon > 0 && parseTypeName(name.mid(colon + 1), &type)) {
            name = name.left(colon).trimmed();
        } else {
            // Without an error pointer, an unknown type is not an error: the whole header text
            // becomes the name and the type is inferred.
            if (colon > 0 && error) {
                // "name:something" with an unknown type is a mistake, not a name.
                *error = QStringLiteral("CSV 标题\"%1\"的类型不能识别").arg(header[c]);
                return nullptr;
            }
            type = inferType(records, c);
        }
        if (name.isEmpty()) {
            if (error)
                *error = QStringLiteral("CSV 标题的第 %1 列没有名称").arg(c + 1);
            return nullptr;
        }
        src->addColumn(name, type);
    }
    src->reserve(int(records.size()) - 1);
    for (int r = 1; r < records.size(); ++r) {
        const QStringList& rec = records[r];
        // Records longer than the header fail, while shorter ones leave the missing fields null.
        // Row numbers in the messages count the header as 1 and count records, not text lines.
        if (rec.size() > header.size()) {
            if (error)
                *error = QStringLiteral("CSV 第 %1 行的列数多于标题").arg(r + 1);
            return nullptr;
        }
        QVector<QVariant> row(header.size());
        for (int c = 0; c < rec.size(); ++c) {
            // An empty field stays null in any column type.
            if (rec[c].isEmpty())
                continue;
            const ValueType type = src->columns()[c].type;
            if (!convertCell(rec[c], type, &row[c])) {
                if (error)
                    *error = QStringLiteral("CSV 第 %1 行\"%2\"列的值\"%3\"不是%4")
                                 .arg(r + 1)
                                 .arg(src->columns()[c].name, rec[c], valueTypeName(type));
                return nullptr;
            }
        }
        src->appendRow(std::move(row));
    }
    return src;
}

std::unique_ptr<MemoryDataSource> readCsvDataSource(const QString& path, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("无法打开文件 %1: %2").arg(path, f.errorString());
        return nullptr;
    }
    // The file is decoded as UTF-8.
    return parseCsvDataSource(QString::fromUtf8(f.readAll()), error);
}

std::unique_ptr<MemoryDataSource> querySqlDataSource(Database& db, const QString& sql,
                                                     const QVariantList& params)
{
    QSqlQuery q = db.exec(sql, params);
    const QSqlRecord rec = q.record();
    const int n = rec.count();
    // Every row is read before any column is added, because each column's type is judged from all
    // of its values.
    QList<QVector<QVariant>> rows;
    while (q.next()) {
        QVector<QVariant> row(n);
        for (int c = 0; c < n; ++c) {
            const QVariant v = q.value(c);
            if (!isNullVariant(v))
                row[c] = v;
        }
        rows.append(std::move(row));
    }
    auto src = std::make_unique<MemoryDataSource>();
    for (int c = 0; c < n; ++c) {
        ValueType type = typeOfMeta(rec.field(c).metaType().id());
        // SQLite reports expression columns by the first row's value; look at
        // the values themselves. Stored dates are texts on both backends.
        bool any = false, allInt = true, allNum = true, allDate = true, allDateTime = true;
        for (const auto& row : rows) {
            const QVariant& v = row[c];
            if (isNullVariant(v))
                continue;
            any = true;
            const ValueType vt = typeOfMeta(v.typeId());
            allInt = allInt && vt == ValueType::Integer;
            allNum = allNum && isNumericType(vt);
            const bool isText = v.typeId() == QMetaType::QString;
            const QString s = isText ? v.toString() : QString();
            allDate = allDate && isText && dateRe().match(s).hasMatch() && parseDate(s).isValid();
            allDateTime = allDateTime && isText && parseDateTime(s).isValid();
        }
        // A column with values becomes Integer when all are integers, Float when all are numeric,
        // Date or DateTime when all are matching texts. A mixed column declared numeric becomes
        // Text, while other declared types are kept. A column of only nulls keeps its declared
        // type.
        if (any) {
            if (allInt)
                type = ValueType::Integer;
            else if (allNum)
                type = ValueType::Float;
            else if (allDate)
                type = ValueType::Date;
            else if (allDateTime)
                type = ValueType::DateTime;
            else if (isNumericType(type))
                type = ValueType::Text;
        }
        src->addColumn(rec.fieldName(c), type);
    }
    src->reserve(int(rows.size()));
    for (auto& row : rows)
        src->appendRow(std::move(row));
    return src;
}

int DataSetSource::fieldCount() const
{
    return m_ds.fieldCount();
}

QString DataSetSource::fieldName(int field) const
{
    return m_ds.field(field).name();
}

QString DataSetSource::fieldLabel(int field) const
{
    return m_ds.field(field).displayLabel();
}

ValueType DataSetSource::fieldType(int field) const
{
    // String and Unknown fall through to Text.
    switch (m_ds.field(field).type()) {
    case FieldType::Integer:
        return ValueType::Integer;
    case FieldType::Float:
        return ValueType::Float;
    case FieldType::Boolean:
        return ValueType::Boolean;
    case FieldType::Date:
        return ValueType::Date;
    case FieldType::DateTime:
        return ValueType::DateTime;
    case FieldType::Blob:
        return ValueType::Blob;
    case FieldType::String:
    case FieldType::Unknown:
        break;
    }
    return ValueType::Text;
}

int DataSetSource::recordCount() const
{
    return m_ds.recordCount();
}

void DataSetSource::first()
{
    m_ds.first();
}

void DataSetSource::next()
{
    m_ds.next();
}

bool DataSetSource::eof() const
{
    return m_ds.eof();
}

int DataSetSource::recNo() const
{
    return m_ds.recNo();
}

QVariant DataSetSource::value(int field) const
{
    const Field& f = m_ds.field(field);
    // A null field returns an invalid QVariant, which isNull reads as null.
    if (f.isNull())
        return {};
    return f.value();
}

QString DataSetSource::displayText(int field) const
{
    return m_ds.field(field).displayText();
}

} // namespace sp::report
