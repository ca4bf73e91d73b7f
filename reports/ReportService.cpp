/*
 * Reads and writes report definitions in admReport together with their statistics variants in
 * admReportTotal and their parameters in admReportParam. It keeps the report's navigation entry,
 * user rights and report files, matched by the report's code and the runner form's name, in step
 * with the report, and it runs a report into the session's tables. Every change runs inside
 * db.transact, and a failed check throws DbError from inside it. runReport fills a base table from
 * either a registered procedure or the report's SELECT text. For a report marked total, it then
 * fills a second table from the chosen variant's text, which is bound against the base table.
 */
#include "reports/ReportService.h"

#include "platform/Database.h"
#include "reports/ReportProcedures.h"

#include <QDate>

namespace sp::reports {
namespace {

// The column order here must match the indexes fromRow reads.
const QString kReportColumns =
    QStringLiteral("fID, fModuleID, fCode, fName, fSqlBase, fTotal, fStoredProcedure, fAlarm, fAlarmNote");

// Flags are stored as integers; any non-zero value reads as true.
ReportDef fromRow(const QVariantList& r)
{
    ReportDef d;
    d.id = r.value(0).toLongLong();
    d.moduleId = r.value(1).toLongLong();
    d.code = r.value(2).toString();
    d.name = r.value(3).toString();
    d.sqlBase = r.value(4).toString();
    d.total = r.value(5).toInt() != 0;
    d.storedProcedure = r.value(6).toString();
    d.alarm = r.value(7).toInt() != 0;
    d.alarmNote = r.value(8).toString();
    return d;
}

// The form name that marks a report's rows in admFunction and admUserRight; those rows are tied to
// the report through its code.
constexpr const char* kRunnerForm = "frmReports";

// An argument of a procedure report converted by its parameter's type.
QVariant typedArgument(const ReportParam& p, const QString& raw)
{
    const QString v = raw.trimmed();
    if (p.type == QStringLiteral("数字") || p.type == QStringLiteral("整数")) {
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok || (p.type == QStringLiteral("整数") && d != double(qint64(d))))
            throw DbError(
                QStringLiteral("参数 %1 必须是%2: %3")
                    .arg(p.name,
                         p.type == QStringLiteral("整数") ? QStringLiteral("整数") : QStringLiteral("数字"),
                         v),
                DbError::Refused);
        return p.type == QStringLiteral("整数") ? QVariant(qint64(d)) : QVariant(d);
    }
    // A date is accepted as yyyy-MM-dd or yyyyMMdd. Every other type passes the trimmed text
    // through, even when it is empty.
    if (p.type == QStringLiteral("日期")) {
        QDate d = QDate::fromString(v, QStringLiteral("yyyy-MM-dd"));
        if (!d.isValid())
            d = QDate::fromString(v, QStringLiteral("yyyyMMdd"));
        if (!d.isValid())
            throw DbError(QStringLiteral("参数 %1 必须是日期 (yyyy-MM-dd): %2").arg(p.name, v),
                          DbError::Refused);
        return d;
    }
    return v;
}

} // namespace

// Returns nullopt when no report has the code, otherwise the first row returned.
std::optional<ReportDef> findReport(Database& db, const QString& code)
{
    const QList<QVariantList> rows =
        db.rows(QStringLiteral("select %1 from admReport where fCode = ?").arg(kReportColumns), {code});
    if (rows.isEmpty())
        return std::nullopt;
    return fromRow(rows.first());
}

std::optional<ReportDef> reportById(Database& db, qint64 id)
{
    const QList<QVariantList> rows =
        db.rows(QStringLiteral("select %1 from admReport where fID = ?").arg(kReportColumns), {id});
    if (rows.isEmpty())
        return std::nullopt;
    return fromRow(rows.first());
}

// A variant's position in this list is the variant number that runReport and settingsKey use.
QList<ReportVariant> reportVariants(Database& db, qint64 reportId)
{
    QList<ReportVariant> out;
    for (const QVariantList& r :
         db.rows(QStringLiteral(
                     "select fID, fName, fSqlTotal from admReportTotal where fReportID = ? order by fID"),
                 {reportId}))
        out.append({r.value(0).toLongLong(), r.value(1).toString(), r.value(2).toString()});
    return out;
}

