// Clearing procedures of the maintenance window: business data of a date
// range or of all days, and master data once no bill is left. Each runs in
// the caller's one transaction and leaves an audit row; what it cannot clear
// without breaking what stays (a later bill drawing on a cleared one, stock
// that would go below zero) it refuses, naming both bills, with nothing done.
#include "accountdb/BillKinds.h"
#include "accountdb/Procedures.h"
#include "platform/Dialect.h"

#include <QDate>
#include <QSet>
#include <QSqlRecord>

namespace sp::accountdb {
namespace {

const QString kTemp = QStringLiteral("tmpClearBill");

[[noreturn]] void refuse(const QString& message)
{
    throw DbError(message, DbError::Refused);
}

// "@Period": the begin and end dates as "yyyymmdd" each, 16 digits.
QPair<QString, QString> periodOf(const ProcParams& p)
{
    const QString text = p.text(QStringLiteral("@Period")).trimmed();
    const QDate beg = QDate::fromString(text.left(8), QStringLiteral("yyyyMMdd"));
    const QDate end = QDate::fromString(text.mid(8), QStringLiteral("yyyyMMdd"));
    if (text.size() != 16 || !beg.isValid() || !end.isValid())
        refuse(
            QStringLiteral("日期范围不正确: “%1”（应为开始和结束日期各8位，如 2024030120240331）").arg(text));
    if (beg > end)
        refuse(QStringLiteral("开始日期 %1 晚于结束日期 %2")
                   .arg(beg.toString(Qt::ISODate), end.toString(Qt::ISODate)));
    return {beg.toString(Qt::ISODate), end.toString(Qt::ISODate)};
}

// The bill kinds whose tables this account database has.
QList<const billkinds::KindInfo*> presentKinds(Database& db)
{
    const QStringList tables = db.tableNames();
    QList<const billkinds::KindInfo*> out;
    for (const billkinds::KindInfo& k : billkinds::all())
        if (tables.contains(k.masterTable().toLower()) && tables.contains(k.detailTable().toLower()))
            out << &k;
    return out;
}

QString inRange(const QString& column)
{
    return QStringLiteral("substr(%1, 1, 10) between ? and ?").arg(column);
}

void audit(Database& db, const ProcParams& p, const QString& notes)
{
    db.exec(QStringLiteral(
                "insert into admAuditLog (fKind, fBillID, fNo, fAction, fUserID, fUserName, fTime, fNotes) "
                "values ('Clear', 0, '', '清除', ?, ?, %1, ?)")
                .arg(dialect::now(db.backend())),
            {p.integer(QStringLiteral("@UserID")), p.text(QStringLiteral("@UserName")), notes.left(1000)});
}

QString billWords(const QString& caption, const QString& no, const QString& date)
{
    return QStringLiteral("%1 %2（%3）").arg(caption, no, date.left(10));
}

QString captionOf(const QString& billName)
{
    const billkinds::KindInfo* k = billkinds::find(billName);
    return k ? k->caption : billName;
}

// A bill outside the range whose lines were drawn from a bill inside it.
void refuseDrawnOn(Database& db, const QList<const billkinds::KindInfo*>& kinds, const QString& beg,
                   const QString& end)
{
    QSet<QString> present;
    for (const auto* k : kinds)
        present.insert(k->billName);
    for (const auto* k : kinds) {
        for (const billkinds::SourceLink& s : k->sources) {
            const QSqlRecord det =
                db.qdb().record(db.isPostgres() ? k->detailTable().toLower() : k->detailTable());
            if (!present.contains(s.billName) || det.indexOf(s.idColumn) < 0)
                continue;
            // Keys of different source kinds overlap (an order and a contract
            // may share one); a line naming its source's number names which.
            const QString sameNo = det.indexOf(s.noColumn) < 0
                                       ? QString()
                                       : QStringLiteral(" and (d.%1 is null or d.%1 = '' or d.%1 = s.fNo)")
                                             .arg(checkedIdentifier(s.noColumn));
            const QList<QVariantList> r = db.rows(
                QStringLiteral(
                    "select m.fNo, m.fDate, s.fNo, s.fDate from %1 d join %2 m on m.fID = d.fID "
                    "join %3 s on s.fID = d.%4%7 where %5 and not (%6) order by m.fDate, m.fNo limit 1")
                    .arg(k->detailTable(), k->masterTable(), s.billName + QStringLiteral("Mas"),
                         checkedIdentifier(s.idColumn), inRange(QStringLiteral("s.fDate")),
                         inRange(QStringLiteral("m.fDate")), sameNo),
                {beg, end, beg, end});
            if (!r.isEmpty())
                refuse(QStringLiteral("%1 引用了要清除的 %2，不能清除；请把日期范围扩大到包含它。")
                           .arg(billWords(k->caption, r.first().value(0).toString(),
                                          r.first().value(1).toString()),
                                billWords(captionOf(s.billName), r.first().value(2).toString(),
                                          r.first().value(3).toString())));
        }
    }
}

// Stock rows that hold enough now but would go below zero without the
// movements of the cleared bills: a bill that stays issued what a cleared one
// received.
void refuseNegativeStock(Database& db)
{
    const QString joined = QStringLiteral("from InvStorageIO io left join %1 c on c.fBillName = io.fBillName "
                                          "and c.fID = io.fBillID ")
                               .arg(kTemp);
    const QList<QVariantList> row =
        db.rows(QStringLiteral(
                    "select io.fItemID, io.fStoreID, io.fUnitID, io.fBatchNo %1"
                    "where io.fItemID not in (select fID from vSpeNoStorage) "
                    "group by io.fItemID, io.fStoreID, io.fUnitID, io.fBatchNo "
                    "having sum(case when c.fID is null then io.fQtyIn - io.fQtyOut else 0 end) < -0.0000005 "
                    "and sum(io.fQtyIn - io.fQtyOut) >= -0.0000005 "
                    "and sum(case when c.fID is null then 0 else io.fQtyIn - io.fQtyOut end) > 0.0000005 "
                    "order by io.fItemID, io.fStoreID limit 1")
                    .arg(joined));
    if (row.isEmpty())
        return;
    const QVariantList key = row.first();
    const QString where =
        QStringLiteral("io.fItemID = ? and io.fStoreID = ? and io.fUnitID = ? and io.fBatchNo = ? ");
    const QVariantList keyParams{key.value(0), key.value(1), key.value(2), key.value(3)};
    const QList<QVariantList> cleared =
        db.rows(QStringLiteral(
                    "select io.fBillName, io.fNo, io.fDate %1where %2and c.fID is not null and io.fQtyIn > 0 "
                    "order by io.fDate desc limit 1")
                    .arg(joined, where),
                keyParams);
    const QList<QVariantList> staying = db.rows(
        QStringLiteral("select io.fBillName, io.fNo, io.fDate %1where %2and c.fID is null and io.fQtyOut > 0 "
                       "order by io.fDate desc limit 1")
            .arg(joined, where),
        keyParams);
    const QList<QVariantList> names =
        db.rows(QStringLiteral("select i.fCode || ' ' || i.fName, s.fName from BasItem i, BasStore s where "
                               "i.fID = ? and s.fID = ?"),
                {key.value(0), key.value(1)});
    const auto words = [](const QList<QVariantList>& r) {
        return r.isEmpty() ? QStringLiteral("?")
                           : billWords(captionOf(r.first().value(0).toString()),
                                       r.first().value(1).toString(), r.first().value(2).toString());
    };
    refuse(QStringLiteral("%1 发出了要清除的 %2 收入的 %3（仓库 "
                          "%4），清除后库存将为负，不能清除；请把日期范围扩大到包含它。")
               .arg(words(staying), words(cleared),
                    names.isEmpty() ? QString() : names.first().value(0).toString(),
                    names.isEmpty() ? QString() : names.first().value(1).toString()));
}

// Removes the bills dated beg..end with everything they booked and rebuilds
// stock and account balances from the bills that stay.
ProcResult clearRange(Database& db, const ProcParams& p, const QString& beg, const QString& end)
{
    const QList<const billkinds::KindInfo*> kinds = presentKinds(db);
    QStringList locked;
    for (const auto* k : kinds)
        locked << k->masterTable();
    locked << QStringLiteral("InvStorageIO") << QStringLiteral("InvStorage") << QStringLiteral("CasAccountIO")
           << QStringLiteral("CasAccount") << QStringLiteral("PurPriceLog") << QStringLiteral("BasItemPrice");
    const QString lock = dialect::lockTablesExclusive(db.backend(), locked.join(QStringLiteral(", ")));
    if (!lock.isEmpty())
        db.exec(lock);

    refuseDrawnOn(db, kinds, beg, end);

    // The bills to clear, once, for every statement that follows.
    QStringList parts;
    QVariantList params;
    for (const auto* k : kinds) {
        parts << QStringLiteral("select cast('%1' as varchar(30)) as fBillName, fID, fNo, fDate, fCheckFlag "
                                "from %2 where %3")
                     .arg(k->billName, k->masterTable(), inRange(QStringLiteral("fDate")));
        params << beg << end;
    }
    db.exec(dialect::dropTempTable(db.backend(), kTemp));
    db.exec(dialect::createTempTableAs(kTemp, parts.join(QStringLiteral(" union all "))), params);

    refuseNegativeStock(db);

    // Last purchase prices the cleared orders and contracts set: taken back
    // as their un-confirm does, latest confirm first, so each one finds the
    // price it set still standing and puts back what it found.
    const QList<QVariantList> priced = db.rows(
        QStringLiteral("select c.fBillName, c.fID from %1 c join PurPriceLog l on l.fBillName = c.fBillName "
                       "and l.fBillID = c.fID where c.fCheckFlag = 1 group by c.fBillName, c.fID "
                       "order by max(l.fID) desc")
            .arg(kTemp));
    for (const QVariantList& b : priced) {
        const billkinds::KindInfo* k = billkinds::find(b.value(0).toString());
        if (!k || k->checkProcedure.isEmpty())
            continue;
        db.exec(QStringLiteral("update %1 set fCheckFlag = 0 where fID = ?").arg(k->masterTable()),
                {b.value(1)});
        callProcedure(db, k->checkProcedure,
                      {{QStringLiteral("@ID"), b.value(1)}, {QStringLiteral("@CheckFlag"), 0}});
    }

    const QString ofCleared =
        QStringLiteral("exists (select 1 from %1 c where c.fBillName = %2.fBillName and c.fID = %2.fBillID)");
    db.exec(QStringLiteral("delete from InvStorageIO where ") +
            ofCleared.arg(kTemp, QStringLiteral("InvStorageIO")));
    db.exec(QStringLiteral("delete from CasAccountIO where ") +
            ofCleared.arg(kTemp, QStringLiteral("CasAccountIO")));
    db.exec(QStringLiteral("delete from PurPriceLog where ") +
            ofCleared.arg(kTemp, QStringLiteral("PurPriceLog")));
    db.exec(QStringLiteral(
                "delete from PubCheckLog where exists (select 1 from %1 c where 'frm' || c.fBillName = "
                "PubCheckLog.fForm and c.fID = PubCheckLog.fBillID)")
                .arg(kTemp));
    QStringList counts;
    qint64 total = 0;
    for (const auto* k : kinds) {
        const qint64 n =
            db.scalar(QStringLiteral("select count(*) from %1 where fBillName = ?").arg(kTemp), {k->billName})
                .toLongLong();
        if (n == 0)
            continue;
        total += n;
        counts << QStringLiteral("%1 %2 张").arg(k->caption).arg(n);
        db.exec(QStringLiteral("delete from %1 where fID in (select fID from %2 where fBillName = ?)")
                    .arg(k->detailTable(), kTemp),
                {k->billName});
        db.exec(QStringLiteral("delete from %1 where fID in (select fID from %2 where fBillName = ?)")
                    .arg(k->masterTable(), kTemp),
                {k->billName});
        // Counters of a kind with no bill left start again.
        db.exec(QStringLiteral(
                    "delete from admBillNo where lower(fTable) = lower(?) and not exists (select 1 from %1)")
                    .arg(k->masterTable()),
                {k->masterTable()});
    }

    callProcedure(db, QStringLiteral("SppStorage"), {});
    db.exec(QStringLiteral(
        "update CasAccount set fChange = coalesce((select sum(coalesce(io.fIn, 0) - "
        "coalesce(io.fOut, 0)) from CasAccountIO io where io.fAccountID = CasAccount.fAccountID), 0)"));
    db.exec(dialect::dropTempTable(db.backend(), kTemp));

    audit(db, p,
          QStringLiteral("清除 %1 至 %2 的业务数据: %3")
              .arg(beg, end,
                   counts.isEmpty() ? QStringLiteral("没有单据") : counts.join(QStringLiteral("，"))));
    ProcResult r;
    r.outputs.insert(QStringLiteral("@Count"), total);
    r.outputs.insert(QStringLiteral("@Notes"), counts.join(QStringLiteral("，")));
    return r;
}

// SpsDelBill: the business data of the bills dated in "@Period".
ProcResult SpsDelBill(Database& db, const ProcParams& p)
{
    const auto [beg, end] = periodOf(p);
    return clearRange(db, p, beg, end);
}

// sysDelBill: all business data; the window passes "19000101" and today, so
// bills dated later (none, normally) stay and are rebuilt upon.
ProcResult sysDelBill(Database& db, const ProcParams& p)
{
    const auto [beg, end] = periodOf(p);
    return clearRange(db, p, beg, end);
}

// SpsDelInfo: the master data of trade (items, partners, stores, units and
// their types, areas and prices), once no bill is left. Users, departments,
// the chart of accounts, dictionaries, settings, reports and the audit stay.
ProcResult SpsDelInfo(Database& db, const ProcParams& p)
{
    const QList<const billkinds::KindInfo*> kinds = presentKinds(db);
    QStringList any;
    for (const auto* k : kinds)
        any << QStringLiteral("select 1 from %1").arg(k->masterTable());
    any << QStringLiteral("select 1 from InvStorageIO") << QStringLiteral("select 1 from CasAccountIO");
    if (db.hasRows(any.join(QStringLiteral(" union all "))))
        refuse(QStringLiteral("请先清除业务数据"));
    const QStringList tables = db.tableNames();
    // Children before parents.
    const char* const order[] = {
        "BasItem_Emp", "BasItemPrice", "BasItemImage", "BasBom",       "InvStorage", "TempItemStoreIO",
        "PurPriceLog", "BasItem",      "BasItemType",  "BasCpContact", "BasCpBank",  "BasCp",
        "BasCpType",   "BasArea",      "BasStore",     "BasUnit",      "BasTransit"};
    QStringList cleared;
    for (const char* t : order) {
        const QString name = QString::fromLatin1(t);
        if (!tables.contains(name.toLower()))
            continue;
        const qint64 n = db.scalar(QStringLiteral("select count(*) from %1").arg(name)).toLongLong();
        db.exec(QStringLiteral("delete from %1").arg(name));
        if (n > 0)
            cleared << QStringLiteral("%1 %2 行").arg(name).arg(n);
    }
    audit(db, p, QStringLiteral("清除基础资料: %1").arg(cleared.join(QStringLiteral("，"))));
    ProcResult r;
    r.outputs.insert(QStringLiteral("@Notes"), cleared.join(QStringLiteral("，")));
    return r;
}

// sysRefreshStock: the stock rows rebuilt from the booked movements
// (SppStorage); "@Count" tells how many rows differed from them.
ProcResult sysRefreshStock(Database& db, const ProcParams& p)
{
    const QString lock =
        dialect::lockTablesExclusive(db.backend(), QStringLiteral("InvStorageIO, InvStorage"));
    if (!lock.isEmpty())
        db.exec(lock);
    const QString rebuilt =
        QStringLiteral("select fItemID, fStoreID, fUnitID, fBatchNo, round(cast(sum(fQtyIn - fQtyOut) as "
                       "numeric), 6) as fQty, "
                       "round(cast(sum(fAmtIn - fAmtOut) as numeric), 6) as fAmt from InvStorageIO "
                       "group by fItemID, fStoreID, fUnitID, fBatchNo "
                       "having round(cast(sum(fQtyIn - fQtyOut) as numeric), 6) <> 0 "
                       "or round(cast(sum(fAmtIn - fAmtOut) as numeric), 6) <> 0");
    const QString stored =
        QStringLiteral("select fItemID, fStoreID, fUnitID, fBatchNo, fQty, fAmt from InvStorage");
    const qint64 differing =
        db.scalar(QStringLiteral("select count(*) from (select fItemID, fStoreID, fUnitID, fBatchNo from "
                                 "(%1 except %2) a union select fItemID, fStoreID, fUnitID, fBatchNo from "
                                 "(%2 except %1) b) x")
                      .arg(stored, rebuilt))
            .toLongLong();
    callProcedure(db, QStringLiteral("SppStorage"), {});
    audit(db, p, QStringLiteral("更新最新库存: 更正 %1 行").arg(differing));
    ProcResult r;
    r.outputs.insert(QStringLiteral("@Count"), differing);
    return r;
}

} // namespace

void registerClearingProcedures(ProcRegistry& reg)
{
    reg.add(QStringLiteral("sysRefreshStock"), sysRefreshStock);
    reg.add(QStringLiteral("SpsDelBill"), SpsDelBill);
    reg.add(QStringLiteral("sysDelBill"), sysDelBill);
    reg.add(QStringLiteral("SpsDelInfo"), SpsDelInfo);
}

} // namespace sp::accountdb
