#pragma once
#include "reports/ReportService.h"

#include <QDate>
#include <QStringList>
#include <QVariantList>

// The condition logic of the two report query dialogs, free of their grids:
// the search over a run's table and the argument list of a procedure report.
namespace sp::reports {

enum class ColumnKind { Text, Number, Date };

// One row of the search dialog.
struct FilterRow {
    QString field; // "查询项目": a column of the run's table
    ColumnKind kind = ColumnKind::Text;
    QString compare = QStringLiteral("包含"); // "比较方式"
    QString value;                            // "查询内容"
    QString combinator = QStringLiteral("并且");
};

QStringList filterCompares(); // "等于", "包含", … "为空值", "不为空值"

// The kind of each column of a run table, from its values.
QList<ColumnKind> columnKinds(ReportSession& session, const QString& table, const QStringList& columns);

// The rows the search dialog starts with: two ("大于等于", "小于等于") for a
// date column, "等于" for a number, "包含" for anything else.
QList<FilterRow> filterRowsFor(const QStringList& columns, const QList<ColumnKind>& kinds);

struct Filter {
    QString where; // over the run's table, "?" for the values; empty: no row has a value
    QVariantList values;
    QString text;  // the condition in words, shown above the result
    QString error; // a value that is not a number or not a date: nothing is built
};

// The filter of the rows that hold a value (or test for an empty value),
// joined by their combinations. Field names must be columns of the run's
// table (others are refused), values are bound; dates (yyMMdd or
// yyyy-MM-dd) are compared as dates; "为空值"/"不为空值" test for null
// (and an empty text).
Filter buildFilter(const QList<FilterRow>& rows, const QStringList& columns);

// The parameter dialog's starting value of a parameter: today for a name
// with "日期", the first and last day of the month for "起始日期" and "截止日期".
QString paramDefault(const QString& name, const QDate& today);
// The argument text as the run log shows it: values joined by ",", quoted
// (inner quotes doubled) unless the parameter is a number.
QString argumentText(const QList<ReportParam>& params, const QStringList& values);

} // namespace sp::reports