// Ordered by fSeq and then fID; runReport passes procedure arguments in this order.
QList<ReportParam> reportParams(Database& db, qint64 reportId)
{
    QList<ReportParam> out;
    for (const QVariantList& r :
         db.rows(QStringLiteral("select fID, fSeq, fName, fCode, fType, fSize from "
                                "admReportParam where fReportID = ? order by fSeq, fID"),
                 {reportId}))
        out.append({r.value(0).toLongLong(), r.value(1).toInt(), r.value(2).toString(), r.value(3).toString(),
                    r.value(4).toString(), r.value(5).toInt()});
    return out;
}

// Administrators get every right without a query. Everyone else gets rights from their
// admUserRight row for this code under the runner form; with no such row, all rights keep
// ReportRights' defaults.
ReportRights reportRights(Database& db, int userId, bool isAdmin, const QString& code)
{
    ReportRights r;
    if (isAdmin) {
        r = ReportRights{true, true, true, true, true, true};
        return r;
    }
    const QList<QVariantList> rows = db.rows(
        QStringLiteral("select fAdd, fEdit, fDelete, fSearch, fPrint from admUserRight where fUserID = ? and "
                       "fCode = ? and fForm = ?"),
        {userId, code, QString::fromLatin1(kRunnerForm)});
    if (rows.isEmpty())
        return r;
    const QVariantList& row = rows.first();
    r.add = row.value(0).toInt() != 0;
    r.edit = row.value(1).toInt() != 0;
    r.del = row.value(2).toInt() != 0;
    r.search = row.value(3).toInt() != 0;
    r.print = row.value(4).toInt() != 0;
    return r;
}

// Returns an empty text when the code is usable, otherwise the reason. The checks run in order:
// empty, longer than 30 characters, a "frm" prefix in any case, another report with the code, then
// a navigation entry with it. exceptReportId is the report being renamed, or 0 for a new one.
QString checkReportCode(Database& db, const QString& code, qint64 exceptReportId)
{
    const QString c = code.trimmed();
    if (c.isEmpty())
        return QStringLiteral("报表编号不能为空");
    if (c.size() > 30)
        return QStringLiteral("报表编号不能超过 30 个字符");
    if (c.startsWith(QLatin1String("frm"), Qt::CaseInsensitive))
        return QStringLiteral("报表编号不能以 frm 开头");
    if (db.hasRows(QStringLiteral("select 1 from admReport where fCode = ? and fID <> ?"),
                   {c, exceptReportId}))
        return QStringLiteral("报表编号 %1 已经存在").arg(c);
    const QList<QVariantList> fn =
        db.rows(QStringLiteral("select fForm from admFunction where fCode = ?"), {c});
    if (!fn.isEmpty()) {
        // The report's own navigation entry may keep its code.
        const bool own = exceptReportId != 0 &&
                         fn.first().value(0).toString() == QLatin1String(kRunnerForm) &&
                         db.hasRows(QStringLiteral("select 1 from admReport where fID = ? and fCode = ?"),
                                    {exceptReportId, c});
        if (!own)
            return QStringLiteral("编号 %1 已被功能 %2 使用").arg(c, fn.first().value(0).toString());
    }
    return {};
}

// Returns the new report's id. The report starts with empty texts and flags off, and it gets an
// enabled navigation entry at the top level under the same module. The entry's name is cut to 50
// characters while the report keeps the full name.
qint64 addReport(Database& db, qint64 moduleId, const QString& code, const QString& name)
{
    const QString c = code.trimmed();
    const QString n = name.trimmed();
    qint64 id = 0;
    db.transact([&] {
        const QString why = checkReportCode(db, c, 0);
        if (!why.isEmpty())
            throw DbError(why, DbError::Refused);
        if (n.isEmpty())
            throw DbError(QStringLiteral("报表名称不能为空"), DbError::Refused);
        // New ids are one above the table's current maximum, or 1 in an empty table.
        id = db.scalar(QStringLiteral("select coalesce(max(fID), 0) + 1 from admReport")).toLongLong();
        db.exec(QStringLiteral("insert into admReport (fID, fModuleID, fCode, fName, fSqlBase, fTotal, "
                               "fStoredProcedure, fAlarm, fAlarmNote) values (?, ?, ?, ?, '', 0, '', 0, '')"),
                {id, moduleId, c, n});
        const qint64 fid =
            db.scalar(QStringLiteral("select coalesce(max(fID), 0) + 1 from admFunction")).toLongLong();
        db.exec(QStringLiteral(
                    "insert into admFunction (fID, fCode, fName, fForm, fModuleID, fParentID, fEnable) "
                    "values (?, ?, ?, ?, ?, 0, 1)"),
                {fid, c, n.left(50), QString::fromLatin1(kRunnerForm), moduleId});
    });
    return id;
}

