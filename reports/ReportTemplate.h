#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace sp {
class Database;
namespace report {
class TPRExecute;
}
namespace reports {
class ReportSession;
}

// A report's print templates are the admReportFile rows whose fForm is the
// report's code.

// The default template of a result: the company and the report's name,
// the conditions ("`con"), a title line and a detail line per shown column
// ("细表." + field), and a total line summing the numeric columns. Stored
// as a new template of the report under the next free name ("名称1", …),
// which is returned. Throws DbError.
QString addReportTemplate(Database& db, const QString& code, const QString& reportName,
                          const QStringList& fields, const QStringList& labels, const QList<bool>& numeric);

// Opens the designer on a template of the report with the result bound as
// "细表"; the designer's save writes the template back. False when the
// template cannot be read or the designer not opened.
bool editReportTemplate(Database& db, const QString& code, const QString& name, report::TPRExecute* exec,
                        reports::ReportSession& session, const QString& select, const QVariantList& values);

} // namespace sp
