// The stock-movement core (StockMovement.h). The rules are written once, as
// the SQL below, which both backends run as it stands.
//
// Booking a bill (five statements, whatever the number of lines or legs):
//   1. the stock rows the legs name are created where missing and locked, in
//      the order item, store, unit, batch, so that two bookings on PostgreSQL
//      wait for each other instead of deadlocking (SQLite's write transaction
//      serialises them anyway);
//   2. one movement row per leg, valued from the locked rows as they stood
//      before the bill, plus a value adjustment for each stock row that the
//      bill brings back to zero or above from at or below zero;
//   3. the stock rows moved by the sums of the movement rows;
//   4. one read that refuses: the header not confirmed, a line without stock
//      row, a stock row gone below zero where that is not allowed;
//   5. stock rows left at 0 / 0 removed.
// Reversing (four): the stock rows moved back by exactly what the movement
// rows say, the same read (header still confirmed, negative stock), empty rows
// removed, movement rows deleted.
//
// The statements go together (StepBatch): one round trip on PostgreSQL. The
// read of step 4 is judged once they have all run; a refusal then rolls the
// caller's transaction back, the rows written after the read with it.
//
// Quantities and values are rounded to 6 decimals at every step, so SQLite's
// doubles hold what PostgreSQL's numeric(18,6) holds. Every division
// multiplies by 1.0 first: SQLite keeps whole numbers of a numeric column as
// integers and would otherwise divide them as integers (20 / 3 = 6).
#include "accountdb/StockMovement.h"

#include "platform/Dialect.h"