// The old definition is read first because the navigation entry, the rights and the report files
// are found by the old code; each is moved to the new code. A report that no longer exists throws
// Conflict.
void renameReport(Database& db, qint64 reportId, const QString& code, const QString& name)
{
    const QString c = code.trimmed();
    const QString n = name.trimmed();
    db.transact([&] {
        const std::optional<ReportDef> old = reportById(db, reportId);
        if (!old)
            throw DbError(QStringLiteral("报表已被其他用户删除"), DbError::Conflict);
        const QString why = checkReportCode(db, c, reportId);
        if (!why.isEmpty())
            throw DbError(why, DbError::Refused);
        if (n.isEmpty())
            throw DbError(QStringLiteral("报表名称不能为空"), DbError::Refused);
        db.exec(QStringLiteral("update admReport set fCode = ?, fName = ? where fID = ?"), {c, n, reportId});
        db.exec(QStringLiteral("update admFunction set fCode = ?, fName = ? where fCode = ? and fForm = ?"),
                {c, n.left(50), old->code, QString::fromLatin1(kRunnerForm)});
        db.exec(QStringLiteral("update admUserRight set fCode = ? where fCode = ? and fForm = ?"),
                {c, old->code, QString::fromLatin1(kRunnerForm)});
        db.exec(QStringLiteral("update admReportFile set fForm = ? where fForm = ?"), {c, old->code});
    });
}

// Deleting a missing report does nothing. Variants and parameters go first and admReport goes
// last. Rights, the navigation entry and report files are matched by the report's code.
void deleteReport(Database& db, qint64 reportId)
{
    db.transact([&] {
        const std::optional<ReportDef> def = reportById(db, reportId);
        if (!def)
            return;
        db.exec(QStringLiteral("delete from admReportTotal where fReportID = ?"), {reportId});
        db.exec(QStringLiteral("delete from admReportParam where fReportID = ?"), {reportId});
        db.exec(QStringLiteral("delete from admUserRight where fCode = ? and fForm = ?"),
                {def->code, QString::fromLatin1(kRunnerForm)});
        db.exec(QStringLiteral("delete from admFunction where fCode = ? and fForm = ?"),
                {def->code, QString::fromLatin1(kRunnerForm)});
        db.exec(QStringLiteral("delete from admReportFile where fForm = ?"), {def->code});
        db.exec(QStringLiteral("delete from admReport where fID = ?"), {reportId});
    });
}

// Stores the report's texts and flags, then merges its variants and parameters. Rows with an id
// above 0 are updated, every stored row of this report missing from that set is deleted, and rows
// with id 0 or below are inserted. Deleting before inserting keeps the new rows, whose ids are not
// in the keep list, from being removed at once. Each update also matches fReportID, so an id that
// belongs to another report changes nothing.
void saveReport(Database& db, const ReportDef& def, const QList<ReportVariant>& variants,
                const QList<ReportParam>& params)
{
    db.transact([&] {
        if (!reportById(db, def.id))
            throw DbError(QStringLiteral("报表已被其他用户删除"), DbError::Conflict);
        // The alarm note is stored only while the alarm is on; otherwise it is cleared.
        db.exec(
            QStringLiteral("update admReport set fSqlBase = ?, fTotal = ?, fStoredProcedure = ?, fAlarm = ?, "
                           "fAlarmNote = ? where fID = ?"),
            {def.sqlBase, def.total ? 1 : 0, def.storedProcedure.trimmed(), def.alarm ? 1 : 0,
             def.alarm ? def.alarmNote : QString(), def.id});
        // The keep list starts with 0 so "not in" never gets an empty list. With no kept variants,
        // every stored variant of the report is deleted.
        QVariantList keepV{0};
        for (const ReportVariant& v : variants) {
            if (v.id > 0) {
                db.exec(QStringLiteral("update admReportTotal set fName = ?, fSqlTotal = ? where fID = ? and "
                                       "fReportID = ?"),
                        {v.name, v.sql, v.id, def.id});
                keepV << v.id;
            }
        }
        QStringList marks(keepV.size(), QStringLiteral("?"));
        db.exec(QStringLiteral("delete from admReportTotal where fReportID = ? and fID not in (%1)")
                    .arg(marks.join(QLatin1Char(','))),
                QVariantList{def.id} + keepV);
        for (const ReportVariant& v : variants)
            if (v.id <= 0)
                db.exec(QStringLiteral(
                            "insert into admReportTotal (fReportID, fName, fSqlTotal) values (?, ?, ?)"),
                        {def.id, v.name, v.sql});
        QVariantList keepP{0};
        for (const ReportParam& p : params) {
            if (p.id > 0) {
                db.exec(QStringLiteral("update admReportParam set fSeq = ?, fName = ?, fCode = ?, fType = ?, "
                                       "fSize = ? where fID = ? and fReportID = ?"),
                        {p.seq, p.name, p.code, p.type, p.size, p.id, def.id});
                keepP << p.id;
            }
        }
        marks = QStringList(keepP.size(), QStringLiteral("?"));
        db.exec(QStringLiteral("delete from admReportParam where fReportID = ? and fID not in (%1)")
                    .arg(marks.join(QLatin1Char(','))),
                QVariantList{def.id} + keepP);
        for (const ReportParam& p : params)
            if (p.id <= 0)
                db.exec(
                    QStringLiteral("insert into admReportParam (fReportID, fSeq, fName, fCode, fType, fSize) "
                                   "values (?, ?, ?, ?, ?, ?)"),
                    {def.id, p.seq, p.name, p.code, p.type, p.size});
    });
}

