#pragma once
#include "reports/ReportSession.h"
#include "reports/ReportText.h"

#include <QList>
#include <QMap>
#include <QString>
#include <optional>

namespace sp {
class Database;
}

// The report catalogue and the run of a report, free of windows: the report
// window, `suanpan-cli report-run` and the tests call the same functions.
namespace sp::reports {

struct ReportDef {
    qint64 id = 0;
    qint64 moduleId = 0;
    QString code;
    QString name;
    QString sqlBase;
    bool total = false;
    QString storedProcedure;
    bool alarm = false;
    QString alarmNote;
};

struct ReportVariant {
    qint64 id = 0;
    QString name;
    QString sql;
};

struct ReportParam {
    qint64 id = 0;
    int seq = 0;
    QString name;
    QString code;
    QString type; // "字符", "日期", "数字", "整数"
    int size = 0;
};

std::optional<ReportDef> findReport(Database& db, const QString& code);
std::optional<ReportDef> reportById(Database& db, qint64 id);
QList<ReportVariant> reportVariants(Database& db, qint64 reportId);
QList<ReportParam> reportParams(Database& db, qint64 reportId);

// The five switches of a report for a user: every one for the
// administrator; otherwise the admUserRight row of the report's navigation
// entry (fCode = report code); no row, no right.
struct ReportRights {
    bool add = false;
    bool edit = false;
    bool del = false;
    bool search = false;
    bool print = false;
    bool admin = false; // may design the report and save its definition
};
ReportRights reportRights(Database& db, int userId, bool isAdmin, const QString& code);

// --- the catalogue (administrator) -----------------------------------------

// Adds a report to a group with its navigation entry (admFunction, fForm
// "frmReports", fCode = code) in one transaction. The code is required,
// unique among reports and navigation entries, and may not begin with
// "frm" (those are window names). Returns the new report's fID. Throws
// DbError(Refused) with the reason.
qint64 addReport(Database& db, qint64 moduleId, const QString& code, const QString& name);
// New code and name of a report and of its navigation entry, rights and templates.
void renameReport(Database& db, qint64 reportId, const QString& code, const QString& name);
// The report with its variants, parameters, navigation entry, rights and
// templates, in one transaction.
void deleteReport(Database& db, qint64 reportId);
// Stores the definition (text, flags, procedure, alert note), the
// variants and the parameters as given, in one transaction. Variants and
// parameters with fID 0 are added, others updated, missing ones removed.
void saveReport(Database& db, const ReportDef& def, const QList<ReportVariant>& variants,
                const QList<ReportParam>& params);

// The reason a code cannot be used, or an empty text.
QString checkReportCode(Database& db, const QString& code, qint64 exceptReportId = 0);

// --- running ----------------------------------------------------------------

struct RunRequest {
    Conditions conditions;
    int variant = 0; // index into the report's variants (statistics reports)
    // Arguments of a procedure report, by parameter name or code.
    QMap<QString, QString> arguments;
};

struct RunResult {
    QString baseTable;   // the base query's table
    QString table;       // what is shown: the base table or the variant's
    QString conditions;  // "日期范围:…" with partner and free texts
    QString title;       // "报表", or the name and the variant for statistics reports
    QString settingsKey; // the key of the shown result's widths and formats
    QString variantName;
    QString statement; // what ran, values shown as literals (for the log)
};

// Runs the report on the session: its text with the conditions bound, or
// its registered report procedure with the arguments bound by type; then
// the chosen statistics variant over the base table. The tables of the
// previous run are dropped first. Throws DbError with the reason (refused
// texts, the database's messages, a bad argument).
RunResult runReport(ReportSession& session, const ReportDef& def, const QList<ReportVariant>& variants,
                    const QList<ReportParam>& params, const RunRequest& request);

// Settings key of a report: per report code and variant.
QString settingsKey(const ReportDef& def, int variant);

} // namespace sp::reports