namespace sp::accountdb::stock {
namespace {

// A quantity within this distance of zero is zero (stock is exact to 6
// decimals; anything smaller is what doubles leave behind).
const QString kZero = QStringLiteral("0.0000005");

const QString kKeys = QStringLiteral("fItemID, fStoreID, fUnitID, fBatchNo");

// Where the kind's SELECT of legs goes, put in last so that nothing in it is
// taken for a place marker.
const QString kLegs = QStringLiteral("{legs}");

QString six(const QString& expr)
{
    return QStringLiteral("round(cast(%1 as numeric), 6)").arg(expr);
}

// a x b / c on decimals, rounded to 6.
QString scaled(const QString& a, const QString& b, const QString& c)
{
    return six(QStringLiteral("(%1) * 1.0 * (%2) / (%3)").arg(a, b, c));
}

QString keysOf(const QString& alias)
{
    return QStringLiteral("%1.fItemID, %1.fStoreID, %1.fUnitID, %1.fBatchNo").arg(alias);
}

QString sameRow(const QString& a, const QString& b)
{
    return QStringLiteral("%1.fItemID = %2.fItemID and %1.fStoreID = %2.fStoreID and %1.fUnitID = %2.fUnitID "
                          "and %1.fBatchNo = %2.fBatchNo")
        .arg(a, b);
}

QString keyed(const QString& alias)
{
    return QStringLiteral("%1.fItemID is not null and %1.fStoreID is not null and %1.fUnitID is not null")
        .arg(alias);
}

QString header(const BillMovements& m)
{
    return checkedIdentifier(m.billName + QStringLiteral("Mas"));
}

// The bill key once for every "?" of the legs' SELECT.
QVariantList legKeys(const BillMovements& m, qint64 id)
{
    return QVariantList(m.legs.count(QLatin1Char('?')), id);
}

// 1. Creates the stock rows the legs name and locks the existing ones, in key
// order, before any of them is read.
Step lockStockRows(const BillMovements& m, qint64 id)
{
    return {QStringLiteral(
                "insert into InvStorage (%1, fQty, fAmt) "
                "select distinct l.fItemID, l.fStoreID, l.fUnitID, coalesce(l.fBatchNo, ''), 0, 0 "
                "from ({legs}) l where %2 and exists (select 1 from %3 where fID = ? and fCheckFlag = 1) "
                "order by 1, 2, 3, 4 "
                "on conflict (%1) do update set fQty = InvStorage.fQty")
                .arg(kKeys, keyed(QStringLiteral("l")), header(m))
                .replace(kLegs, m.legs),
            legKeys(m, id) << id};
}

// The value of `qty` units taken from a stock row at its moving average
// (x.sq units worth x.sa before the bill). Units beyond what a positive row
// holds go at its average too; a row below zero keeps the average its value
// says (its last one), and a row at zero, or below zero without value, has
// none: such units go at nothing. `whole` gives the row's whole value when
// the units are exactly what it holds, so that emptying it leaves nothing.
QString atAverage(const QString& qty, bool whole)
{
    const QString share = scaled(QStringLiteral("x.sa"), qty, QStringLiteral("x.sq"));
    const QString positive =
        whole ? QStringLiteral("case when abs(%1 - x.sq) <= %2 then x.sa else %3 end").arg(qty, kZero, share)
              : share;
    return QStringLiteral("case when x.sq > %1 then %2 when x.sq < -%1 and x.sa < 0 then %3 else 0 end")
        .arg(kZero, positive, share);
}

// 2. The movement rows: one per leg, and one value adjustment (quantity 0,
// leg = minus the row's last leg) per stock row the bill brings to zero, or
// above zero from at or below it. A row at quantity 0 holds value 0; a row
// that comes back above zero holds what the bill's receipts into it cost per
// unit. What the bill's legs leave otherwise (units issued beyond the stock
// at the last average, or at nothing, and then received at another price) is
// the adjustment, so the ledger shows it and the reversal takes it back.
Step insertMovements(const BillMovements& m, qint64 id, Backend backend)
{
    const QString part = QStringLiteral("partition by %1, %2.fDir, %2.v");
    const QString sql =
        QStringLiteral(
            "with lg as (select l.fSeq, l.fLeg, l.fItemID, l.fStoreID, l.fUnitID, "
            "coalesce(l.fBatchNo, '') as fBatchNo, l.fDir, %1 as q, %2 as a, %3 as p, l.fValuation as v "
            "from ({legs}) l where %4), "
            "x as (select lg.*, coalesce(s.fQty, 0) as sq, coalesce(s.fAmt, 0) as sa, "
            "sum(lg.q) over (%5) as tq, "
            "row_number() over (%5 order by lg.fSeq desc, lg.fLeg desc) as rn "
            "from lg left join InvStorage s on %6), "
            "y as (select x.*, %7 as lv, %8 as rv, %9 as ap from x), "
            "z as (select y.*, case when y.v = 1 then case when y.rn = 1 then "
            "round(cast(y.rv - (sum(y.lv) over (%10) - y.lv) as numeric), 6) else y.lv end "
            "when y.v = 0 then y.a else 0 end as val1 from y), "
            "w as (select z.*, case when z.v = 2 then coalesce(sum(case when z.v = 1 then z.val1 else 0 end) "
            "over (partition by z.fSeq), 0) else z.val1 end as val, "
            "row_number() over (partition by %11 order by z.fSeq desc, z.fLeg desc) as lr from z), "
            "r as (select %12, max(w.sq) as sq, max(w.sa) as sa, sum(w.fDir * w.q) as dq, "
            "sum(w.fDir * w.val) as da, sum(case when w.fDir = 1 then w.q else 0 end) as iq, "
            "sum(case when w.fDir = 1 then w.val else 0 end) as ia from w group by %12), "
            "adj as (select %13, w.fSeq, -w.fLeg as fLeg, "
            "round(cast(r.sa + r.da - case when abs(r.sq + r.dq) <= %14 then 0 else %15 end as numeric), 6) "
            "as amt from r join w on %16 and w.lr = 1 "
            "where abs(r.sq + r.dq) <= %14 or (r.sq <= %14 and r.sq + r.dq > %14 and r.iq > %14)) "
            "insert into InvStorageIO (fBillName, fBillID, fSeq, fLeg, fNo, fDate, %17, fQtyIn, fQtyOut, "
            "fPrice, fAmtIn, fAmtOut, fUserID, fTime) "
            "select ?, hd.fID, w.fSeq, w.fLeg, hd.fNo, hd.fDate, %12, "
            "case when w.fDir = 1 then w.q else 0 end, case when w.fDir = 1 then 0 else w.q end, "
            "case when w.v = 1 then w.ap when w.v = 2 then case when w.q = 0 then 0 else %18 end else w.p "
            "end, "
            "case when w.fDir = 1 then w.val else 0 end, case when w.fDir = 1 then 0 else w.val end, "
            "hd.fCheckerID, %19 "
            "from w join %20 hd on hd.fID = ? and hd.fCheckFlag = 1 "
            "union all "
            "select ?, hd.fID, adj.fSeq, adj.fLeg, hd.fNo, hd.fDate, adj.fItemID, adj.fStoreID, adj.fUnitID, "
            "adj.fBatchNo, 0, 0, 0, "
            "case when adj.amt < 0 then -adj.amt else 0 end, case when adj.amt > 0 then adj.amt else 0 end, "
            "hd.fCheckerID, %19 "
            "from adj join %20 hd on hd.fID = ? and hd.fCheckFlag = 1 where adj.amt <> 0")
            .arg(six(QStringLiteral("coalesce(l.fQty, 0)")), six(QStringLiteral("coalesce(l.fAmt, 0)")),
                 six(QStringLiteral("coalesce(l.fPrice, 0)")), keyed(QStringLiteral("l")),
                 part.arg(keysOf(QStringLiteral("lg")), QStringLiteral("lg")),
                 sameRow(QStringLiteral("s"), QStringLiteral("lg")), atAverage(QStringLiteral("x.q"), false),
                 atAverage(QStringLiteral("x.tq"), true))
            .arg(QStringLiteral("case when x.sq > %1 or (x.sq < -%1 and x.sa < 0) then %2 else 0 end")
                     .arg(kZero, scaled(QStringLiteral("x.sa"), QStringLiteral("1"), QStringLiteral("x.sq"))),
                 part.arg(keysOf(QStringLiteral("y")), QStringLiteral("y")), keysOf(QStringLiteral("z")),
                 keysOf(QStringLiteral("w")), keysOf(QStringLiteral("r")), kZero,
                 scaled(QStringLiteral("r.sq + r.dq"), QStringLiteral("r.ia"), QStringLiteral("r.iq")),
                 sameRow(QStringLiteral("w"), QStringLiteral("r")), kKeys,
                 scaled(QStringLiteral("w.val"), QStringLiteral("1"), QStringLiteral("w.q")))
            .arg(dialect::now(backend), header(m))
            .replace(kLegs, m.legs);
    return {sql, legKeys(m, id) << m.billName << id << m.billName << id};
}

// 3. Moves each stock row by the bill's movement rows (sign 1 books, -1
// reverses), in key order. The movement rows carry the direction.
Step applyMovements(const BillMovements& m, qint64 id, int sign)
{
    return {QStringLiteral("insert into InvStorage (%1, fQty, fAmt) "
                           "select %1, %2, %3 from InvStorageIO where fBillName = ? and fBillID = ? "
                           "group by %1 order by %1 "
                           "on conflict (%1) do update set fQty = %4, fAmt = %5")
                .arg(kKeys, six(QStringLiteral("%1 * sum(fQtyIn - fQtyOut)").arg(sign)),
                     six(QStringLiteral("%1 * sum(fAmtIn - fAmtOut)").arg(sign)),
                     six(QStringLiteral("InvStorage.fQty + excluded.fQty")),
                     six(QStringLiteral("InvStorage.fAmt + excluded.fAmt"))),
            {m.billName, id}};
}

// 4. What the booking must not leave behind, read once the stock rows are
// moved: the header in the other state than the call says (a procedure
// called by hand), a line that names no stock row, and, with "Negative" =
// "否", a stock row this step lowered that ends below zero (all lines of a row
// together). Items that keep no stock are left out.
Step refusal(const BillMovements& m, qint64 id, bool checked)
{
    const int sign = checked ? 1 : -1;
    QVariantList params;
    QString badLine = QStringLiteral("null");
    if (checked) {
        badLine = QStringLiteral("(select min(l.fSeq) from ({legs}) l where not (%1))")
                      .arg(keyed(QStringLiteral("l")));
        params << legKeys(m, id);
    }
    params << m.billName << id << id;
    return {QStringLiteral(
                "select h.fCheckFlag, h.fNo, %1, n.fCode, n.fName, n.fStore, n.fQty from %2 h left join ("
                "select i.fCode, i.fName, st.fName as fStore, s.fQty from InvStorage s "
                "join (select %3, sum(fQtyIn - fQtyOut) as dq from InvStorageIO "
                "where fBillName = ? and fBillID = ? group by %3) b on %4 "
                "left join BasItem i on i.fID = s.fItemID left join BasStore st on st.fID = s.fStoreID "
                "where %5 * b.dq < 0 and s.fQty < -%6 "
                "and s.fItemID not in (select fID from vSpeNoStorage) "
                "and exists (select 1 from admParam where fCode = 'Negative' and fValue = '否') "
                "order by i.fCode, st.fCode limit 1) n on 1 = 1 where h.fID = ?")
                .arg(badLine, header(m), kKeys, sameRow(QStringLiteral("s"), QStringLiteral("b")))
                .arg(sign)
                .arg(kZero)
                .replace(kLegs, m.legs),
            params, Step::Read};
}

// 5. Stock rows the bill touched that hold nothing any more go, as if they
// had never been booked (the recomputation from the movements leaves them out
// too).
Step dropEmptyRows(const BillMovements& m, qint64 id)
{
    return {QStringLiteral("delete from InvStorage where fQty = 0 and fAmt = 0 and exists (select 1 from "
                           "InvStorageIO io where io.fBillName = ? and io.fBillID = ? and %1)")
                .arg(sameRow(QStringLiteral("io"), QStringLiteral("InvStorage"))),
            {m.billName, id}};
}

void run(Database& db, const BillMovements& m, qint64 id, bool checked)
{
    const BookingPlan p = plan(m, id, checked, db.backend());
    StepResults r;
    try {
        r = runSteps(db, p.steps);
    } catch (const DbError& e) {
        rethrow(e);
    }
    judge(r.rows.value(p.check), id, checked);
}

} // namespace

void judge(const QList<QVariantList>& r, qint64 id, bool checked)
{
    if (r.isEmpty())
        throw DbError(QStringLiteral("单据不存在: %1").arg(id), DbError::Refused);
    const QVariantList& row = r.first();
    if ((row.value(0).toInt() != 0) != checked)
        throw DbError(checked
                          ? QStringLiteral("单据 %1 没有审核,不能记账").arg(row.value(1).toString())
                          : QStringLiteral("单据 %1 仍是已审核,不能冲销记账").arg(row.value(1).toString()),
                      DbError::Refused);
    if (!row.value(2).isNull())
        throw DbError(QStringLiteral("第%1行的物料、仓库或单位为空，不能记账!").arg(row.value(2).toInt()),
                      DbError::Refused);
    if (row.value(3).isNull() && row.value(6).isNull())
        return;
    // Broken where a message box would break it anyway, so the store's name
    // stays on one line; 货品 as everywhere else.
    throw DbError(QStringLiteral("%1\n货品 %2 %3\n在仓库“%4”的库存将为 %5")
                      .arg(checked ? QStringLiteral("本单审核后会出现负库存!")
                                   : QStringLiteral("本单反审后会出现负库存!"),
                           row.value(3).toString(), row.value(4).toString(), row.value(5).toString(),
                           QString::number(row.value(6).toDouble(), 'g', 15)),
                  DbError::Refused);
}

BookingPlan plan(const BillMovements& m, qint64 id, bool checked, Backend backend)
{
    checkedIdentifier(m.billName);
    BookingPlan p;
    if (checked) {
        p.steps << lockStockRows(m, id) << insertMovements(m, id, backend) << applyMovements(m, id, 1);
        p.check = int(p.steps.size());
        p.steps << refusal(m, id, true) << dropEmptyRows(m, id);
        for (const QString& sql : m.followUps)
            p.steps << Step{sql, QVariantList(sql.count(QLatin1Char('?')), id)};
        return p;
    }
    p.steps << applyMovements(m, id, -1);
    p.check = int(p.steps.size());
    p.steps << refusal(m, id, false) << dropEmptyRows(m, id)
            << Step{QStringLiteral("delete from InvStorageIO where fBillName = ? and fBillID = ?"),
                    {m.billName, id}};
    for (const QString& sql : m.followUps)
        p.steps << Step{sql, QVariantList(sql.count(QLatin1Char('?')), id)};
    return p;
}

void rethrow(const DbError& e)
{
    // The movement rows are unique per bill, line and leg.
    if (e.kind() == DbError::UniqueViolation)
        throw DbError(QStringLiteral("单据已经记账，不能重复记账!"), DbError::Refused);
    throw e;
}

const BillMovements* movementsOf(const Procedure& procedure)
{
    const BookingProcedure* b = procedure.target<BookingProcedure>();
    return b ? &b->movements : nullptr;
}

ProcResult BookingProcedure::operator()(Database& db, const ProcParams& p) const
{
    book(db, movements, p.integer(QStringLiteral("@ID")), p.integer(QStringLiteral("@CheckFlag")) != 0);
    return ProcResult{};
}

void book(Database& db, const BillMovements& movements, qint64 id, bool checked)
{
    checkedIdentifier(movements.billName);
    if (db.transactionDepth() > 0)
        run(db, movements, id, checked);
    else
        db.transact([&] { run(db, movements, id, checked); });
}

Procedure procedure(const BillMovements& movements)
{
    return BookingProcedure{movements};
}

} // namespace sp::accountdb::stock
