// The closing procedures: SppPostPeriod, SppFinTotal, SppCstTotal and
// SppPost (@Period = fProcBeg followed by fProcEnd), and the closing and
// reopening that run them in one transaction.
//
// Locks: every procedure takes the period rows FOR UPDATE on PostgreSQL in
// ascending fProcBeg, from the first period up to its own (closing) or from
// its own to the last (reopening). The bill service share-locks the period of
// a bill's date for the whole of a save or confirm, so a bill racing a close
// either commits first and is in the totals, or waits and is then refused.
// SQLite's write transaction serialises both already.
//
// Totals are rewritten, never added to: each procedure deletes the period's
// rows and inserts them again with one set-based statement, so running one
// twice on an open period gives the same rows.
#include "accountdb/PeriodClosing.h"

#include "accountdb/BillKinds.h"
#include "accountdb/Procedures.h"
#include "platform/Dialect.h"

#include <QDate>

namespace sp::accountdb {
namespace closing {
namespace {

Period periodOf(const QVariantList& r)
{
    Period p;
    p.id = r.value(0).toLongLong();
    p.period = r.value(1).toString().trimmed();
    p.begin = r.value(2).toString().trimmed();
    p.end = r.value(3).toString().trimmed();
    p.procBeg = r.value(4).toString().trimmed();
    p.procEnd = r.value(5).toString().trimmed();
    p.closed = r.value(6).toInt() != 0;
    return p;
}

const char* kPeriodColumns = "fID, fPeriod, fPeriodBeg, fPeriodEnd, fProcBeg, fProcEnd, fProcFlag";

DbError refused(const QString& message)
{
    return DbError(message, DbError::Refused);
}

// Dates are texts "yyyy-mm-dd[ hh:mm:ss]": everything of the last day sorts
// below the day followed by "~".
QString afterDay(const QString& day)
{
    return day + QLatin1Char('~');
}

// The period rows from the first one up to the one @Period names, locked in
// ascending order; the named one last.
QList<Period> lockUpTo(Database& db, const QString& arg)
{
    const QList<QVariantList> r =
        db.rows(QStringLiteral("select %1 from SpePost where fProcBeg <= (select max(fProcBeg) from SpePost "
                               "where trim(fProcBeg) || trim(fProcEnd) = ?) order by fProcBeg, fID%2")
                    .arg(QLatin1String(kPeriodColumns), dialect::lockRows(db.backend())),
                {arg.trimmed()});
    QList<Period> out;
    for (const QVariantList& row : r)
        out << periodOf(row);
    if (out.isEmpty() || out.last().procBeg + out.last().procEnd != arg.trimmed())
        throw refused(QStringLiteral("结帐期间不存在: %1").arg(arg.trimmed()));
    return out;
}

// The period @Period names, locked, and still open: totals of a closed period stay as they were closed.
Period openPeriod(Database& db, const ProcParams& p)
{
    const Period period = lockUpTo(db, p.text(QStringLiteral("@Period"))).last();
    if (period.closed)
        throw refused(QStringLiteral("期间 %1 已结帐!").arg(period.period));
    return period;
}

// Receivables from vSalArm and payables from vPurApm, as the partner balance
// of every window reads them: the opening balance (BasCp.fOriginSum) at the
// company's cut-off date (admParam "CpBalanceDate"), then the ledger entries
// after it. A partner appears with any entry up to the period's end, or with
// an opening balance on its side.
ProcResult sppFinTotal(Database& db, const ProcParams& params)
{
    const Period period = openPeriod(db, params);
    const QString cutoff =
        db.scalar(QStringLiteral(
                      "select fValue from admParam where fUserCode = 'Admin' and fCode = 'CpBalanceDate'"))
            .toString()
            .trimmed()
            .left(10);
    db.exec(QStringLiteral("delete from SpeFinTotal where fPeriod = ?"), {period.period});
    const struct {
        const char* kind;
        const char* view;
        const char* side;
    } ledgers[] = {{"AR", "vSalArm", "C"}, {"AP", "vPurApm", "P"}};
    for (const auto& l : ledgers) {
        QVariantList args{period.period, QLatin1String(l.kind), period.begin,
                          period.begin,  period.begin,          afterDay(period.end)};
        QString after;
        if (!cutoff.isEmpty()) {
            after = QStringLiteral(" and substr(fDate, 1, 10) > ?");
            args << cutoff;
        }
        args << QLatin1String(l.side);
        const QString open = QStringLiteral("coalesce(c.fOriginSum, 0) + coalesce(t.fBefore, 0)");
        db.exec(
            QStringLiteral(
                "insert into SpeFinTotal (fPeriod, fKind, fCpID, fOpen, fDebit, fCredit, fClose) "
                "select ?, ?, c.fID, round(cast(%1 as numeric), 2), "
                "round(cast(coalesce(t.fD, 0) as numeric), 2), round(cast(coalesce(t.fC, 0) as numeric), 2), "
                "round(cast(%1 + coalesce(t.fD, 0) - coalesce(t.fC, 0) as numeric), 2) "
                "from BasCp c left join (select fCpID, "
                "sum(case when fDate < ? then fD - fC else 0 end) as fBefore, "
                "sum(case when fDate >= ? then fD else 0 end) as fD, "
                "sum(case when fDate >= ? then fC else 0 end) as fC "
                "from %2 where fDate < ?%3 group by fCpID) t on t.fCpID = c.fID "
                "where t.fCpID is not null or (coalesce(c.fOriginSum, 0) <> 0 and c.fCp = ?)")
                .arg(open, QLatin1String(l.view), after),
            args);
    }
    return {};
}

// Per stock row (item, store, unit, batch): opening, in, out and closing
// quantity and value from the movements, exact to 6 decimals. Rows that were
// empty before the period and did not move in it are left out.
ProcResult sppCstTotal(Database& db, const ProcParams& params)
{
    const Period period = openPeriod(db, params);
    db.exec(QStringLiteral("delete from SpeCstTotal where fPeriod = ?"), {period.period});
    const QString qty = QStringLiteral("coalesce(fQtyIn, 0) - coalesce(fQtyOut, 0)");
    const QString amt = QStringLiteral("coalesce(fAmtIn, 0) - coalesce(fAmtOut, 0)");
    const auto before = [](const QString& e) {
        return QStringLiteral("sum(case when fDate < ? then %1 else 0 end)").arg(e);
    };
    const auto within = [](const QString& e) {
        return QStringLiteral("sum(case when fDate >= ? then coalesce(%1, 0) else 0 end)").arg(e);
    };
    db.exec(
        QStringLiteral("insert into SpeCstTotal (fPeriod, fItemID, fStoreID, fUnitID, fBatchNo, fQtyOpen, "
                       "fQtyIn, fQtyOut, fQtyClose, fAmtOpen, fAmtIn, fAmtOut, fAmtClose) "
                       "select ?, fItemID, fStoreID, fUnitID, fBatchNo, round(%1, 6), round(%2, 6), "
                       "round(%3, 6), round(sum(%4), 6), round(%5, 6), round(%6, 6), round(%7, 6), "
                       "round(sum(%8), 6) from InvStorageIO where fDate < ? "
                       "group by fItemID, fStoreID, fUnitID, fBatchNo "
                       "having sum(case when fDate >= ? then 1 else 0 end) > 0 or round(%1, 6) <> 0 "
                       "or round(%5, 6) <> 0")
            .arg(before(qty), within(QStringLiteral("fQtyIn")), within(QStringLiteral("fQtyOut")), qty,
                 before(amt), within(QStringLiteral("fAmtIn")), within(QStringLiteral("fAmtOut")), amt),
        {period.period, period.begin, period.begin, period.begin, period.begin, period.begin, period.begin,
         afterDay(period.end), period.begin, period.begin, period.begin});
    return {};
}

// The bills of kinds with an effect that are still unconfirmed in the
// period, "采购入库单 PI0001" and so on (the first few): they could never be
// confirmed once it is closed.
QStringList unconfirmedBills(Database& db, const Period& period)
{
    QStringList parts;
    QVariantList args;
    for (const billkinds::KindInfo& k : billkinds::all()) {
        if (!k.hasEffect())
            continue;
        parts << QStringLiteral("select cast(? as varchar(40)) as fKind, fNo, %1 as fDate from %2 "
                                "where fCheckFlag = 0 and %1 >= ? and %1 < ?")
                     .arg(checkedIdentifier(k.dateColumn), checkedIdentifier(k.masterTable()));
        args << k.caption << period.begin << afterDay(period.end);
    }
    QStringList out;
    if (parts.isEmpty())
        return out;
    const QList<QVariantList> rows =
        db.rows(QStringLiteral("select fKind, fNo from (%1) t order by fDate, fKind, fNo limit 6")
                    .arg(parts.join(QStringLiteral(" union all "))),
                args);
    for (const QVariantList& r : rows)
        out << r.value(0).toString() + QLatin1Char(' ') + r.value(1).toString().trimmed();
    return out;
}

// Marks the period closed, in order and only without unconfirmed bills.
ProcResult sppPost(Database& db, const ProcParams& params)
{
    const QList<Period> rows = lockUpTo(db, params.text(QStringLiteral("@Period")));
    const Period& period = rows.last();
    if (period.closed)
        throw refused(QStringLiteral("期间 %1 已结帐!").arg(period.period));
    for (qsizetype i = 0; i + 1 < rows.size(); ++i)
        if (!rows.at(i).closed)
            throw refused(QStringLiteral("上一期间尚未结帐! 期间 %1").arg(rows.at(i).period));
    const QStringList pending = unconfirmedBills(db, period);
    if (!pending.isEmpty())
        throw refused(QStringLiteral("期间 %1 还有未审核的单据, 不能结帐: %2")
                          .arg(period.period, pending.join(QStringLiteral(", "))));
    db.exec(QStringLiteral("update SpePost set fProcFlag = 1, fPostTime = %1, fPostUser = ? where fID = ?")
                .arg(dialect::now(db.backend())),
            {params.text(QStringLiteral("@User")).left(50), period.id});
    return {};
}

// One row per month from the month of the first bill with an effect to the
// current one, in one statement; months already there stay as they are.
ProcResult sppPostPeriod(Database& db, const ProcParams&)
{
    const QDate today = QDate::fromString(
        db.scalar(QStringLiteral("select %1").arg(dialect::now(db.backend()))).toString().left(10),
        QStringLiteral("yyyy-MM-dd"));
    if (!today.isValid())
        throw DbError(QStringLiteral("服务器日期不正确"));
    QStringList firsts;
    for (const billkinds::KindInfo& k : billkinds::all())
        if (k.hasEffect())
            firsts << QStringLiteral("select min(%1) as d from %2")
                          .arg(checkedIdentifier(k.dateColumn), checkedIdentifier(k.masterTable()));
    QDate first = today;
    if (!firsts.isEmpty()) {
        const QDate d = QDate::fromString(
            db.scalar(
                  QStringLiteral("select min(d) from (%1) t").arg(firsts.join(QStringLiteral(" union all "))))
                .toString()
                .left(10),
            QStringLiteral("yyyy-MM-dd"));
        if (d.isValid() && d < today)
            first = d;
    }
    QStringList values;
    QVariantList args;
    for (QDate m(first.year(), first.month(), 1); m <= today; m = m.addMonths(1)) {
        const QDate last = m.addDays(m.daysInMonth() - 1);
        values << QStringLiteral("(?, ?, ?, ?, ?, 0, 0)");
        args << m.toString(QStringLiteral("yyyy-MM")) << m.toString(Qt::ISODate) << last.toString(Qt::ISODate)
             << m.toString(QStringLiteral("yyyyMMdd")) << last.toString(QStringLiteral("yyyyMMdd"));
    }
    db.exec(
        QStringLiteral("insert into SpePost (fPeriod, fPeriodBeg, fPeriodEnd, fProcBeg, fProcEnd, fProcFlag, "
                       "fPostFlag) values %1 on conflict (fPeriod) do nothing")
            .arg(values.join(QStringLiteral(", "))),
        args);
    return {};
}

} // namespace

void postPeriods(Database& db)
{
    callProcedure(db, QStringLiteral("SppPostPeriod"), {});
}

QString procedureArgument(const Period& p)
{
    return p.procBeg + p.procEnd;
}

Period periodNamed(Database& db, const QString& period)
{
    const QList<QVariantList> r =
        db.rows(QStringLiteral("select %1 from SpePost where fPeriod = ?").arg(QLatin1String(kPeriodColumns)),
                {period.trimmed()});
    if (r.isEmpty())
        throw refused(QStringLiteral("结帐期间不存在: %1").arg(period.trimmed()));
    return periodOf(r.first());
}

void closePeriod(Database& db, const QString& period, const QString& user)
{
    db.transact([&] {
        const QString arg = procedureArgument(periodNamed(db, period));
        const QVariantMap p{{QStringLiteral("@Period"), arg}};
        callProcedure(db, QStringLiteral("SppFinTotal"), p);
        callProcedure(db, QStringLiteral("SppCstTotal"), p);
        callProcedure(db, QStringLiteral("SppPost"),
                      {{QStringLiteral("@Period"), arg}, {QStringLiteral("@User"), user}});
        // Receipts saved by older clients may carry a zero total; their lines tell it.
        db.exec(
            QStringLiteral("update PurOrderinMas set fAmount = (select coalesce(sum(d.fAmount), 0) from "
                           "PurOrderinDet d where d.fID = PurOrderinMas.fID) where fAmount = 0 and exists "
                           "(select 1 from PurOrderinDet d where d.fID = PurOrderinMas.fID)"));
    });
}

void reopenPeriod(Database& db, const QString& period)
{
    db.transact([&] {
        const Period target = periodNamed(db, period);
        const QList<QVariantList> r =
            db.rows(QStringLiteral("select %1 from SpePost where fProcBeg >= ? order by fProcBeg, fID%2")
                        .arg(QLatin1String(kPeriodColumns), dialect::lockRows(db.backend())),
                    {target.procBeg});
        QList<Period> rows;
        for (const QVariantList& row : r)
            rows << periodOf(row);
        const auto self =
            std::find_if(rows.cbegin(), rows.cend(), [&](const Period& p) { return p.id == target.id; });
        if (self == rows.cend() || !self->closed)
            throw refused(QStringLiteral("期间 %1 没有结帐!").arg(target.period));
        for (const Period& p : rows)
            if (p.id != target.id && p.closed)
                throw refused(QStringLiteral("只能反结帐最后一个已结帐的期间! 期间 %1 已结帐").arg(p.period));
        db.exec(QStringLiteral("delete from SpeFinTotal where fPeriod = ?"), {target.period});
        db.exec(QStringLiteral("delete from SpeCstTotal where fPeriod = ?"), {target.period});
        db.exec(
            QStringLiteral("update SpePost set fProcFlag = 0, fPostTime = '', fPostUser = '' where fID = ?"),
            {target.id});
    });
}

} // namespace closing

void registerClosingProcedures(ProcRegistry& reg)
{
    reg.add(QStringLiteral("SppPostPeriod"), closing::sppPostPeriod);
    reg.add(QStringLiteral("SppFinTotal"), closing::sppFinTotal);
    reg.add(QStringLiteral("SppCstTotal"), closing::sppCstTotal);
    reg.add(QStringLiteral("SppPost"), closing::sppPost);
}

} // namespace sp::accountdb
