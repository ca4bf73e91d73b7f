/*
 * Keeps the rows of one SQL query in memory as Field and DataSet objects and writes changes back
 * to a single update table. open reads every row into m_rows, each row holding data slots followed
 * by calculated slots; m_view lists the storage positions that pass the filter, and m_cur indexes
 * m_view. Edits collect in m_buf between edit or insert and post or cancel. post writes at once in
 * Immediate mode, or marks rows for applyUpdates in CachedUpdates mode. Hooks run around each
 * step, and signals wait while disableControls is in effect.
 */
#include "platform/DataSet.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <cmath>

namespace sp {
namespace {

// Map from lower-case identifier to a spelling with capitals, shared by all data sets.
// registerCanonicalNames fills it and canonicalName reads it.
QHash<QString, QString>& canonicalDictionary()
{
    static QHash<QString, QString> dict;
    return dict;
}

const QRegularExpression& identifierRe()
{
    static const QRegularExpression re(QStringLiteral("[A-Za-z_][A-Za-z0-9_]*"));
    return re;
}

bool hasUpper(const QString& s)
{
    for (QChar c : s)
        if (c.isUpper())
            return true;
    return false;
}

// Collects identifiers, preferring a spelling with capitals to an all-lower one.
void collectNames(const QString& text, QHash<QString, QString>& into)
{
    auto it = identifierRe().globalMatch(text);
    while (it.hasNext()) {
        const QString word = it.next().captured(0);
        // All-lower words are skipped, and the first capitalised spelling of a word wins, so
        // 'CustName' followed by 'CUSTNAME' keeps 'CustName'.
        if (!hasUpper(word))
            continue;
        const QString key = word.toLower();
        if (!into.contains(key))
            into.insert(key, word);
    }
}

// Dots are allowed after the first character, so schema-qualified names pass. It checks the table
// and key names that are spliced into SQL text.
bool isIdentifier(const QString& s)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_.]*$"));
    return re.match(s).hasMatch();
}