// Only a total report keys its settings per variant: code R1 with variant 2 gives "R1.2", while a
// plain report uses "R1" alone.
QString settingsKey(const ReportDef& def, int variant)
{
    return def.total ? def.code + QStringLiteral(".%1").arg(variant) : def.code;
}

// The session's earlier tables are dropped first. A non-empty fStoredProcedure takes precedence
// over the SELECT text. Each procedure argument is looked up by parameter name and then by code; a
// parameter found under neither gets an empty text, which typedArgument converts or refuses.
RunResult runReport(ReportSession& session, const ReportDef& def, const QList<ReportVariant>& variants,
                    const QList<ReportParam>& params, const RunRequest& request)
{
    session.dropTables();
    RunResult out;
    out.title = QStringLiteral("报表");
    BoundText base;
    if (!def.storedProcedure.trimmed().isEmpty()) {
        const ReportProcedure* proc = findReportProcedure(def.storedProcedure);
        if (!proc)
            throw DbError(QStringLiteral("%1 不是登记的报表过程").arg(def.storedProcedure.trimmed()),
                          DbError::Refused);
        QVariantList args;
        for (const ReportParam& p : params) {
            QString raw;
            if (request.arguments.contains(p.name))
                raw = request.arguments.value(p.name);
            else if (!p.code.isEmpty() && request.arguments.contains(p.code))
                raw = request.arguments.value(p.code);
            args << typedArgument(p, raw);
        }
        base = proc->build(args);
    } else {
        if (def.sqlBase.trimmed().isEmpty())
            throw DbError(QStringLiteral("报表 %1 没有定义查询语句").arg(def.name), DbError::Refused);
        // Only the placeholders scanPlaceholders finds in the text are bound, with values taken
        // from request.conditions.
        base = bindPlaceholders(def.sqlBase, scanPlaceholders(def.sqlBase), request.conditions);
    }
    out.conditions = base.conditions;
    out.statement = base.display();
    out.baseTable = session.fill(base);
    out.table = out.baseTable;
    out.settingsKey = settingsKey(def, 0);
    // The variant index is clamped: with 3 variants, a request for 5 uses variant 2 and a negative
    // one uses variant 0. The variant text is bound with use.dates set and with out.baseTable
    // passed in, and its statement is appended after ";\n". Without a variant, the title stays
    // "报表".
    if (def.total && !variants.isEmpty()) {
        const int v = qBound(0, request.variant, int(variants.size()) - 1);
        const ReportVariant& variant = variants.at(v);
        PlaceholderUse use;
        use.dates = true;
        const BoundText t = bindPlaceholders(variant.sql, use, request.conditions, out.baseTable);
        out.table = session.fill(t);
        out.title = def.name + variant.name;
        out.variantName = variant.name;
        out.settingsKey = settingsKey(def, v);
        out.statement += QStringLiteral(";\n") + t.display();
    }
    return out;
}

} // namespace sp::reports
