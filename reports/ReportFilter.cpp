/*
 * Turns the report search dialog's rows into a where clause with bound values over a run table. It
 * also supplies the parameter dialog's starting values and the run log's argument text.
 * columnKinds samples the table to classify its columns, and filterRowsFor builds the dialog's
 * first rows from those kinds. buildFilter maps each compare word to an SQL operator through
 * operatorOf, binds every value as "?", and quotes column names with quoteName. It refuses any
 * field missing from the column list passed to it.
 */
#include "reports/ReportFilter.h"

#include "platform/Database.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>

namespace sp::reports {
namespace {

// Double-quotes an identifier and doubles its inner quotes, so a"b becomes "a""b".
QString quoteName(const QString& name)
{
    QString n = name;
    n.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

// yyMMdd (the dialog's picker) or yyyy-MM-dd; two-digit years below 70 are
// this century, so 991231 comes before 000101.
QDate readDate(const QString& v)
{
    // The ISO form is tried first. A six-digit text is split into yy, MM and dd, where yy 69 gives
    // 2069 and yy 70 gives 1970. QDate returns an invalid date for impossible parts such as month
    // 13, and buildFilter reports that as not a date.
    QDate d = QDate::fromString(v, QStringLiteral("yyyy-MM-dd"));
    if (d.isValid())
        return d;
    static const QRegularExpression six(QStringLiteral("^(\\d{2})(\\d{2})(\\d{2})$"));
    const QRegularExpressionMatch m = six.match(v);
    if (!m.hasMatch())
        return {};
    const int yy = m.captured(1).toInt();
    return QDate(yy < 70 ? 2000 + yy : 1900 + yy, m.captured(2).toInt(), m.captured(3).toInt());
}

// "等于" and "全等于" both give "=". Any word not listed, "包含" included, falls back to "like";
// buildFilter handles the "空值" words before calling this.
QString operatorOf(const QString& compare)
{
    if (compare == QStringLiteral("等于") || compare == QStringLiteral("全等于"))
        return QStringLiteral("=");
    if (compare == QStringLiteral("大于"))
        return QStringLiteral(">");
    if (compare == QStringLiteral("小于"))
        return QStringLiteral("<");
    if (compare == QStringLiteral("大于等于"))
        return QStringLiteral(">=");
    if (compare == QStringLiteral("小于等于"))
        return QStringLiteral("<=");
    if (compare == QStringLiteral("不等于"))
        return QStringLiteral("<>");
    return QStringLiteral("like");
}

} // namespace

QStringList filterCompares()
{
    return {QStringLiteral("等于"),   QStringLiteral("包含"),     QStringLiteral("大于"),
            QStringLiteral("小于"),   QStringLiteral("大于等于"), QStringLiteral("小于等于"),
            QStringLiteral("不等于"), QStringLiteral("为空值"),   QStringLiteral("不为空值")};
}

// Every column starts as Text and is decided by its first non-null value in the first 200 rows
// read. A column that is null throughout stays Text. Values are read by position, so columns must
// follow the table's own column order. Integer and double values make Number, and a text matching
// yyyy-MM-dd with optional hh:mm or hh:mm:ss makes Date.
QList<ColumnKind> columnKinds(ReportSession& session, const QString& table, const QStringList& columns)
{
    QList<ColumnKind> kinds(columns.size(), ColumnKind::Text);
    QList<bool> known(columns.size(), false);
    // The first rows with a value tell: numbers come back as numbers, stored
    // dates as "yyyy-MM-dd" texts.
    QSqlQuery q = session.db().exec(QStringLiteral("select * from %1").arg(quoteName(table)));
    static const QRegularExpression date(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}( \\d{2}:\\d{2}(:\\d{2})?)?$"));
    int seen = 0;
    while (q.next() && seen < 200) {
        ++seen;
        for (int c = 0; c < columns.size(); ++c) {
            if (known.at(c) || q.isNull(c))
                continue;
            const QVariant v = q.value(c);
            switch (v.typeId()) {
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::Double:
            case QMetaType::UInt:
            case QMetaType::ULongLong:
                kinds[c] = ColumnKind::Number;
                break;
            default:
                kinds[c] = date.match(v.toString()).hasMatch() ? ColumnKind::Date : ColumnKind::Text;
            }
            known[c] = true;
        }
    }
    return kinds;
}

// A date column gets two rows so that a range can be entered. If kinds is shorter than columns,
// the remaining columns count as Text.
QList<FilterRow> filterRowsFor(const QStringList& columns, const QList<ColumnKind>& kinds)
{
    QList<FilterRow> rows;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const ColumnKind k = kinds.value(i, ColumnKind::Text);
        if (k == ColumnKind::Date) {
            rows.append({columns.at(i), k, QStringLiteral("大于等于")});
            rows.append({columns.at(i), k, QStringLiteral("小于等于")});
        } else {
            rows.append({columns.at(i), k,
                         k == ColumnKind::Number ? QStringLiteral("等于") : QStringLiteral("包含")});
        }
    }
    return rows;
}

// Rows with a blank value are skipped unless they test for empty. Each kept row adds its piece,
// preceded by the combinator of the previous kept row, so the last row's combinator goes unused.
// For example, A 等于 1 (或者), then B left blank, then C 包含 x gives "A" = ? or "C" like ?, with
// values 1.0 and "%x%".
Filter buildFilter(const QList<FilterRow>& rows, const QStringList& columns)
{
    Filter f;
    QStringList parts;
    QStringList words;
    QString pendingJoin;
    for (const FilterRow& r : rows) {
        const QString v = r.value.trimmed();
        const bool nullTest = r.compare.contains(QStringLiteral("空值"));
        if (v.isEmpty() && !nullTest)
            continue;
        if (!columns.contains(r.field)) {
            f.error = QStringLiteral("没有此栏目: %1").arg(r.field);
            // Any error returns a Filter with only error set, dropping every piece already built.
            return {QString(), {}, QString(), f.error};
        }
        const QString col = quoteName(r.field);
        QString piece;
        if (nullTest) {
            const bool empty = r.compare == QStringLiteral("为空值");
            // For a Number column only null counts as empty; for the other kinds an empty text
            // counts as empty too.
            if (r.kind == ColumnKind::Number)
                piece = empty ? col + QStringLiteral(" is null") : col + QStringLiteral(" is not null");
            else
                piece = empty ? QStringLiteral("(%1 is null or %1 = '')").arg(col)
                              : QStringLiteral("(%1 is not null and %1 <> '')").arg(col);
        } else {
            const QString op = operatorOf(r.compare);
            if (op == QLatin1String("like")) {
                // A non-text column is compared as text through cast. The value is wrapped in % so
                // it matches anywhere in the field.
                piece =
                    (r.kind == ColumnKind::Text ? col : QStringLiteral("cast(%1 as varchar(100))").arg(col)) +
                    QStringLiteral(" like ?");
                f.values << QVariant(QString(QLatin1Char('%') + v + QLatin1Char('%')));
            } else if (r.kind == ColumnKind::Number) {
                bool ok = false;
                const double d = v.toDouble(&ok);
                if (!ok) {
                    f.error = QStringLiteral("%1 的查询内容不是数字: %2").arg(r.field, v);
                    return {QString(), {}, QString(), f.error};
                }
                piece = col + QLatin1Char(' ') + op + QStringLiteral(" ?");
                f.values << d;
            } else if (r.kind == ColumnKind::Date) {
                const QDate d = readDate(v);
                if (!d.isValid()) {
                    f.error = QStringLiteral("%1 的查询内容不是日期 (yyMMdd): %2").arg(r.field, v);
                    return {QString(), {}, QString(), f.error};
                }
                // Only the first 10 characters of the stored value are compared, so a stored
                // date-time compares by its day, and "小于等于" a day takes in that whole day.
                piece = QStringLiteral("substr(%1, 1, 10) %2 ?").arg(col, op);
                f.values << d.toString(QStringLiteral("yyyy-MM-dd"));
            } else {
                piece = col + QLatin1Char(' ') + op + QStringLiteral(" ?");
                f.values << v;
            }
        }
        if (!pendingJoin.isEmpty()) {
            parts << pendingJoin;
            // The words mirror the SQL, with "并且" or "或者" between conditions.
            words << (pendingJoin == QLatin1String("and") ? QStringLiteral("并且") : QStringLiteral("或者"));
        }
        parts << piece;
        words << r.field + QLatin1Char(' ') + r.compare + (nullTest ? QString() : QLatin1Char(' ') + v);
        // Any combinator other than "或者" becomes and.
        pendingJoin = r.combinator == QStringLiteral("或者") ? QStringLiteral("or") : QStringLiteral("and");
    }
    // "并且" binds tighter than "或者", as in SQL.
    f.where = parts.join(QLatin1Char(' '));
    f.text = words.join(QLatin1Char(' '));
    return f;
}

// The exact names are tested before the general "日期" test, which they would also match. 截止日期 uses
// daysInMonth, giving day 30 in a 30-day month and day 28 or 29 in February.
QString paramDefault(const QString& name, const QDate& today)
{
    const QString iso = QStringLiteral("yyyy-MM-dd");
    if (name == QStringLiteral("起始日期"))
        return QDate(today.year(), today.month(), 1).toString(iso);
    if (name == QStringLiteral("截止日期"))
        return QDate(today.year(), today.month(), today.daysInMonth()).toString(iso);
    if (name.contains(QStringLiteral("日期")))
        return today.toString(iso);
    return {};
}

// Number and integer values are joined unquoted as typed, so an empty one leaves an empty slot
// between commas. Other values are quoted, e.g. O'Brien becomes 'O''Brien'. A missing value counts
// as empty.
QString argumentText(const QList<ReportParam>& params, const QStringList& values)
{
    QStringList out;
    for (qsizetype i = 0; i < params.size(); ++i) {
        QString v = values.value(i).trimmed();
        if (params.at(i).type == QStringLiteral("数字") || params.at(i).type == QStringLiteral("整数")) {
            out << v;
        } else {
            v.replace(QLatin1Char('\''), QStringLiteral("''"));
            out << QLatin1Char('\'') + v + QLatin1Char('\'');
        }
    }
    return out.join(QLatin1Char(','));
}

} // namespace sp::reports