// Char types count as numbers here, so sameValue, keyText and sorting compare them numerically.
// Bool is not a number.
bool isNumericType(int id)
{
    switch (id) {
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
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool isNullValue(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

// Two nulls are equal, and a null never equals a value. Values of the same type use QVariant
// equality, numbers of mixed types compare as doubles (5 equals 5.0), and anything else compares
// by its text.
bool sameValue(const QVariant& a, const QVariant& b)
{
    const bool na = isNullValue(a), nb = isNullValue(b);
    if (na || nb)
        return na && nb;
    if (a.typeId() == b.typeId())
        return a == b;
    if (isNumericType(a.typeId()) && isNumericType(b.typeId()))
        return a.toDouble() == b.toDouble();
    return a.toString() == b.toString();
}

// Key text for look-up indexes: 5, 5.0 and "5" meet.
QString keyText(const QVariant& v)
{
    // A null gets a key text of one control character, so it has its own entry in an index.
    if (isNullValue(v))
        return QStringLiteral("\x01");
    if (isNumericType(v.typeId())) {
        const double d = v.toDouble();
        // Whole numbers below 9e15, a range where doubles hold integers exactly, print without a
        // decimal part, so 5 and 5.0 both give '5', the same as the text '5'. Other numbers use 17
        // significant digits.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15)
            return QString::number(static_cast<qint64>(d));
        return QString::number(d, 'g', 17);
    }
    return v.toString();
}

// Maps the type the driver reports. Anything not listed, text included, is String, which
// inferTypes may refine later on SQLite.
FieldType typeOf(const QSqlField& f)
{
    switch (f.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return FieldType::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return FieldType::Float;
    case QMetaType::Bool:
        return FieldType::Boolean;
    case QMetaType::QDate:
        return FieldType::Date;
    case QMetaType::QDateTime:
        return FieldType::DateTime;
    case QMetaType::QByteArray:
        return FieldType::Blob;
    default:
        return FieldType::String;
    }
}

// A null wanted value matches only a null, and a null never matches a value. With no options the
// test is sameValue. With either option both sides become text and partialKey tests a prefix, so
// 'ab' finds 'Abc' when both options are set.
bool matches(const QVariant& have, const QVariant& want, LocateOptions o)
{
    const bool nh = isNullValue(have), nw = isNullValue(want);
    if (nw)
        return nh;
    if (nh)
        return false;
    if (!o.caseInsensitive && !o.partialKey)
        return sameValue(have, want);
    const QString h = have.toString(), w = want.toString();
    const Qt::CaseSensitivity cs = o.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    return o.partialKey ? h.startsWith(w, cs) : h.compare(w, cs) == 0;
}

} // namespace

// Keeps the message as a QString alongside the std::runtime_error text.
DataSetError::DataSetError(const QString& message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

// ---------------------------------------------------------------- Field

Field::Field(DataSet* ds, const QString& name, FieldKind kind, FieldType type)
    : m_ds(ds), m_name(name), m_kind(kind), m_type(type)
{
}

// Adds the capitalised names found in any text to the shared dictionary. open uses it to spell
// result columns that come back in lower case.
void Field::registerCanonicalNames(const QString& text)
{
    collectNames(text, canonicalDictionary());
}

// A name not in the dictionary comes back unchanged.
QString Field::canonicalName(const QString& name)
{
    return canonicalDictionary().value(name.toLower(), name);
}

// A look-up field without a type of its own reports its result field's type once the look-up set
// is open; before that it reports Unknown.
FieldType Field::type() const
{
    if (m_kind == FieldKind::Lookup && m_type == FieldType::Unknown && m_lookupDs && m_lookupDs->isActive())
        if (const Field* r = m_lookupDs->findField(m_lookupResult))
            return r->type();
    return m_type;
}

// Date and date-time values convert directly. Text is read from its first ten characters as
// yyyy-MM-dd, so a null or any other text gives an invalid QDate.
QDate Field::asDate() const
{
    const QVariant v = value();
    if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime)
        return v.toDate();
    return QDate::fromString(v.toString().left(10), QStringLiteral("yyyy-MM-dd"));
}

// Text of ten characters or fewer is a date at midnight. Longer text is read to the second when it
// has at least 19 characters, and otherwise to the minute, so a 16-character text is read as
// yyyy-MM-dd hh:mm.
QDateTime Field::asDateTime() const
{
    const QVariant v = value();
    if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    const QString s = v.toString();
    if (s.size() <= 10)
        return QDateTime(QDate::fromString(s, QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
    return QDateTime::fromString(s.left(19), s.size() >= 19 ? QStringLiteral("yyyy-MM-dd hh:mm:ss")
                                                            : QStringLiteral("yyyy-MM-dd hh:mm"));
}

// Reads through activeValues. Inside a filter or calculation callback it gives the row being
// tested; while editing it gives the buffer; otherwise it gives the current row.
QVariant Field::value() const
{
    return m_ds->fieldValue(*this, m_ds->activeValues());
}

// All checks and conversions happen in DataSet::writeField.
void Field::setValue(const QVariant& v)
{
    m_ds->writeField(*this, v);
}

bool Field::isNull() const
{
    const QVariant v = value();
    // As in the forms this layer replaces, an empty text counts as no value.
    return isNullValue(v) || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
}

QString Field::asString() const
{
    const QVariant v = value();
    return isNullValue(v) ? QString() : v.toString();
}

// A null or non-numeric text gives 0.
double Field::asFloat() const
{
    return value().toDouble();
}

// Falls back to rounding the double form, so the text '2.6' gives 3 and a null gives 0.
qint64 Field::asInteger() const
{
    const QVariant v = value();
    bool ok = false;
    const qint64 i = v.toLongLong(&ok);
    return ok ? i : static_cast<qint64>(std::llround(v.toDouble()));
}

// Text is true only for '1', for 'true' in any case, or for the word that format shows for true.
// Other values use QVariant's toBool.
bool Field::asBoolean() const
{
    const QVariant v = value();
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        return s == QLatin1String("1") || s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
               s == QStringLiteral("是");
    }
    return v.toBool();
}

QString Field::displayText() const
{
    return format(value());
}

// Reads the current row as stored, which during an edit are the values from before the edit and
// during an insert are the new row's blank values. Null when there is no current row.
QVariant Field::oldValue() const
{
    return m_ds->fieldValue(
        *this, m_ds->m_cur >= 0 ? &m_ds->m_rows[size_t(m_ds->m_view[size_t(m_ds->m_cur)])].v : nullptr);
}

// Converts a value into the form stored for this field's type, and throws DataSetError when text
// cannot become the number the type needs. A null input always gives null.
QVariant Field::normalise(const QVariant& v) const
{
    if (isNullValue(v))
        return {};
    const int id = v.typeId();
    switch (m_type) {
    case FieldType::String:
    case FieldType::Date:
    case FieldType::DateTime:
        // String and date fields store text: a QDate as yyyy-MM-dd, a QDateTime as yyyy-MM-dd
        // hh:mm:ss (only the date part for a Date field), a bool as '1' or '0'. Invalid dates
        // become null.
        if (id == QMetaType::QDate)
            return v.toDate().isValid() ? QVariant(v.toDate().toString(QStringLiteral("yyyy-MM-dd")))
                                        : QVariant();
        if (id == QMetaType::QDateTime) {
            if (!v.toDateTime().isValid())
                return {};
            return m_type == FieldType::Date ? v.toDateTime().toString(QStringLiteral("yyyy-MM-dd"))
                                             : v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        }
        if (id == QMetaType::Bool)
            return QString(v.toBool() ? QLatin1Char('1') : QLatin1Char('0'));
        // PostgreSQL cannot store a NUL in a text; neither backend keeps one.
        return v.toString().remove(QChar(0));
    case FieldType::Integer: {
        // A bool becomes 1 or 0 and blank text becomes null. Text that is not a whole number but
        // parses as one, such as '12.7', is rounded to 13; anything else throws.
        if (id == QMetaType::Bool)
            return qint64(v.toBool() ? 1 : 0);
        if (id == QMetaType::QString && v.toString().trimmed().isEmpty())
            return {};
        bool ok = false;
        const qint64 i = v.toLongLong(&ok);
        if (ok)
            return i;
        const double d = v.toString().trimmed().toDouble(&ok);
        if (ok && std::isfinite(d))
            return static_cast<qint64>(std::llround(d));
        throw DataSetError(QStringLiteral("“%1”不是有效的整数").arg(v.toString()));
    }
    case FieldType::Float: {
        if (id == QMetaType::QString && v.toString().trimmed().isEmpty())
            return {};
        bool ok = false;
        const double d = id == QMetaType::QString ? v.toString().trimmed().toDouble(&ok) : v.toDouble(&ok);
        if (!ok || !std::isfinite(d))
            throw DataSetError(QStringLiteral("“%1”不是有效的数值").arg(v.toString()));
        return d;
    }
    // Stored as the integer 1 or 0. Text follows asBoolean's rules, and blank text is null.
    case FieldType::Boolean: {
        if (id == QMetaType::QString) {
            const QString s = v.toString().trimmed();
            if (s.isEmpty())
                return {};
            return qint64(s == QLatin1String("1") ||
                                  s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
                                  s == QStringLiteral("是")
                              ? 1
                              : 0);
        }
        return qint64(v.toBool() ? 1 : 0);
    }
    // Blobs and untyped fields are passed to Database::normalise.
    case FieldType::Blob:
    case FieldType::Unknown:
        break;
    }
    return Database::normalise(v);
}

QString Field::format(const QVariant& v) const
{
    // An onGetText callback replaces all formatting and is called for nulls too.
    if (onGetText)
        return onGetText(*this, v);
    if (isNullValue(v))
        return {};
    const FieldType t = type();
    switch (t) {
    case FieldType::Integer:
    case FieldType::Float:
        // A display format applies to both numeric types whenever the value converts to a number.
        if (!m_format.isEmpty()) {
            bool ok = false;
            const double d = v.toDouble(&ok);
            if (ok)
                return formatNumber(d, m_format);
        }
        if (t == FieldType::Float && isNumericType(v.typeId())) {
            // Stored floats carry binary noise ("0.30000000000000004"); show 10 places at most.
            QString s = QString::number(v.toDouble(), 'f', 10);
            // Trailing zeros are cut, then a trailing dot, so 0.1+0.2 shows '0.3' and 2.0 shows
            // '2'.
            while (s.contains(QLatin1Char('.')) &&
                   (s.endsWith(QLatin1Char('0')) || s.endsWith(QLatin1Char('.'))))
                s.chop(1);
            // A tiny negative such as -1e-12 prints as '-0.0000000000' and would be cut to '-0';
            // it shows as '0'.
            return s == QLatin1String("-0") ? QStringLiteral("0") : s;
        }
        // An Integer field without a format, or a value that is not a number type, shows its own
        // text.
        return v.toString();
    case FieldType::Boolean:
        // Any non-zero number, or the text shown for true, counts as true.
        return v.toInt() != 0 || v.toString() == QStringLiteral("是") ? QStringLiteral("是")
                                                                      : QStringLiteral("否");
    default:
        return v.toString();
    }
}

namespace {

// |value| in fixed notation with at most `places` decimals, rounded half away
// from zero on the shortest decimal form, so 2.675 shows as 2.68 as the user typed it.
QString roundedDecimal(double value, int places)
{
    // Rounds the 15-significant-digit text rather than the binary value. 2.675 is stored just
    // below 2.675, yet its shortest text is '2.675', so rounding that text to 2 places gives
    // '2.68'. Exponent forms and nan or inf fall back to QString::number's own rounding.
    const QString shortest = QString::number(value, 'g', 15);
    if (shortest.contains(QLatin1Char('e')) || shortest.contains(QLatin1Char('n')))
        return QString::number(value, 'f', places);
    QString intPart = shortest.section(QLatin1Char('.'), 0, 0);
    QString frac = shortest.section(QLatin1Char('.'), 1, 1);
    bool up = false;
    // Only the first dropped digit decides. As formatNumber passes a value that is not negative,
    // this rounds half away from zero.
    if (frac.size() > places) {
        up = frac.at(places) >= QLatin1Char('5');
        frac.truncate(places);
    }
    while (frac.size() < places)
        frac.append(QLatin1Char('0'));
    QString all = intPart + frac;
    // Adds one to the last kept digit and carries through the joined integer and fraction digits.
    // A carry out of the first digit prepends '1', so 9.995 at 2 places becomes '10.00'.
    if (up) {
        int i = int(all.size()) - 1;
        for (; i >= 0; --i) {
            if (all.at(i) == QLatin1Char('9')) {
                all[i] = QLatin1Char('0');
            } else {
                all[i] = QChar(all.at(i).unicode() + 1);
                break;
            }
        }
        if (i < 0)
            all.prepend(QLatin1Char('1'));
    }
    const int intLen = int(all.size()) - places;
    // With 0 places there is no dot.
    return places > 0 ? all.left(intLen) + QLatin1Char('.') + all.mid(intLen) : all;
}

} // namespace

// Applies a picture format such as 'Total: #,##0.00 kg'. The span from the first to the last of
// '#', '0', ',' and '.' is the number pattern, and the text before and after it is kept as prefix
// and suffix. Only the first ';'-section is read, and negatives get a leading '-'.
QString formatNumber(double value, const QString& fmt)
{
    QString format = fmt.section(QLatin1Char(';'), 0, 0);
    int firstNum = -1, lastNum = -1;
    for (int i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('#') || c == QLatin1Char('0') || c == QLatin1Char(',') ||
            c == QLatin1Char('.')) {
            if (firstNum < 0)
                firstNum = i;
            lastNum = i;
        }
    }
    // A format without pattern characters is returned as it stands, whatever the value.
    if (firstNum < 0)
        return format;
    const QString prefix = format.left(firstNum);
    const QString suffix = format.mid(lastNum + 1);
    const QString pattern = format.mid(firstNum, lastNum - firstNum + 1);
    const bool thousands = pattern.contains(QLatin1Char(','));
    const int dot = pattern.indexOf(QLatin1Char('.'));
    const QString intPat = dot < 0 ? pattern : pattern.left(dot);
    const QString fracPat = dot < 0 ? QString() : pattern.mid(dot + 1);
    // '0's after the dot are required places and '#'s are optional ones, so '0.0##' shows at least
    // one and at most three decimals. The count of '0's before the dot is the minimum number of
    // integer digits.
    const int minFrac = int(fracPat.count(QLatin1Char('0')));
    const int maxFrac = minFrac + int(fracPat.count(QLatin1Char('#')));
    const int minInt = int(intPat.count(QLatin1Char('0')));

    // For example, 1234.5 with '#,##0.00' rounds to '1234.50', keeps both places and is grouped to
    // '1,234.50'.
    QString digits = roundedDecimal(std::fabs(value), maxFrac);
    QString intPart = digits.section(QLatin1Char('.'), 0, 0);
    QString frac = maxFrac > 0 ? digits.section(QLatin1Char('.'), 1, 1) : QString();
    // Trailing zeros beyond the required places are dropped.
    while (frac.size() > minFrac && frac.endsWith(QLatin1Char('0')))
        frac.chop(1);
    // With no '0' before the dot a zero integer part is left out, so 0.5 with '#.##' shows '.5'.
    if (minInt == 0 && intPart == QLatin1String("0"))
        intPart.clear();
    while (intPart.size() < minInt)
        intPart.prepend(QLatin1Char('0'));
    if (thousands) {
        // A comma goes in every three digits, counting from the right.
        for (int i = int(intPart.size()) - 3; i > 0; i -= 3)
            intPart.insert(i, QLatin1Char(','));
    }
    QString out = intPart;
    if (!frac.isEmpty())
        out += QLatin1Char('.') + frac;
    // A value that printed nothing, such as 0 with '#.##', shows '0'.
    if (out.isEmpty())
        out = QStringLiteral("0");
    // The sign is added only when the rounded digits are not all zero, so -0.001 with '0.00' shows
    // '0.00', not '-0.00'.
    const bool zero = std::all_of(digits.cbegin(), digits.cend(),
                                  [](QChar c) { return c == QLatin1Char('0') || c == QLatin1Char('.'); });
    if (value < 0 && !zero)
        out.prepend(QLatin1Char('-'));
    return prefix + out + suffix;
}

// ---------------------------------------------------------------- DataSet

DataSet::DataSet(Database& db, QObject* parent) : QObject(parent), m_db(db) {}

DataSet::~DataSet() = default;

// Also gathers the capitalised identifiers of the SQL text. open uses them to spell result columns
// that come back without capitals.
void DataSet::setSql(const QString& sql, const QVariantList& params)
{
    m_sql = sql;
    m_params = params;
    m_sqlNames.clear();
    collectNames(sql, m_sqlNames);
}

void DataSet::setSqlFilter(const QString& condition, const QVariantList& params, const QString& orderBy)
{
    // The order is a list of result column names; anything else would be SQL text from outside.
    static const QRegularExpression orderRe(
        QStringLiteral("^\\s*[A-Za-z_][A-Za-z0-9_]*(\\s+(asc|desc))?(\\s*,\\s*[A-Za-z_][A-Za-z0-9_]*(\\s+("
                       "asc|desc))?)*\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    // Accepts names with an optional asc or desc, separated by commas, as in 'code, name desc'.
    if (!orderBy.isEmpty() && !orderRe.match(orderBy).hasMatch())
        throw DataSetError(QStringLiteral("无效的排序: %1").arg(orderBy));
    // An empty condition also clears the filter parameters and the order, so an order alone is
    // never applied. The change takes effect at the next open.
    m_sqlFilter = condition.trimmed();
    m_sqlFilterParams = m_sqlFilter.isEmpty() ? QVariantList{} : params;
    m_sqlFilterOrder = m_sqlFilter.isEmpty() ? QString() : orderBy.trimmed();
}

// Table and key names are checked as identifiers because they are spliced into SQL. Clearing
// m_tableColumns makes loadUpdateColumns read the new table. While open, each field's writability
// and length limit are worked out again at once; otherwise this happens at the next open.
void DataSet::setUpdateTable(const QString& table, const QStringList& keyFields)
{
    if (!table.isEmpty() && !isIdentifier(table))
        throw DataSetError(QStringLiteral("无效的表名: %1").arg(table));
    for (const QString& k : keyFields)
        if (!isIdentifier(k))
            throw DataSetError(QStringLiteral("无效的字段名: %1").arg(k));
    m_table = table;
    m_keyFields = keyFields;
    m_tableColumns.clear();
    if (isActive()) {
        loadUpdateColumns();
        for (auto& f : m_fields) {
            f->m_inUpdate =
                f->isData() && f->m_writableWanted && m_tableColumns.contains(f->m_name.toLower());
            f->m_maxLength = f->m_inUpdate ? m_columnWidths.value(f->m_name.toLower(), 0) : 0;
        }
    }
}

// Throws while updates are pending. Setting the mode that is already in use returns at once, even
// then.
void DataSet::setUpdateMode(UpdateMode mode)
{
    if (mode == m_mode)
        return;
    if (hasPendingUpdates())
        throw DataSetError(QStringLiteral("还有未保存的修改，不能改变保存方式"));
    m_mode = mode;
}

namespace {

// Tests substrings in order, 'int' first, so 'bigint' and 'integer' are Integer. 'numeric(12,2)'
// and 'double precision' are Float, and unmatched types such as 'varchar(20)' or 'date' are
// String.
FieldType typeFromDeclared(const QString& declared)
{
    const QString t = declared.toLower();
    if (t.contains(QLatin1String("int")))
        return FieldType::Integer;
    if (t.contains(QLatin1String("real")) || t.contains(QLatin1String("floa")) ||
        t.contains(QLatin1String("doub")) || t.contains(QLatin1String("numeric")) ||
        t.contains(QLatin1String("decimal")) || t.contains(QLatin1String("money")))
        return FieldType::Float;
    if (t.contains(QLatin1String("bool")))
        return FieldType::Boolean;
    if (t.contains(QLatin1String("blob")) || t.contains(QLatin1String("bytea")))
        return FieldType::Blob;
    return FieldType::String;
}

} // namespace

// SQLite reports every column it does not know by name ("double precision",
// "bigint", expressions) as text. The update table's declared types and the
// values read settle what the column really holds.
void DataSet::inferTypes()
{
    // Only SQLite results are refined.
    if (m_db.backend() != Backend::SQLite)
        return;
    for (auto& f : m_fields) {
        // Skips fields whose type was fixed when defined, calculated and look-up fields, and
        // fields already given a type other than String.
        if (!f->isData() || f->m_typeFixed || f->m_type != FieldType::String)
            continue;
        const QString lower = f->m_name.toLower();
        // For writable fields a type declared in the update table wins.
        if (f->m_inUpdate && m_declaredTypes.contains(lower)) {
            f->m_type = m_declaredTypes.value(lower);
            continue;
        }
        // Otherwise the loaded values decide: any value that is not a number keeps String, any
        // double makes Float, and integers alone make Integer. A column holding only nulls stays
        // String.
        bool sawInt = false, sawFloat = false, sawOther = false;
        for (const Row& r : m_rows) {
            const QVariant& v = r.v.at(f->m_slot);
            if (isNullValue(v))
                continue;
            const int id = v.typeId();
            if (id == QMetaType::Double)
                sawFloat = true;
            else if (isNumericType(id))
                sawInt = true;
            else {
                sawOther = true;
                break;
            }
        }
        if (!sawOther && sawFloat)
            f->m_type = FieldType::Float;
        else if (!sawOther && sawInt)
            f->m_type = FieldType::Integer;
    }
}

void DataSet::loadUpdateColumns()
{
    // Runs once per table. With no table set, or with the columns already loaded, it returns at
    // once.
    if (m_table.isEmpty() || !m_tableColumns.isEmpty())
        return;
    // A query that can return no row still yields the table's column names.
    QSqlQuery q = m_db.exec(QStringLiteral("select * from ") + m_table + QStringLiteral(" where 1=0"));
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i) {
        const QString n = rec.fieldName(i);
        m_tableColumns.insert(n.toLower(), true);
        // SQLite keeps the case of the table definition: a good source of names.
        if (hasUpper(n) && !m_sqlNames.contains(n.toLower()))
            m_sqlNames.insert(n.toLower(), n);
    }
    m_declaredTypes.clear();
    m_columnWidths.clear();
    if (m_db.backend() == Backend::SQLite) {
        // SQLite stores any length; the declared width is what PostgreSQL
        // would enforce, so both refuse the same texts.
        static const QRegularExpression width(QStringLiteral("char\\s*\\(\\s*(\\d+)\\s*\\)"),
                                              QRegularExpression::CaseInsensitiveOption);
        for (const QVariantList& r :
             m_db.rows(QStringLiteral("pragma table_info(") + m_table + QLatin1Char(')'))) {
            const QString name = r.value(1).toString().toLower();
            const QString declared = r.value(2).toString();
            m_declaredTypes.insert(name, typeFromDeclared(declared));
            const QRegularExpressionMatch m = width.match(declared);
            if (m.hasMatch())
                m_columnWidths.insert(name, m.captured(1).toInt());
        }
    } else {
        // Other backends read character_maximum_length from information_schema for the table in
        // the current schema, matched by its lower-case name.
        for (const QVariantList& r :
             m_db.rows(QStringLiteral(
                           "select column_name, character_maximum_length from information_schema.columns "
                           "where table_schema = current_schema() and table_name = ? and "
                           "character_maximum_length is not null"),
                       {m_table.toLower()}))
            m_columnWidths.insert(r.value(0).toString().toLower(), r.value(1).toInt());
    }
}

Field* DataSet::makeField(const QString& name, FieldKind kind, FieldType type)
{
    // Field names are unique, ignoring case. A duplicate throws before anything is added.
    if (m_byName.contains(name.toLower()))
        throw DataSetError(QStringLiteral("字段“%1”已经存在").arg(name));
    m_fields.push_back(std::unique_ptr<Field>(new Field(this, name, kind, type)));
    Field* f = m_fields.back().get();
    renumberFields();
    return f;
}

// Slots put every data field first, in field order, then every calculated field. This matches the
// row layout open builds. Look-up fields get slot -1, since their value is computed from key
// fields. Indexes follow the order of m_fields.
void DataSet::renumberFields()
{
    m_byName.clear();
    int slot = 0, index = 0;
    m_dataCount = m_calcCount = 0;
    for (auto& f : m_fields) {
        f->m_index = index++;
        m_byName.insert(f->m_name.toLower(), f.get());
        if (f->isData()) {
            f->m_slot = slot++;
            ++m_dataCount;
        }
    }
    for (auto& f : m_fields) {
        if (f->m_kind == FieldKind::Calculated) {
            f->m_slot = slot++;
            ++m_calcCount;
        } else if (f->m_kind == FieldKind::Lookup) {
            f->m_slot = -1;
        }
    }
}

// An existing field only has its type changed, and only when one is given. A new data field can be
// defined only while closed. open then requires the query to return it, and a type given here is
// kept over the driver's.
Field& DataSet::defineField(const QString& name, FieldType type)
{
    if (Field* f = findField(name)) {
        if (type != FieldType::Unknown)
            f->setType(type);
        return *f;
    }
    if (isActive())
        throw DataSetError(QStringLiteral("数据集中没有字段“%1”").arg(name));
    Field* f = makeField(name, FieldKind::Data, type);
    f->m_typeFixed = type != FieldType::Unknown;
    f->m_defined = true;
    return *f;
}

Field& DataSet::addCalcField(const QString& name, FieldType type)
{
    // Calculated fields must be added while closed, because open sizes every row for them. Their
    // type is always fixed.
    if (isActive())
        throw DataSetError(QStringLiteral("计算字段须在打开数据集之前定义"));
    Field* f = makeField(name, FieldKind::Calculated, type);
    f->m_typeFixed = true;
    return *f;
}

Field& DataSet::addLookupField(const QString& name, const QStringList& keyFields, DataSet* lookup,
                               const QStringList& lookupKeys, const QString& resultField)
{
    // Each key field of this set pairs with the look-up key at the same position.
    if (!lookup || keyFields.isEmpty() || keyFields.size() != lookupKeys.size())
        throw DataSetError(QStringLiteral("查找字段“%1”的定义不完整").arg(name));
    Field* f = makeField(name, FieldKind::Lookup, FieldType::Unknown);
    f->m_keyFields = keyFields;
    f->m_lookupDs = lookup;
    f->m_lookupKeys = lookupKeys;
    f->m_lookupResult = resultField;
    f->m_readOnly = false;
    // A look-up field has no slot, so it may be added while open; the reset tells views about the
    // new column.
    if (isActive())
        resetNotify();
    return *f;
}

Field& DataSet::addLookupField(const QString& name, const QString& keyField, const QString& lookupSql,
                               const QString& lookupKey, const QString& resultField)
{
    // The set owns a data set for the given SQL, which ensureLookupOpen opens on first use.
    // m_lookupSql marks it as one this set may open by itself.
    m_ownedLookups.push_back(std::make_unique<DataSet>(m_db));
    DataSet* ds = m_ownedLookups.back().get();
    ds->setSql(lookupSql);
    Field& f = addLookupField(name, {keyField}, ds, {lookupKey}, resultField);
    f.m_lookupSql = lookupSql;
    return f;
}

// Only owned look-ups that are already open are reloaded. Their new version discards their key
// indexes, and the reset makes views read the look-up values again.
void DataSet::refreshLookups()
{
    for (auto& ds : m_ownedLookups)
        if (ds->isActive())
            ds->refresh();
    resetNotify();
}

// Only a look-up created here from SQL is opened automatically. A data set passed in by the caller
// stays closed until the caller opens it, and its values read as null until then.
void DataSet::ensureLookupOpen(const Field& f) const
{
    if (f.m_lookupDs && !f.m_lookupDs->isActive() && !f.m_lookupSql.isEmpty())
        f.m_lookupDs->open();
}

QList<Field*> DataSet::fields() const
{
    QList<Field*> out;
    out.reserve(int(m_fields.size()));
    for (auto& f : m_fields)
        out.append(f.get());
    return out;
}

Field* DataSet::findField(const QString& name) const
{
    // Case-insensitive; null when the field does not exist.
    return m_byName.value(name.toLower(), nullptr);
}

Field& DataSet::field(const QString& name) const
{
    if (Field* f = findField(name))
        return *f;
    throw DataSetError(QStringLiteral("数据集中没有字段“%1”").arg(name));
}

void DataSet::checkActive() const
{
    if (!isActive())
        throw DataSetError(QStringLiteral("数据集没有打开"));
}

bool DataSet::runCheck(const CheckHook& h)
{
    // A missing check hook allows the step.
    return !h || h(*this);
}

void DataSet::runHook(const Hook& h)
{
    if (h)
        h(*this);
}

// While controls are disabled the state changes without a signal; enableControls emits it later.
void DataSet::setState(State s)
{
    if (m_state == s)
        return;
    m_state = s;
    if (!m_disabled)
        emit stateChanged(s);
}

// Bumps m_version, which makes look-up indexes built on this set be rebuilt. The reset is
// signalled at once, or left for enableControls while controls are disabled.
void DataSet::resetNotify()
{
    ++m_version;
    if (m_disabled) {
        m_pendingReset = true;
        return;
    }
    emit aboutToReset();
    emit resetDone();
}

// ---------------------------------------------------------------- open / close

void DataSet::open()
{
    if (isActive())
        return;
    // beforeOpen runs before anything is read, so it may still change the SQL or the filter.
    runHook(beforeOpen);
    loadUpdateColumns();
    QString sql = m_sql;
    QVariantList params = m_params;
    if (!m_sqlFilter.isEmpty()) {
        // A SQL filter wraps the query as a subselect named sp_filter. The filter parameters
        // follow the query's own, in the order of their placeholders.
        sql = QStringLiteral("select * from (") + m_sql + QStringLiteral(") sp_filter where ") + m_sqlFilter;
        if (!m_sqlFilterOrder.isEmpty())
            sql += QStringLiteral(" order by ") + m_sqlFilterOrder;
        params += m_sqlFilterParams;
    }
    QSqlQuery q = m_db.exec(sql, params);
    const QSqlRecord rec = q.record();

    // Match the result columns to the defined fields first, so a failure
    // leaves the definitions as they were.
    QStringList names;
    QHash<QString, int> seen;
    // Duplicate result names get a numbered suffix: the second 'id' becomes 'id_1' and the third
    // 'id_2'.
    for (int i = 0; i < rec.count(); ++i) {
        QString n = rec.fieldName(i);
        const int dup = seen.value(n.toLower(), 0);
        seen.insert(n.toLower(), dup + 1);
        if (dup > 0)
            n += QStringLiteral("_%1").arg(dup);
        names.append(n);
    }
    // A defined field must match a result name, either as reported or as suffixed.
    for (auto& f : m_fields)
        if (f->isData() && f->m_defined && !seen.contains(f->m_name.toLower()) &&
            !names.contains(f->m_name, Qt::CaseInsensitive))
            throw DataSetError(QStringLiteral("查询结果中没有字段“%1”").arg(f->m_name));

    // Old data fields are reused by name, so the same Field objects and their settings survive a
    // reopen. An old data field the result no longer has is destroyed together with old.
    std::vector<std::unique_ptr<Field>> old = std::move(m_fields);
    m_fields.clear();
    auto takeOld = [&](const QString& lower) -> std::unique_ptr<Field> {
        for (auto& f : old)
            if (f && f->isData() && f->m_name.toLower() == lower)
                return std::move(f);
        return nullptr;
    };
    for (int i = 0; i < names.size(); ++i) {
        const QString lower = names.at(i).toLower();
        std::unique_ptr<Field> f = takeOld(lower);
        if (!f) {
            QString name = names.at(i);
            // All-lower names take their spelling from the SQL text first, then from the shared
            // dictionary, and otherwise stay as they are.
            if (!hasUpper(name))
                name = m_sqlNames.value(lower, Field::canonicalName(name));
            f.reset(new Field(this, name, FieldKind::Data, FieldType::Unknown));
        }
        if (!f->m_typeFixed)
            f->m_type = typeOf(rec.field(i));
        f->m_fromQuery = true;
        // A suffixed duplicate is never written back, since no table column has that name.
        const bool duplicate = names.at(i) != rec.fieldName(i);
        f->m_inUpdate = !duplicate && f->m_writableWanted && m_tableColumns.contains(lower);
        f->m_maxLength = f->m_inUpdate ? m_columnWidths.value(lower, 0) : 0;
        m_fields.push_back(std::move(f));
    }
    // Calculated and look-up fields come after the data fields, in their earlier order.
    for (auto& f : old)
        if (f && !f->isData())
            m_fields.push_back(std::move(f));
    renumberFields();

    const int width = m_dataCount + m_calcCount;
    m_rows.clear();
    m_deleted.clear();
    const bool calc = onCalcFields && m_calcCount > 0;
    while (q.next()) {
        Row r;
        // q.value(i) goes to slot i because data field i was made from result column i, and
        // renumberFields numbers data slots in that order. Database nulls are left as invalid
        // QVariants; every null test here treats both alike.
        r.v.resize(width);
        for (int i = 0; i < m_dataCount; ++i) {
            QVariant v = q.value(i);
            if (!v.isNull())
                r.v[i] = std::move(v);
        }
        m_rows.push_back(std::move(r));
    }
    // Types are refined from the loaded rows before the calculated fields run.
    inferTypes();
    // The state is set directly, so no stateChanged fires before the reset; it is emitted after
    // it.
    m_state = Browse;
    if (calc)
        for (Row& r : m_rows)
            calcRow(r.v);
    // The view is built after the calculation, so filters can test calculated values.
    rebuildView();
    m_cur = m_view.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_view.empty();
    m_modified = false;
    m_insertStorage = -1;
    resetNotify();
    if (!m_disabled) {
        emit stateChanged(m_state);
        emit currentRowChanged(m_cur);
    }
    runHook(afterOpen);
    runHook(afterScroll);
}

void DataSet::close()
{
    if (!isActive())
        return;
    // Refuses while cached changes are pending, so they are not lost without notice. Field
    // definitions and the update table stay for the next open.
    if (hasPendingUpdates())
        throw DataSetError(QStringLiteral("还有未保存的修改，请先保存或取消"));
    runHook(beforeClose);
    m_rows.clear();
    m_view.clear();
    m_deleted.clear();
    m_buf.clear();
    m_cur = -1;
    m_bof = m_eof = true;
    m_modified = false;
    m_insertStorage = -1;
    setState(Inactive);
    resetNotify();
    runHook(afterClose);
}

void DataSet::refresh()
{
    checkActive();
    if (isEditing())
        throw DataSetError(QStringLiteral("请先保存或取消当前的修改"));
    if (hasPendingUpdates())
        throw DataSetError(QStringLiteral("还有未保存的修改，不能刷新"));
    // Returns to the same record by key: the update key fields, or else a field named fID when
    // there is one. Signals are held back so views see one reset at the end, and enableControls
    // runs even when reopening throws.
    QStringList keys = m_keyFields;
    if (keys.isEmpty() && findField(QStringLiteral("fID")))
        keys = {QStringLiteral("fID")};
    QVariantList key;
    if (m_cur >= 0)
        for (const QString& k : keys)
            key.append(value(k));
    const int oldRow = m_cur;
    disableControls();
    try {
        close();
        open();
        bool found = false;
        // An all-null key, as on a record never saved, is not searched for.
        if (!key.isEmpty() && !std::all_of(key.cbegin(), key.cend(), isNullValue))
            found = locate(keys.join(QLatin1Char(';')), key.size() == 1 ? key.first() : QVariant(key));
        // With no key fields at all, the old position is restored by index and clamped to the new
        // row count. Row 0 needs no move, since open already stands there.
        if (!found && key.isEmpty() && oldRow > 0 && !m_view.empty())
            moveTo(std::min(oldRow, int(m_view.size()) - 1));
    } catch (...) {
        enableControls();
        throw;
    }
    enableControls();
}

// ---------------------------------------------------------------- values

const QVector<QVariant>* DataSet::activeValues() const
{
    if (m_probe)
        return m_probe;
    if (m_calcRow)
        return m_calcRow;
    if (m_state == Edit || m_state == Insert)
        return &m_buf;
    if (m_cur >= 0)
        return &m_rows[size_t(m_view[size_t(m_cur)])].v;
    // Null when the set is closed or has no current row, so every field then reads as null.
    return nullptr;
}

QVariant DataSet::fieldValue(const Field& f, const QVector<QVariant>* vals) const
{
    if (!vals)
        return {};
    // Data and calculated fields read their slot. A slot outside vals gives null.
    if (f.m_kind != FieldKind::Lookup)
        return f.m_slot >= 0 && f.m_slot < vals->size() ? vals->at(f.m_slot) : QVariant();
    QVariantList key;
    for (const QString& k : f.m_keyFields) {
        const Field* kf = findField(k);
        if (!kf)
            return {};
        // A null key part gives a null result without opening the look-up.
        const QVariant v = fieldValue(*kf, vals);
        if (isNullValue(v))
            return {};
        key.append(v);
    }
    ensureLookupOpen(f);
    DataSet* ds = f.m_lookupDs;
    if (!ds || !ds->isActive())
        return {};
    // Indexed by key text, rebuilt whenever the look-up data set changed.
    if (ds->m_indexVersion != ds->m_version) {
        ds->m_index.clear();
        ds->m_indexVersion = ds->m_version;
    }
    // One index per key-field list on the look-up set, stored under the lower-cased ';'-joined
    // names and shared by every look-up field that uses those keys.
    const QString indexName = f.m_lookupKeys.join(QLatin1Char(';')).toLower();
    auto it = ds->m_index.find(indexName);
    if (it == ds->m_index.end()) {
        QHash<QString, int> idx;
        QList<const Field*> kfs;
        for (const QString& k : f.m_lookupKeys)
            kfs.append(&ds->field(k));
        idx.reserve(ds->recordCount());
        for (int r = 0; r < ds->recordCount(); ++r) {
            QString t;
            // A control character follows each key part, so ('a','bc') and ('ab','c') give
            // different texts. For duplicate keys the first row wins.
            for (const Field* kf : kfs)
                t += keyText(ds->valueAt(r, *kf)) + QChar(0x1f);
            if (!idx.contains(t))
                idx.insert(t, r);
        }
        it = ds->m_index.insert(indexName, idx);
    }
    QString t;
    for (const QVariant& v : key)
        t += keyText(v) + QChar(0x1f);
    const int row = it->value(t, -1);
    if (row < 0)
        return {};
    return ds->valueAt(row, ds->field(f.m_lookupResult));
}

QVariant DataSet::valueAt(int row, const Field& f) const
{
    // Rows are view rows. While editing, the current row gives the unsaved buffer. Rows out of
    // range give null.
    if (row < 0 || row >= int(m_view.size()))
        return {};
    const QVector<QVariant>* vals =
        (isEditing() && row == m_cur) ? &m_buf : &m_rows[size_t(m_view[size_t(row)])].v;
    return fieldValue(f, vals);
}

void DataSet::writeField(Field& f, const QVariant& v)
{
    checkActive();
    // Inside onCalcFields only calculated fields may be set. They go straight into the row being
    // calculated, with no edit state and no signals.
    if (m_calcRow) {
        if (f.m_kind != FieldKind::Calculated)
            throw DataSetError(QStringLiteral("计算过程中只能给计算字段赋值: %1").arg(f.m_name));
        (*m_calcRow)[f.m_slot] = f.normalise(v);
        return;
    }
    if (f.m_kind == FieldKind::Calculated)
        throw DataSetError(QStringLiteral("计算字段“%1”不能直接赋值").arg(f.m_name));
    if (f.m_kind == FieldKind::Lookup) {
        // Choosing a shown value stores the key it belongs to.
        ensureLookupOpen(f);
        DataSet* ds = f.m_lookupDs;
        QVariantList keys;
        // A null or empty value clears every key field. Otherwise the first look-up row whose
        // result equals the value supplies the keys. Each key field is then set through its own
        // setValue, so edit state and checks apply to it.
        if (!isNullValue(v) && !(v.typeId() == QMetaType::QString && v.toString().isEmpty())) {
            const int row = ds->find(f.m_lookupResult, v);
            if (row < 0)
                throw DataSetError(
                    QStringLiteral("“%1”不在%2的可选值中").arg(v.toString(), f.displayLabel()));
            for (const QString& k : f.m_lookupKeys)
                keys.append(ds->valueAt(row, k));
        }
        for (int i = 0; i < f.m_keyFields.size(); ++i)
            field(f.m_keyFields.at(i)).setValue(keys.value(i));
        return;
    }
    // Data fields need Edit or Insert state. The value is normalised, passed to onValidate (which
    // may throw to refuse it) and stored in the buffer; calculated fields are recomputed before
    // the signals and onChange.
    if (!isEditing())
        throw DataSetError(QStringLiteral("数据集不在编辑或新增状态"));
    const QVariant nv = f.normalise(v);
    if (f.onValidate)
        f.onValidate(f, nv);
    m_buf[f.m_slot] = nv;
    m_modified = true;
    ++m_version;
    calcRow(m_buf);
    if (!m_disabled) {
        emit fieldChanged(&f);
        emit rowChanged(m_cur);
    }
    if (f.onChange)
        f.onChange(f);
}

void DataSet::calcRow(QVector<QVariant>& vals)
{
    // Calculated slots are cleared first, so a value not set this time reads as null. While
    // onCalcFields runs, m_calcRow points at the row and routes reads and writes there. The
    // previous pointer comes back even when the callback throws, so nested calls unwind in order.
    if (!onCalcFields || m_calcCount == 0)
        return;
    for (int i = m_dataCount; i < vals.size(); ++i)
        vals[i] = QVariant();
    QVector<QVariant>* saved = m_calcRow;
    m_calcRow = &vals;
    try {
        onCalcFields(*this);
    } catch (...) {
        m_calcRow = saved;
        throw;
    }
    m_calcRow = saved;
}

// ---------------------------------------------------------------- filter / locate

bool DataSet::passes(const QVector<QVariant>& vals) const
{
    // The filter reads the tested row through m_probe, which comes first in activeValues. The
    // previous probe comes back even when the filter throws.
    if (!m_filter)
        return true;
    const QVector<QVariant>* saved = m_probe;
    m_probe = &vals;
    bool ok = false;
    try {
        ok = m_filter(*this);
    } catch (...) {
        m_probe = saved;
        throw;
    }
    m_probe = saved;
    return ok;
}

void DataSet::rebuildView()
{
    // Lists the storage positions that pass, in storage order.
    m_view.clear();
    m_view.reserve(m_rows.size());
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (passes(m_rows[i].v))
            m_view.push_back(int(i));
}

void DataSet::setFilter(std::function<bool(const DataSet&)> fn)
{
    // A pending edit is posted first while open. When closed the filter is only stored for open.
    // When open the view is rebuilt and placed on its first row.
    if (isActive())
        checkBrowseMode();
    m_filter = std::move(fn);
    if (!isActive())
        return;
    rebuildView();
    m_cur = m_view.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_view.empty();
    resetNotify();
    if (!m_disabled)
        emit currentRowChanged(m_cur);
    runHook(afterScroll);
}

void DataSet::sortBy(const QString& fields, bool descending)
{
    // Reorders the storage itself, stably by the ';'-separated fields, after posting any pending
    // edit.
    checkActive();
    checkBrowseMode();
    const QList<const Field*> fs = fieldList(fields);
    // Nulls sort first when ascending. Numbers compare as numbers and anything else by
    // QString::compare, which is case-sensitive.
    auto cmp = [](const QVariant& a, const QVariant& b) {
        const bool na = isNullValue(a), nb = isNullValue(b);
        if (na || nb)
            return na == nb ? 0 : (na ? -1 : 1);
        if (isNumericType(a.typeId()) && isNumericType(b.typeId())) {
            const double x = a.toDouble(), y = b.toDouble();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        return a.toString().compare(b.toString());
    };
    std::vector<int> order(m_rows.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
        for (const Field* f : fs) {
            const int c = cmp(fieldValue(*f, &m_rows[size_t(x)].v), fieldValue(*f, &m_rows[size_t(y)].v));
            if (c != 0)
                return descending ? c > 0 : c < 0;
        }
        return false;
    });
    // The current record is remembered by its storage position and found again through newPos,
    // which maps each old position to its new one.
    const int curStorage = m_cur >= 0 ? m_view[size_t(m_cur)] : -1;
    std::vector<int> newPos(m_rows.size());
    std::vector<Row> sorted;
    sorted.reserve(m_rows.size());
    for (size_t i = 0; i < order.size(); ++i) {
        newPos[size_t(order[i])] = int(i);
        sorted.push_back(std::move(m_rows[size_t(order[i])]));
    }
    m_rows = std::move(sorted);
    // Deleted rows would come back at their old places; keep them in range.
    for (DeletedRow& d : m_deleted)
        d.storagePos = std::min(d.storagePos, int(m_rows.size()));
    rebuildView();
    m_cur = -1;
    if (curStorage >= 0) {
        const int target = newPos[size_t(curStorage)];
        for (size_t i = 0; i < m_view.size(); ++i)
            if (m_view[i] == target)
                m_cur = int(i);
    }
    // Falls back to the first row when the current record no longer passes the filter or there was
    // none.
    if (m_cur < 0 && !m_view.empty())
        m_cur = 0;
    resetNotify();
    if (!m_disabled)
        emit currentRowChanged(m_cur);
}

QList<const Field*> DataSet::fieldList(const QString& names) const
{
    QList<const Field*> out;
    // Empty parts are skipped, and unknown names throw through field.
    for (const QString& n : names.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        out.append(&field(n.trimmed()));
    return out;
}

int DataSet::findIn(const QList<const Field*>& fs, const QVariantList& vals, LocateOptions o) const
{
    // Searches view rows in order and returns the first match, so the filter applies and an
    // unsaved edit on the current row is what gets tested.
    if (fs.size() != vals.size())
        throw DataSetError(QStringLiteral("查找的字段数与值的个数不一致"));
    for (int r = 0; r < int(m_view.size()); ++r) {
        bool all = true;
        for (int i = 0; i < fs.size() && all; ++i)
            all = matches(valueAt(r, *fs.at(i)), vals.at(i), o);
        if (all)
            return r;
    }
    return -1;
}

int DataSet::find(const QString& fields, const QVariant& values, LocateOptions options) const
{
    // Returns -1 when closed. With several fields, values must be a QVariantList in the same order
    // as the fields.
    if (!isActive())
        return -1;
    const QList<const Field*> fs = fieldList(fields);
    const QVariantList vals = fs.size() > 1 ? values.toList() : QVariantList{values};
    return findIn(fs, vals, options);
}

bool DataSet::locate(const QString& fields, const QVariant& values, LocateOptions options)
{
    // Posts a pending edit before searching, and moves only when a row matches.
    checkActive();
    checkBrowseMode();
    const int row = find(fields, values, options);
    if (row < 0)
        return false;
    moveTo(row);
    return true;
}

QVariant DataSet::lookup(const QString& keyFields, const QVariant& keyValues,
                         const QString& resultField) const
{
    // Does not move; null when nothing matches or the set is closed.
    const int row = find(keyFields, keyValues);
    return row < 0 ? QVariant() : valueAt(row, field(resultField));
}

void DataSet::disableControls()
{
    ++m_disabled;
}

void DataSet::enableControls()
{
    // Calls are counted, so each disableControls needs one enableControls. Only the last one
    // re-emits a full reset, the state and the current row; extra calls are ignored.
    if (m_disabled <= 0 || --m_disabled > 0)
        return;
    m_pendingReset = false;
    emit aboutToReset();
    emit resetDone();
    emit stateChanged(m_state);
    emit currentRowChanged(m_cur);
}

// ---------------------------------------------------------------- navigation

void DataSet::checkBrowseMode()
{
    // Every move and structural change first posts an open edit, which may throw and stop the
    // move.
    if (isEditing())
        post();
}

void DataSet::doScroll(int newRow, bool force)
{
    checkBrowseMode();
    if (newRow == m_cur && !force)
        return;
    // beforeScroll refuses by returning false, which throws Abort. force runs the hooks even when
    // the row stays the same.
    if (!runCheck(beforeScroll))
        throw Abort();
    m_cur = newRow;
    if (!m_disabled)
        emit currentRowChanged(m_cur);
    runHook(afterScroll);
}

void DataSet::first()
{
    checkActive();
    // On an empty view the row becomes -1 and both bof and eof are set.
    doScroll(m_view.empty() ? -1 : 0);
    m_bof = true;
    m_eof = m_view.empty();
}

void DataSet::last()
{
    checkActive();
    doScroll(int(m_view.size()) - 1);
    m_eof = true;
    m_bof = m_view.empty();
}

void DataSet::next()
{
    checkActive();
    checkBrowseMode();
    // At the last row only eof is set, and no scroll hooks run.
    if (m_cur >= int(m_view.size()) - 1) {
        m_eof = true;
        return;
    }
    doScroll(m_cur + 1);
    m_bof = m_eof = false;
}

void DataSet::prior()
{
    checkActive();
    checkBrowseMode();
    // At the first row only bof is set, and no scroll hooks run.
    if (m_cur <= 0) {
        m_bof = true;
        return;
    }
    doScroll(m_cur - 1);
    m_bof = m_eof = false;
}

void DataSet::moveTo(int row)
{
    checkActive();
    // Rows out of range are clamped. An empty view is left alone. The grid calls this for moves
    // the user makes.
    if (m_view.empty())
        return;
    row = std::clamp(row, 0, int(m_view.size()) - 1);
    doScroll(row);
    m_bof = m_eof = false;
}

// ---------------------------------------------------------------- editing

DataSet::RowStatus DataSet::rowStatus() const
{
    if (m_cur < 0)
        return Unmodified;
    return m_rows[size_t(m_view[size_t(m_cur)])].status;
}

void DataSet::edit()
{
    checkActive();
    if (isEditing())
        return;
    // Editing an empty set appends a row instead.
    if (m_view.empty()) {
        append();
        return;
    }
    if (!runCheck(beforeEdit))
        throw Abort();
    // The buffer is a copy of the current row, so cancel only has to drop it.
    m_buf = m_rows[size_t(m_view[size_t(m_cur)])].v;
    m_modified = false;
    setState(Edit);
    runHook(afterEdit);
}

void DataSet::insertRowAt(int viewPos)
{
    // A view position maps to a storage position: the row shown there, or just after the last
    // shown row when appending, or the end of storage when nothing is shown. Later storage
    // positions in the view and in the deleted list move up by one. For example, with the view
    // [0,2,5] appending stores at 6 and gives [0,2,5,6], while inserting at view position 1 stores
    // at 2 and gives [0,2,3,6].
    int storage;
    if (viewPos < int(m_view.size()))
        storage = m_view[size_t(viewPos)];
    else
        storage = m_view.empty() ? int(m_rows.size()) : m_view.back() + 1;
    if (!m_disabled)
        emit rowAboutToBeInserted(viewPos);
    Row r;
    r.v.resize(m_dataCount + m_calcCount);
    r.status = Inserted;
    m_rows.insert(m_rows.begin() + storage, std::move(r));
    for (int& s : m_view)
        if (s >= storage)
            ++s;
    for (DeletedRow& d : m_deleted)
        if (d.storagePos >= storage)
            ++d.storagePos;
    m_view.insert(m_view.begin() + viewPos, storage);
    m_insertStorage = storage;
    m_cur = viewPos;
    ++m_version;
    if (!m_disabled)
        emit rowInserted(viewPos);
}

void DataSet::removeViewRow(int viewPos)
{
    // Erases the row from storage and moves later positions down. The current row is clamped to
    // the new end, which makes it -1 when the view becomes empty.
    const int storage = m_view[size_t(viewPos)];
    if (!m_disabled)
        emit rowAboutToBeRemoved(viewPos);
    m_rows.erase(m_rows.begin() + storage);
    m_view.erase(m_view.begin() + viewPos);
    for (int& s : m_view)
        if (s > storage)
            --s;
    for (DeletedRow& d : m_deleted)
        if (d.storagePos > storage)
            --d.storagePos;
    if (m_cur >= int(m_view.size()))
        m_cur = int(m_view.size()) - 1;
    ++m_version;
    if (!m_disabled)
        emit rowRemoved(viewPos);
}

void DataSet::insert()
{
    beginInsert(false);
}

void DataSet::append()
{
    beginInsert(true);
}

void DataSet::beginInsert(bool atEnd)
{
    checkActive();
    checkBrowseMode();
    if (!runCheck(beforeInsert) || !runCheck(beforeScroll))
        throw Abort();
    // insert places the new row before the current one; append, or any insert into an empty set,
    // places it at the end.
    const int pos = atEnd || m_cur < 0 ? int(m_view.size()) : m_cur;
    insertRowAt(pos);
    // The buffer starts as the blank stored row.
    m_buf = m_rows[size_t(m_insertStorage)].v;
    m_state = Insert;
    // onNewRecord and the first calculation run in Insert state. If either throws, the blank row
    // is removed again and the set is back in Browse.
    try {
        runHook(onNewRecord);
        calcRow(m_buf);
    } catch (...) {
        m_state = Browse;
        m_buf.clear();
        removeViewRow(pos);
        m_insertStorage = -1;
        throw;
    }
    m_modified = false;
    if (!m_disabled) {
        emit stateChanged(m_state);
        emit rowChanged(m_cur);
        emit currentRowChanged(m_cur);
    }
    m_bof = m_eof = false;
    runHook(afterInsert);
    runHook(afterScroll);
}

void DataSet::generateKey()
{
    // Works only with a single-field key and a generator set. The value goes through setValue, so
    // the set must be editing.
    if (!m_keyGen || m_keyFields.size() != 1)
        throw DataSetError(QStringLiteral("没有设置主键生成方法"));
    field(m_keyFields.first()).setValue(m_keyGen(*this));
}

void DataSet::post()
{
    checkActive();
    if (!isEditing())
        return;
    if (!runCheck(beforePost))
        throw Abort();
    // Required fields are checked after beforePost, which may still fill them.
    for (auto& f : m_fields) {
        if (!f->m_required || !f->isData())
            continue;
        const QVariant v = m_buf.value(f->m_slot);
        if (isNullValue(v) || (v.typeId() == QMetaType::QString && v.toString().isEmpty()))
            throw DataSetError(QStringLiteral("%1不能为空").arg(f->displayLabel()));
    }
    // Lengths count Unicode code points, not UTF-16 units, so a character outside the Basic
    // Multilingual Plane counts once.
    for (auto& f : m_fields) {
        if (f->m_maxLength <= 0 || !f->m_inUpdate)
            continue;
        const QVariant v = m_buf.value(f->m_slot);
        if (v.typeId() == QMetaType::QString && v.toString().toUcs4().size() > f->m_maxLength)
            throw DataSetError(
                QStringLiteral("%1超过最大长度 %2").arg(f->displayLabel()).arg(f->m_maxLength));
    }
    Row& row = m_rows[size_t(m_view[size_t(m_cur)])];
    const bool inserting = m_state == Insert;
    QVector<QVariant> vals = m_buf;
    // With Immediate mode and an update table, the write and whilePosting share one transaction.
    // The buffer is read after whilePosting, which may still change it.
    if (m_mode == Immediate && !m_table.isEmpty()) {
        const QVariantList oldKey = inserting ? keyValues(vals) : QVariantList{};
        if (inserting) {
            m_db.transact([&] {
                if (whilePosting)
                    whilePosting(*this);
                vals = m_buf;
                insertWithRetry(vals);
            });
        } else {
            m_db.transact([&] {
                if (whilePosting)
                    whilePosting(*this);
                writeUpdate(row);
            });
        }
        // When the insert ended with a different key than the row had before, such as one
        // generated or filled in by the server, onKeyChanged gets the old key, unless that key was
        // all null.
        if (inserting && onKeyChanged && keyValues(vals) != oldKey &&
            !std::all_of(oldKey.cbegin(), oldKey.cend(), isNullValue))
            onKeyChanged(*this, oldKey);
    }
    // Immediate mode leaves the row clean, with or without a table. In cached mode, an edit of a
    // clean row saves its data values as orig and marks it Modified; a row already Modified keeps
    // its first orig, and an inserted row stays Inserted.
    if (m_mode == Immediate) {
        row.status = Unmodified;
        row.orig.clear();
    } else if (m_mode == CachedUpdates && !inserting && row.status == Unmodified && m_modified) {
        row.orig = row.v.mid(0, m_dataCount);
        row.status = Modified;
    }
    // Calculated values are recomputed from the final values, including keys and defaults the
    // server filled in.
    calcRow(vals);
    row.v = vals;
    m_buf.clear();
    m_insertStorage = -1;
    m_modified = false;
    ++m_version;
    m_state = Browse;
    if (!m_disabled) {
        emit stateChanged(m_state);
        emit rowChanged(m_cur);
    }
    runHook(afterPost);
}

bool DataSet::tryPost()
{
    // Returns false only for an Abort; every other error propagates.
    try {
        post();
        return true;
    } catch (const Abort&) {
        return false;
    }
}

void DataSet::cancel()
{
    if (!isEditing())
        return;
    // beforeCancel can refuse. A cancelled insert removes its blank row and signals a move; a
    // cancelled edit only drops the buffer and signals rowChanged, so views show the stored values
    // again.
    if (!runCheck(beforeCancel))
        throw Abort();
    const bool wasInsert = m_state == Insert;
    m_buf.clear();
    m_modified = false;
    m_state = Browse;
    if (wasInsert) {
        removeViewRow(m_cur);
        m_insertStorage = -1;
    }
    ++m_version;
    if (!m_disabled) {
        emit stateChanged(m_state);
        if (!wasInsert)
            emit rowChanged(m_cur);
        else
            emit currentRowChanged(m_cur);
    }
    m_bof = m_eof = m_view.empty();
    runHook(afterCancel);
    if (wasInsert)
        runHook(afterScroll);
}

void DataSet::remove()
{
    checkActive();
    // In Insert state, remove is a cancel. An open edit is cancelled, not posted, before the
    // delete.
    if (m_state == Insert) {
        cancel();
        return;
    }
    if (m_state == Edit)
        cancel();
    if (m_view.empty())
        throw DataSetError(QStringLiteral("没有可删除的记录"));
    if (!runCheck(beforeDelete) || !runCheck(beforeScroll))
        throw Abort();
    const int storage = m_view[size_t(m_cur)];
    Row& row = m_rows[size_t(storage)];
    // With Immediate mode and a table, the row is deleted at once in a transaction together with
    // whileDeleting. Cached mode keeps a copy of the row and its storage position for applyUpdates
    // and cancelUpdates, except for an unsaved insert, which is simply dropped.
    if (m_mode == Immediate && !m_table.isEmpty()) {
        m_db.transact([&] {
            if (whileDeleting)
                whileDeleting(*this);
            writeDelete(row);
        });
    } else if (m_mode == CachedUpdates && row.status != Inserted) {
        m_deleted.push_back({row, storage});
    }
    removeViewRow(m_cur);
    m_bof = m_eof = m_view.empty();
    runHook(afterDelete);
    if (!m_disabled)
        emit currentRowChanged(m_cur);
    runHook(afterScroll);
}

// ---------------------------------------------------------------- writing

int DataSet::keySlot() const
{
    // -1 unless the key is exactly one data field.
    if (m_keyFields.size() != 1)
        return -1;
    const Field* f = findField(m_keyFields.first());
    return f && f->isData() ? f->m_slot : -1;
}

QVariantList DataSet::keyValues(const QVector<QVariant>& vals) const
{
    QVariantList out;
    for (const QString& k : m_keyFields) {
        const Field* f = findField(k);
        // Key names that are not data fields give null.
        out.append(f && f->isData() ? vals.value(f->m_slot) : QVariant());
    }
    return out;
}

void DataSet::insertOnce(QVector<QVariant>& vals)
{
    QStringList cols, marks;
    QVariantList params;
    for (auto& f : m_fields) {
        // Only writable columns holding a value are sent, so the table's defaults fill in the
        // rest. With nothing to send, 'default values' inserts a row of defaults.
        if (!f->m_inUpdate || isNullValue(vals.value(f->m_slot)))
            continue;
        cols.append(f->m_name);
        marks.append(QStringLiteral("?"));
        params.append(vals.value(f->m_slot));
    }
    QString sql = QStringLiteral("insert into ") + m_table;
    if (cols.isEmpty())
        sql += QStringLiteral(" default values returning *");
    else
        sql += QStringLiteral(" (") + cols.join(QLatin1Char(',')) + QStringLiteral(") values (") +
               marks.join(QLatin1Char(',')) + QStringLiteral(") returning *");
    QSqlQuery q = m_db.exec(sql, params);
    // Read back what the server filled in: generated keys and column defaults.
    if (q.next()) {
        const QSqlRecord rec = q.record();
        for (auto& f : m_fields) {
            if (!f->m_inUpdate)
                continue;
            const int i = rec.indexOf(f->m_name);
            if (i < 0)
                continue;
            const QVariant v = q.value(i);
            // Writable fields take whatever the server holds, including values the insert did not
            // send.
            vals[f->m_slot] = v.isNull() ? QVariant() : v;
        }
    }
}

void DataSet::insertWithRetry(QVector<QVariant>& vals)
{
    const int slot = keySlot();
    if (!m_keyGen || slot < 0) {
        // Nothing to retry with: no savepoint needed around the insert.
        insertOnce(vals);
        return;
    }
    for (int attempt = 0;; ++attempt) {
        // A null key gets a generated and normalised value; a key already set is tried as it is
        // first.
        if (m_keyGen && slot >= 0 && isNullValue(vals.value(slot)))
            vals[slot] = field(m_keyFields.first()).normalise(m_keyGen(*this));
        try {
            // Each attempt runs under its own TransactionGuard, which is committed only when the
            // insert succeeds.
            TransactionGuard guard(m_db);
            insertOnce(vals);
            guard.commit();
            return;
        } catch (const DbError& e) {
            // Only a unique violation can be retried, and at most kKeyRetries times after the
            // first attempt.
            if (e.kind() != DbError::UniqueViolation || !m_keyGen || slot < 0 || attempt >= kKeyRetries)
                throw;
            // Only a collision on the key itself is ours to resolve; a
            // duplicate code or the like goes to the user.
            if (!m_db.hasRows(QStringLiteral("select 1 from ") + m_table + QStringLiteral(" where ") +
                                  m_keyFields.first() + QStringLiteral(" = ?"),
                              {vals.value(slot)}))
                throw;
            // Clearing the key makes the next attempt generate a fresh one, even when the key was
            // given rather than generated.
            vals[slot] = QVariant();
        }
    }
}

void DataSet::writeUpdate(const Row& row)
{
    // The row as on the server: its saved original in cached mode, else the row itself.
    const QVector<QVariant>& old = row.orig.isEmpty() ? row.v : row.orig;
    const QVector<QVariant>& now =
        (isEditing() && &row == &m_rows[size_t(m_view[size_t(m_cur)])]) ? m_buf : row.v;
    QStringList sets;
    QVariantList params;
    for (auto& f : m_fields) {
        // Only writable columns whose value differs are set, so an unchanged row sends nothing.
        if (!f->m_inUpdate || sameValue(old.value(f->m_slot), now.value(f->m_slot)))
            continue;
        sets.append(f->m_name + QStringLiteral(" = ?"));
        params.append(now.value(f->m_slot));
    }
    if (sets.isEmpty())
        return;
    // A key is needed to find the row. Each key value comes from the original, so a changed key
    // still finds the stored row.
    if (m_keyFields.isEmpty())
        throw DataSetError(QStringLiteral("表%1没有设置主键，不能保存修改").arg(m_table));
    QStringList where;
    QVariantList keyParams;
    for (const QString& k : m_keyFields) {
        const QVariant v = old.value(field(k).m_slot);
        if (isNullValue(v))
            throw DataSetError(QStringLiteral("记录的主键%1为空，不能保存修改").arg(k));
        where.append(k + QStringLiteral(" = ?"));
        keyParams.append(v);
    }
    params += keyParams;
    // The columns being written must still hold what this user read: a
    // second user's save in between is refused, not silently overwritten.
    for (auto& f : m_fields) {
        // Each changed column that is not a key adds a test on its old value, with 'is null' for
        // nulls because '= null' never matches in SQL. For example, changing name from 'A' to 'B'
        // on the row with id 7 runs 'update t set name = ? where id = ? and name = ?' with 'B', 7,
        // 'A'.
        if (!f->m_inUpdate || sameValue(old.value(f->m_slot), now.value(f->m_slot)) ||
            m_keyFields.contains(f->m_name, Qt::CaseInsensitive))
            continue;
        appendMatch(where, params, f->m_name, old.value(f->m_slot));
    }
    QSqlQuery q = m_db.exec(QStringLiteral("update ") + m_table + QStringLiteral(" set ") +
                                sets.join(QStringLiteral(", ")) + QStringLiteral(" where ") +
                                where.join(QStringLiteral(" and ")),
                            params);
    // No row updated means the row was changed or removed; throwConflict tells which.
    if (q.numRowsAffected() == 0)
        throwConflict(keyParams);
}

void DataSet::appendMatch(QStringList& where, QVariantList& params, const QString& column,
                          const QVariant& value)
{
    if (isNullValue(value)) {
        where.append(column + QStringLiteral(" is null"));
        return;
    }
    where.append(column + QStringLiteral(" = ?"));
    params.append(value);
}

bool DataSet::keyExists(const QVariantList& key) const
{
    QStringList where;
    for (const QString& k : m_keyFields)
        where.append(k + QStringLiteral(" = ?"));
    return m_db.hasRows(QStringLiteral("select 1 from ") + m_table + QStringLiteral(" where ") +
                            where.join(QStringLiteral(" and ")),
                        key);
}

void DataSet::throwConflict(const QVariantList& key) const
{
    // Both cases throw a Conflict DbError. The message depends on whether the key still exists.
    if (keyExists(key))
        throw DbError(QStringLiteral("记录已被其他用户修改，请刷新后再试"), DbError::Conflict);
    throw DbError(QStringLiteral("记录已被其他用户删除，修改无法保存"), DbError::Conflict);
}

void DataSet::writeDelete(const Row& row)
{
    // An unsaved inserted row has nothing on the server.
    if (row.status == Inserted)
        return;
    if (m_keyFields.isEmpty())
        throw DataSetError(QStringLiteral("表%1没有设置主键，不能删除").arg(m_table));
    const QVector<QVariant>& old = row.orig.isEmpty() ? row.v : row.orig;
    QStringList where;
    QVariantList params;
    for (const QString& k : m_keyFields) {
        const QVariant v = old.value(field(k).m_slot);
        if (isNullValue(v))
            throw DataSetError(QStringLiteral("记录的主键%1为空，不能删除").arg(k));
        where.append(k + QStringLiteral(" = ?"));
        params.append(v);
    }
    const QVariantList keyParams = params;
    // Only the row as this user saw it is deleted: what another user changed
    // meanwhile is not thrown away unseen.
    for (auto& f : m_fields)
        if (f->m_inUpdate && f->type() != FieldType::Blob &&
            !m_keyFields.contains(f->m_name, Qt::CaseInsensitive))
            appendMatch(where, params, f->m_name, old.value(f->m_slot));
    QSqlQuery q = m_db.exec(QStringLiteral("delete from ") + m_table + QStringLiteral(" where ") +
                                where.join(QStringLiteral(" and ")),
                            params);
    // A row another user removed already is gone as wanted.
    if (q.numRowsAffected() == 0 && keyExists(keyParams))
        throw DbError(QStringLiteral("记录已被其他用户修改，请刷新后再试"), DbError::Conflict);
}

bool DataSet::hasPendingUpdates() const
{
    // Deleted copies always count. The row being inserted at this moment does not, since cancel
    // would remove it.
    if (!m_deleted.empty())
        return true;
    for (const Row& r : m_rows)
        if (r.status != Unmodified && !(m_insertStorage >= 0 && &r == &m_rows[size_t(m_insertStorage)]))
            return true;
    return false;
}

int DataSet::pendingUpdateCount() const
{
    // Counts the same rows hasPendingUpdates looks at: each deleted copy and each changed row
    // except the one being inserted.
    int n = int(m_deleted.size());
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].status != Unmodified && int(i) != m_insertStorage)
            ++n;
    return n;
}

void DataSet::applyUpdates(bool keepCache)
{
    checkActive();
    checkBrowseMode();
    // Posts an open edit first. Does nothing in Immediate mode or when nothing is pending.
    if (m_mode != CachedUpdates || !hasPendingUpdates())
        return;
    if (m_table.isEmpty())
        throw DataSetError(QStringLiteral("没有设置要保存的表"));
    struct Applied {
        size_t storage;
        QVector<QVariant> vals;
        QVariantList oldKey;
    };
    std::vector<Applied> inserted;
    // Everything is written on copies; the cache changes only after success.
    m_db.transact([&] {
        inserted.clear();
        for (const DeletedRow& d : m_deleted)
            writeDelete(d.row);
        for (const Row& r : m_rows)
            if (r.status == Modified)
                writeUpdate(r);
        for (size_t i = 0; i < m_rows.size(); ++i) {
            if (m_rows[i].status != Inserted)
                continue;
            Applied a{i, m_rows[i].v, keyValues(m_rows[i].v)};
            insertWithRetry(a.vals);
            inserted.push_back(std::move(a));
        }
    });
    // After the commit, inserted rows take the server's values and are recalculated, and
    // onKeyChanged reports keys that changed.
    for (Applied& a : inserted) {
        Row& r = m_rows[a.storage];
        calcRow(a.vals);
        r.v = a.vals;
        if (onKeyChanged && keyValues(r.v) != a.oldKey &&
            !std::all_of(a.oldKey.cbegin(), a.oldKey.cend(), isNullValue))
            onKeyChanged(*this, a.oldKey);
    }
    // keepCache leaves the statuses and the deleted copies as they were, so the rows still count
    // as pending; otherwise commitUpdates marks every row clean.
    if (!keepCache)
        commitUpdates();
    else
        resetNotify();
}

void DataSet::commitUpdates()
{
    // Marks everything clean without writing anything.
    for (Row& r : m_rows) {
        r.status = Unmodified;
        r.orig.clear();
    }
    m_deleted.clear();
    resetNotify();
}

void DataSet::cancelUpdates()
{
    checkActive();
    if (isEditing())
        cancel();
    // Modified rows get their data values back from orig and are recalculated.
    for (Row& r : m_rows) {
        if (r.status == Modified) {
            for (int i = 0; i < m_dataCount; ++i)
                r.v[i] = r.orig.value(i);
            r.orig.clear();
            r.status = Unmodified;
            calcRow(r.v);
        }
    }
    // Deleted rows go back at their storage positions in reverse order of deletion, so each
    // recorded position matches the storage it was taken from.
    for (auto it = m_deleted.rbegin(); it != m_deleted.rend(); ++it) {
        Row r = it->row;
        if (r.status == Modified) {
            for (int i = 0; i < m_dataCount; ++i)
                r.v[i] = r.orig.value(i);
            r.orig.clear();
            r.status = Unmodified;
            calcRow(r.v);
        }
        // Positions are clamped to the current row count.
        const size_t pos = std::min(size_t(std::max(it->storagePos, 0)), m_rows.size());
        m_rows.insert(m_rows.begin() + long(pos), std::move(r));
    }
    m_deleted.clear();
    // Inserted rows are dropped only after the deleted rows are back in place.
    m_rows.erase(
        std::remove_if(m_rows.begin(), m_rows.end(), [](const Row& r) { return r.status == Inserted; }),
        m_rows.end());
    rebuildView();
    // The current index is kept but clamped to the rebuilt view, or becomes -1 when the view is
    // empty.
    m_cur = m_view.empty() ? -1 : std::clamp(m_cur, 0, int(m_view.size()) - 1);
    m_bof = m_eof = m_view.empty();
    resetNotify();
    if (!m_disabled)
        emit currentRowChanged(m_cur);
    runHook(afterScroll);
}

} // namespace sp
