// The reports every account database starts with, in the group "报表中心",
// each with its navigation entry (fForm "frmReports", fCode = the report's
// code), and on PostgreSQL the role report texts run as. The texts run on
// both backends as written: standard functions only (coalesce, substr,
// case), dates compared as the stored "yyyy-MM-dd" texts.
#include "accountdb/BillKinds.h"
#include "accountdb/Seed.h"
#include "platform/Database.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>

namespace sp::accountdb {
namespace {

// One extra view of a report, written to admReportTotal as its fName and fSqlTotal; the views
// shown select from #基本查询 and group its columns by 仓库 or 类别.
struct SeedVariant {
    const char* name;
    const char* sql;
};

// One parameter row for admReportParam; its fSeq is not stored here but comes from its position in
// the list, counted from 1 in seedReports.
struct SeedParam {
    const char* name;
    const char* code;
    const char* type;
    // Field length written to fSize; the entries shown use 50 for text and 10 for dates, the
    // length of a "yyyy-MM-dd" text.
    int size;
};

// One admReport row with its variants and parameters; the defaulted members let plain reports such
// as 0604 to 0611 give only code, name and query text.
struct SeedReport {
    const char* code;
    const char* name;
    // Left empty (QString()) when the report runs a stored procedure instead, as 0603 does with
    // "exec RptItemStoreIO".
    QString sql;
    // Written as 1 or 0 into fTotal; among the entries in reports() only 0602 sets it.
    bool total = false;
    const char* procedure = "";
    // Written as 1 or 0 into fAlarm together with alarmNote; only 0612 sets it.
    bool alarm = false;
    const char* alarmNote = "";
    QList<SeedVariant> variants = {};
    QList<SeedParam> params = {};
};

// "case io.fBillName when 'PurOrderin' then '采购入库单' … end": the bill
// kind's caption instead of its internal name.
QString billCaption(const QString& column)
{
    // One "when … then" pair is added per bill kind, in the order billkinds::all() returns them,
    // so every kind listed there gets its caption in the report.
    QString s = QStringLiteral("case ") + column;
    for (const billkinds::KindInfo& k : billkinds::all())
        s += QStringLiteral(" when '%1' then '%2'").arg(k.billName, k.caption);
    // The else branch keeps rows of a bill kind not listed in billkinds::all() visible under their
    // internal name instead of turning the column to null.
    return s + QStringLiteral(" else ") + column + QStringLiteral(" end");
}

// in = true picks fQtyIn and fAmtIn, false picks fQtyOut and fAmtOut, so reports 0605 and 0606
// share one text and differ only in these columns.
QString movements(bool in)
{
    const QString qty = in ? QStringLiteral("io.fQtyIn") : QStringLiteral("io.fQtyOut");
    const QString amt = in ? QStringLiteral("io.fAmtIn") : QStringLiteral("io.fAmtOut");
    // %2 appears twice and arg replaces both, so the where clause "%2 <> 0" drops rows that moved
    // only the other way; a receipt row has fQtyOut 0 and so is left out of the stock-out report.
    // The multi-argument arg fills all markers in one pass, so the caption text is not scanned
    // again for markers.
    return QStringLiteral(
               "select substr(io.fDate, 1, 10) as 日期, io.fNo as 单号, %1 as 单据, s.fName as 仓库, "
               "i.fCode as 品号, i.fName as 品名, coalesce(i.fUnit, '') as 单位, %2 as 数量, io.fPrice as "
               "单价, "
               "%3 as 金额 "
               "from InvStorageIO io join BasItem i on i.fID = io.fItemID join BasStore s on s.fID = "
               "io.fStoreID "
               "where %2 <> 0 and substr(io.fDate, 1, 10) between '开始日期' and '截止日期' "
               "order by io.fDate, io.fNo, io.fSeq")
        .arg(billCaption(QStringLiteral("io.fBillName")), qty, amt);
}

// Builds one select per bill kind from that kind's master table, keeping only bills with
// fCheckFlag = 0, so report 0613 lists every unconfirmed bill across the kinds of
// billkinds::all().
QString pendingBills()
{
    QStringList parts;
    for (const billkinds::KindInfo& k : billkinds::all())
        parts << QStringLiteral("select '%1' as 单据类型, fNo as 单号, substr(fDate, 1, 10) as 日期, "
                                "coalesce(fAmount, 0) as 金额 from %2 where fCheckFlag = 0")
                     .arg(k.caption, k.masterTable());
    // The order by stands after the last select and so sorts the whole union; the numbers are
    // column positions: date, then bill number, then kind caption.
    return parts.join(QStringLiteral(" union all ")) + QStringLiteral(" order by 3, 2, 1");
}

// Built anew on each call; the entries fill SeedReport in member order (code, name, sql, total,
// procedure, alarm, alarmNote, variants, params), so 0603 must give the empty values positionally
// to reach its parameters. The texts keep marks such as '开始日期', '截止日期' and '%:品号%' inside quoted
// literals, and seedReports stores them unchanged.
QList<SeedReport> reports()
{
    // In 0604 the opening quantity sums movements dated before 开始日期 and the balance sums all
    // movements up to 截止日期. Example: 100 received before the start and 30 issued inside the period
    // give 期初 100, 收入 0, 发出 30, 结存 70. In 0611 the date test sits in the left join's on clause, so
    // a supplier with no entries still appears, with coalesce turning its sums into 0. In 0612 the
    // where clause passes only items outside their limits, so the else of 提示 is reached only for
    // stock above fQtyMax.
    return {
        {"0602",
         "库存余额表",
         QStringLiteral(
             "select s.fName as 仓库, coalesce(t.fName, '') as 类别, i.fCode as 品号, i.fName as 品名, "
             "coalesce(i.fSpec, '') as 型号, coalesce(i.fUnit, '') as 单位, v.fBatchNo as 批号, v.fQty as "
             "数量, "
             "v.fAmt as 金额 "
             "from InvStorage v join BasItem i on i.fID = v.fItemID join BasStore s on s.fID = v.fStoreID "
             "left join BasItemType t on t.fID = i.fTypeID "
             "where i.fCode like '%:品号%' and i.fName like '%:品名%' "
             "order by i.fCode, s.fName, v.fBatchNo"),
         true,
         "",
         false,
         "",
         {{"明细", "select * from #基本查询"},
          {"按仓库",
           "select 仓库, sum(数量) as 数量, sum(金额) as 金额 from #基本查询 group by 仓库 order by 仓库"},
          {"按货品类别",
           "select 类别, sum(数量) as 数量, sum(金额) as 金额 from #基本查询 group by 类别 order by 类别"}}},
        {"0603",
         "货品收发明细账",
         QString(),
         false,
         "exec RptItemStoreIO",
         false,
         "",
         {},
         {{"货品", "ItemCode", "字符", 50},
          {"仓库", "Store", "字符", 50},
          {"起始日期", "BegDate", "日期", 10},
          {"截止日期", "EndDate", "日期", 10}}},
        {"0604", "库存收发汇总表",
         QStringLiteral(
             "select s.fName as 仓库, i.fCode as 品号, i.fName as 品名, coalesce(i.fUnit, '') as 单位, "
             "sum(case when substr(io.fDate, 1, 10) < '开始日期' then io.fQtyIn - io.fQtyOut else 0 end) "
             "as 期初数量, "
             "sum(case when substr(io.fDate, 1, 10) >= '开始日期' then io.fQtyIn else 0 end) as 收入数量, "
             "sum(case when substr(io.fDate, 1, 10) >= '开始日期' then io.fQtyOut else 0 end) as 发出数量, "
             "sum(io.fQtyIn - io.fQtyOut) as 结存数量, sum(io.fAmtIn - io.fAmtOut) as 结存金额 "
             "from InvStorageIO io join BasItem i on i.fID = io.fItemID join BasStore s on s.fID = "
             "io.fStoreID "
             "where substr(io.fDate, 1, 10) <= '截止日期' "
             "group by s.fName, i.fCode, i.fName, i.fUnit order by i.fCode, s.fName")},
        {"0605", "入库明细表", movements(true)},
        {"0606", "出库明细表", movements(false)},
        {"0607", "采购订单明细表",
         QStringLiteral(
             "select substr(m.fDate, 1, 10) as 日期, m.fNo as 单号, c.fName as 供应商, i.fCode as 品号, "
             "i.fName as 品名, coalesce(i.fUnit, '') as 单位, d.fQty as 数量, d.fPrice as 单价, d.fAmount as "
             "金额, "
             "coalesce(d.fIOQty, 0) as 已执行数量, "
             "case when m.fCheckFlag = 1 then '已审核' else '未审核' end as 状态 "
             "from PurOrderMas m join PurOrderDet d on d.fID = m.fID join BasCp c on c.fID = m.fCpID "
             "join BasItem i on i.fID = d.fItemID "
             "where c.fName like '%:供应商%' and substr(m.fDate, 1, 10) between '开始日期' and '截止日期' "
             "order by m.fDate, m.fNo, d.fSeq")},
        {"0608", "未完成采购订单",
         QStringLiteral(
             "select substr(m.fDate, 1, 10) as 日期, m.fNo as 单号, c.fName as 供应商, i.fCode as 品号, "
             "i.fName as 品名, coalesce(i.fUnit, '') as 单位, d.fQty as 订货数量, "
             "coalesce(d.fIOQty, 0) as 已执行数量, d.fQty - coalesce(d.fIOQty, 0) as 未执行数量, "
             "d.fPrice as 单价, (d.fQty - coalesce(d.fIOQty, 0)) * d.fPrice as 未执行金额 "
             "from PurOrderMas m join PurOrderDet d on d.fID = m.fID join BasCp c on c.fID = m.fCpID "
             "join BasItem i on i.fID = d.fItemID "
             "where m.fCheckFlag = 1 and m.fFinishFlag = 0 and d.fQty > coalesce(d.fIOQty, 0) "
             "and c.fName like '%:供应商%' "
             "order by m.fDate, m.fNo, d.fSeq")},
        {"0609", "采购合同一览",
         QStringLiteral(
             "select substr(m.fDate, 1, 10) as 日期, m.fNo as 合同号, coalesce(c.fName, '') as 供应商, "
             "coalesce(m.fShipDate, '') as 交货日期, m.fAmount as 金额, "
             "case when m.fCheckFlag = 1 then '已审核' else '未审核' end as 审核, "
             "case when m.fFinishFlag = 1 then '已结案' else '' end as 结案, coalesce(m.fRemarks, '') as "
             "备注 "
             "from PurContractMas m left join BasCp c on c.fID = m.fCpID "
             "where substr(m.fDate, 1, 10) between '开始日期' and '截止日期' "
             "order by m.fDate, m.fNo")},
        {"0610", "请购单明细",
         QStringLiteral(
             "select substr(m.fDate, 1, 10) as 日期, m.fNo as 单号, coalesce(p.fName, '') as 部门, "
             "i.fCode as 品号, i.fName as 品名, coalesce(i.fUnit, '') as 单位, d.fQty as 数量, "
             "coalesce(d.fIOQty, 0) as 已订数量, coalesce(d.fDescription, '') as 说明, "
             "case when m.fCheckFlag = 1 then '已审核' else '未审核' end as 状态 "
             "from PurPlanMas m join PurPlanDet d on d.fID = m.fID join BasItem i on i.fID = d.fItemID "
             "left join BasDept p on p.fID = m.fDeptID "
             "where substr(m.fDate, 1, 10) between '开始日期' and '截止日期' "
             "order by m.fDate, m.fNo, d.fSeq")},
        {"0611", "供应商应付余额",
         QStringLiteral(
             "select c.fCode as 编号, c.fName as 供应商, coalesce(c.fOriginSum, 0) as 期初应付, "
             "coalesce(sum(a.fD), 0) as 增加, coalesce(sum(a.fC), 0) as 减少, "
             "coalesce(c.fOriginSum, 0) + coalesce(sum(a.fD), 0) - coalesce(sum(a.fC), 0) as 应付余额 "
             "from BasCp c left join vPurApm a on a.fCpID = c.fID and substr(a.fDate, 1, 10) <= '截止日期' "
             "where (c.fCp = 'P' or c.fIsComplex = 1) and c.fFlag <> 'X' "
             "group by c.fID, c.fCode, c.fName, c.fOriginSum order by c.fCode")},
        {"0612", "安全库存报警",
         QStringLiteral(
             "select i.fCode as 品号, i.fName as 品名, coalesce(i.fUnit, '') as 单位, i.fQtyMin as 最低库存, "
             "i.fQtyMax as 最高库存, coalesce(q.fQty, 0) as 库存数量, "
             "case when coalesce(q.fQty, 0) < i.fQtyMin then '低于最低库存' else '高于最高库存' end as 提示 "
             "from BasItem i left join (select fItemID, sum(fQty) as fQty from InvStorage group by fItemID) "
             "q "
             "on q.fItemID = i.fID "
             "where i.fFlag <> 'X' and ((i.fQtyMin > 0 and coalesce(q.fQty, 0) < i.fQtyMin) "
             "or (i.fQtyMax > 0 and coalesce(q.fQty, 0) > i.fQtyMax)) "
             "order by i.fCode"),
         false, "", true, "库存低于最低库存或高于最高库存"},
        {"0613", "待审核单据", pendingBills()},
    };
}

// The role report texts run as: it may read every table and view (also
// those an upgrade adds later) and create temporary tables, nothing else,
// and it cannot reach other users' connections (pg_terminate_backend) or
// take another role (set_config('role', …)). Where the signed-in user may
// not create roles, reports run under the user's own name, still in
// read-only transactions.
void ensureReportRole(Database& db)
{
    // Only PostgreSQL gets a report role; on the other backend nothing is created.
    if (!db.isPostgres())
        return;
    const QString database = db.scalar(QStringLiteral("select current_database()")).toString();
    const QString schema = db.scalar(QStringLiteral("select current_schema()")).toString();
    // Example: a database named "Demo-01" gives "sp_rpt_demo-01" and then "sp_rpt_demo_01"; any
    // character outside a-z, 0-9 and "_" (including non-ASCII letters) becomes "_", and the cut to
    // 63 keeps the name within PostgreSQL's identifier length.
    QString role = QStringLiteral("sp_rpt_") + database.toLower();
    role.replace(QRegularExpression(QStringLiteral("[^a-z0-9_]")), QStringLiteral("_"));
    role = role.left(63);
    QString password;
    // Four 32-bit values from the system generator, each written as 8 hex digits padded with '0',
    // give a 32-digit hexadecimal password.
    for (int i = 0; i < 4; ++i)
        password += QStringLiteral("%1").arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
    // Doubles every '"' and wraps the name in '"', the quoting SQL needs for identifiers, since
    // database and schema names come from the server as they are.
    const auto quoted = [](const QString& name) -> QString {
        QString n = name;
        n.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        return QLatin1Char('"') + n + QLatin1Char('"');
    };
    // Any DbError from a step ends up in the catch below, so seedReports finishes whether or not
    // the role could be set up.
    try {
        db.transact([&] {
            // On a rerun the role already exists, so it is altered instead: the attributes are set
            // again and the password changes to the new value stored below.
            const bool exists =
                db.hasRows(QStringLiteral("select 1 from pg_roles where rolname = ?"), {role});
            // The password is hexadecimal digits only, so it stands in the text safely.
            db.exec(QStringLiteral("%1 role %2 with login nosuperuser nocreatedb nocreaterole noinherit "
                                   "password '%3'")
                        .arg(exists ? QStringLiteral("alter") : QStringLiteral("create"), quoted(role),
                             password));
            db.exec(QStringLiteral("grant connect, temporary on database %1 to %2")
                        .arg(quoted(database), quoted(role)));
            db.exec(QStringLiteral("grant usage on schema %1 to %2").arg(quoted(schema), quoted(role)));
            db.exec(QStringLiteral("grant select on all tables in schema %1 to %2")
                        .arg(quoted(schema), quoted(role)));
            // The default privileges cover tables created later in this schema by the role running
            // this code, which the grant on all tables cannot reach.
            db.exec(QStringLiteral("alter default privileges in schema %1 grant select on tables to %2")
                        .arg(quoted(schema), quoted(role)));
            // Must follow the grant on all tables, which has just given the role select on
            // admReportRole too; revoking afterwards keeps the role from reading its own password.
            db.exec(QStringLiteral("revoke all on admReportRole from %1").arg(quoted(role)));
            // Clearing the table first keeps a single row, holding the current role name and
            // password.
            db.exec(QStringLiteral("delete from admReportRole"));
            db.exec(QStringLiteral("insert into admReportRole (fName, fPassword) values (?, ?)"),
                    {role, password});
        });
    } catch (const DbError&) {
        // No right to create roles: the reports run as the user, read-only.
    }
}

} // namespace

// Report 06 module must exist in AdmModule; without it the function returns before writing
// anything, the role included.
void seedReports(Database& db)
{
    const QVariant moduleId = db.scalar(QStringLiteral("select fID from AdmModule where fCode = '06'"));
    if (!moduleId.isValid())
        return;
    // A report whose code is already in admReport is skipped with its variants, parameters and
    // function entry, so a rerun adds only new codes and leaves stored texts as they are.
    for (const SeedReport& r : reports()) {
        const QString code = QString::fromUtf8(r.code);
        const QString name = QString::fromUtf8(r.name);
        if (db.hasRows(QStringLiteral("select 1 from admReport where fCode = ?"), {code}))
            continue;
        // The next key is the largest fID plus one, or 1 on an empty table.
        const qint64 id =
            db.scalar(QStringLiteral("select coalesce(max(fID), 0) + 1 from admReport")).toLongLong();
        db.exec(QStringLiteral("insert into admReport (fID, fModuleID, fCode, fName, fSqlBase, fTotal, "
                               "fStoredProcedure, fAlarm, fAlarmNote) values (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {id, moduleId, code, name, r.sql, r.total ? 1 : 0, QString::fromUtf8(r.procedure),
                 r.alarm ? 1 : 0, QString::fromUtf8(r.alarmNote)});
        // Variants and parameters are written only together with a newly inserted report, under
        // its new fID.
        for (const SeedVariant& v : r.variants)
            db.exec(
                QStringLiteral("insert into admReportTotal (fReportID, fName, fSqlTotal) values (?, ?, ?)"),
                {id, QString::fromUtf8(v.name), QString::fromUtf8(v.sql)});
        // Numbering restarts at 1 for each report; ++seq gives 1, 2, 3, 4 for the four parameters
        // of 0603.
        int seq = 0;
        for (const SeedParam& p : r.params)
            db.exec(QStringLiteral("insert into admReportParam (fReportID, fSeq, fName, fCode, fType, fSize) "
                                   "values (?, ?, ?, ?, ?, ?)"),
                    {id, ++seq, QString::fromUtf8(p.name), QString::fromUtf8(p.code),
                     QString::fromUtf8(p.type), p.size});
        // The navigation entry is checked by code on its own, so a report whose admFunction row
        // already exists does not get a second one; new entries go at the top level (fParentID 0)
        // and enabled.
        if (!db.hasRows(QStringLiteral("select 1 from admFunction where fCode = ?"), {code}))
            db.exec(QStringLiteral("insert into admFunction (fID, fCode, fName, fForm, fModuleID, fParentID, "
                                   "fEnable) values (?, ?, ?, 'frmReports', ?, 0, 1)"),
                    {db.scalar(QStringLiteral("select coalesce(max(fID), 0) + 1 from admFunction")), code,
                     name, moduleId});
    }
    // Runs on every call that found module 06, so each such call sets a new password for the role.
    ensureReportRole(db);
}

} // namespace sp::accountdb
