// Booking of warehouse bills into the stock tables: spInvStockin and
// spInvStockout (@ID, @CheckFlag 1 books, 0 reverses).
//
// A booking writes one InvStorageIO row per bill line and moves each stock row
// (item, store, unit, batch) of InvStorage by the sum of its lines. A reversal
// takes back exactly what the movement rows of the bill say and deletes them,
// so confirm then un-confirm leaves InvStorage as it was to the last digit,
// whatever was booked in between.
//
// Every step is one statement over all lines of the bill: the number of
// statements does not grow with the lines. Stock rows are locked and changed
// in the order item, store, unit, batch (the upserts insert in that order), so
// two bookings on PostgreSQL wait for each other instead of deadlocking; on
// SQLite the write transaction serialises them anyway.
//
// Quantities and values are rounded to 6 decimals at every step, so SQLite's
// doubles hold the same numbers PostgreSQL's numeric(18,6) does, and a balance
// that should be zero is zero.
#include "accountdb/Procedures.h"
#include "platform/Dialect.h"

namespace sp::accountdb {
namespace {

// A quantity within this distance of zero is zero (stock is exact to 6
// decimals; anything smaller is what doubles leave behind).
constexpr const char* kZero = "0.0000005";

QString six(const QString& expr)
{
    return QStringLiteral("round(cast(%1 as numeric), 6)").arg(expr);
}

const QString kKeys = QStringLiteral("fItemID, fStoreID, fUnitID, fBatchNo");

QString sameRow(const QString& a, const QString& b)
{
    return QStringLiteral("%1.fItemID = %2.fItemID and %1.fStoreID = %2.fStoreID and %1.fUnitID = %2.fUnitID "
                          "and %1.fBatchNo = %2.fBatchNo")
        .arg(a, b);
}

struct Bill {
    QString name; // "InvStockin"
    qint64 id;
};

// Lines that name no stock row cannot be booked, and a bill is booked once:
// both are refused before anything is written.
void checkBookable(Database& db, const Bill& bill)
{
    const QList<QVariantList> r =
        db.rows(QStringLiteral(
                    "select (select min(fSeq) from %1Det where fID = ? and (fItemID is null or fStoreID is "
                    "null or fUnitID is null)), "
                    "(select count(*) from InvStorageIO where fBillName = ? and fBillID = ?)")
                    .arg(bill.name),
                {bill.id, bill.name, bill.id});
    const QVariantList& row = r.first();
    if (!row.value(0).isNull())
        throw DbError(QStringLiteral("第%1行的货品、仓库或单位为空，不能记账!").arg(row.value(0).toInt()),
                      DbError::Refused);
    if (row.value(1).toLongLong() > 0)
        throw DbError(QStringLiteral("单据已经记账，不能重复记账!"), DbError::Refused);
}

// Creates the stock rows the bill's lines name and locks the existing ones,
// in key order, before any of them is read.
void lockStockRows(Database& db, const Bill& bill)
{
    db.exec(QStringLiteral("insert into InvStorage (%2, fQty, fAmt) "
                           "select distinct %2, 0, 0 from %1Det where fID = ? order by %2 "
                           "on conflict (%2) do update set fQty = InvStorage.fQty")
                .arg(bill.name, kKeys),
            {bill.id});
}

// One movement row per line of a receipt: the line's quantity and value.
void insertReceiptMovements(Database& db, const Bill& bill)
{
    db.exec(QStringLiteral("insert into InvStorageIO (fBillName, fBillID, fSeq, fNo, fDate, %2, fQtyIn, "
                           "fQtyOut, fPrice, fAmtIn, fAmtOut, fUserID, fTime) "
                           "select ?, d.fID, d.fSeq, m.fNo, m.fDate, d.fItemID, d.fStoreID, d.fUnitID, "
                           "d.fBatchNo, %3, 0, %4, %5, 0, m.fCheckerID, %6 "
                           "from %1Det d join %1Mas m on m.fID = d.fID where d.fID = ?")
                .arg(bill.name, kKeys, six(QStringLiteral("coalesce(d.fQty, 0)")),
                     six(QStringLiteral("coalesce(d.fPriceCost, 0)")),
                     six(QStringLiteral("coalesce(d.fAmount, 0)")), dialect::now(db.backend())),
            {bill.name, bill.id});
}

// One movement row per line of an issue, valued at the moving-average cost
// of its stock row as it stands now (locked by lockStockRows). The lines of
// one stock row together take round(value x quantity / stock quantity); when
// they empty the row they take its whole value, so no remainder is left
// behind. Each line but the last of its row carries its own share; the last
// one carries what is left of the row's total, so the lines add up to it.
// A row that holds no positive quantity (negative stock allowed) has no
// average to take: the issue carries no value. Lines that take more than the
// row holds take its whole value, shared by their quantities. Dividing by a
// negative or overdrawn quantity instead would multiply the row's value at
// every such issue and soon run past what the columns hold.
void insertIssueMovements(Database& db, const Bill& bill)
{
    const QString zero = QString::fromLatin1(kZero);
    const QString qty = six(QStringLiteral("coalesce(d.fQty, 0)"));
    const QString rowQty =
        QStringLiteral("sum(%1) over (partition by d.fItemID, d.fStoreID, d.fUnitID, d.fBatchNo)").arg(qty);
    const QString lineValue =
        QStringLiteral("case when s.fQty <= %1 then 0 when %2 >= s.fQty - %1 then %3 else %4 end")
            .arg(zero, rowQty, six(QStringLiteral("s.fAmt * %1 / %2").arg(qty, rowQty)),
                 six(QStringLiteral("s.fAmt * %1 / s.fQty").arg(qty)));
    const QString price = QStringLiteral("case when s.fQty <= %1 then 0 else %2 end")
                              .arg(zero, six(QStringLiteral("s.fAmt / s.fQty")));
    const QString rowValue =
        QStringLiteral("case when y.sq <= %1 then 0 when y.tq >= y.sq - %1 then y.sa else %2 end")
            .arg(zero, six(QStringLiteral("y.sa * y.tq / y.sq")));
    db.exec(
        QStringLiteral(
            "insert into InvStorageIO (fBillName, fBillID, fSeq, fNo, fDate, %2, fQtyIn, fQtyOut, fPrice, "
            "fAmtIn, fAmtOut, fUserID, fTime) "
            "select ?, y.fID, y.fSeq, m.fNo, m.fDate, y.fItemID, y.fStoreID, y.fUnitID, y.fBatchNo, 0, y.q, "
            "y.price, 0, "
            "case when y.rn = 1 then round(cast(%3 - (sum(y.lv) over (partition by y.fItemID, y.fStoreID, "
            "y.fUnitID, y.fBatchNo) - y.lv) as numeric), 6) else y.lv end, "
            "m.fCheckerID, %4 "
            "from (select d.fID, d.fSeq, d.fItemID, d.fStoreID, d.fUnitID, d.fBatchNo, %5 as q, "
            "s.fQty as sq, s.fAmt as sa, %6 as lv, %7 as price, "
            "row_number() over (partition by d.fItemID, d.fStoreID, d.fUnitID, d.fBatchNo "
            "order by d.fSeq desc) as rn, "
            "sum(%5) over (partition by d.fItemID, d.fStoreID, d.fUnitID, d.fBatchNo) as tq "
            "from %1Det d join InvStorage s on %8 where d.fID = ?) y "
            "join %1Mas m on m.fID = y.fID")
            .arg(bill.name, kKeys, rowValue, dialect::now(db.backend()),
                 six(QStringLiteral("coalesce(d.fQty, 0)")), lineValue, price,
                 sameRow(QStringLiteral("s"), QStringLiteral("d"))),
        {bill.name, bill.id});
}

// Moves each stock row by its movement rows of the bill (sign 1 books, -1
// reverses), in key order. The movement rows carry the direction.
void applyMovements(Database& db, const Bill& bill, int sign)
{
    db.exec(QStringLiteral("insert into InvStorage (%1, fQty, fAmt) "
                           "select %1, %2, %3 from InvStorageIO where fBillName = ? and fBillID = ? "
                           "group by %1 order by %1 "
                           "on conflict (%1) do update set fQty = %4, fAmt = %5")
                .arg(kKeys, six(QStringLiteral("%1 * sum(fQtyIn - fQtyOut)").arg(sign)),
                     six(QStringLiteral("%1 * sum(fAmtIn - fAmtOut)").arg(sign)),
                     six(QStringLiteral("InvStorage.fQty + excluded.fQty")),
                     six(QStringLiteral("InvStorage.fAmt + excluded.fAmt"))),
            {bill.name, bill.id});
}

// With "Negative" = "否" no stock row this step lowered may end below
// zero; the test runs on the rows as they are now, after all lines of the
// bill, so several lines of one row count together. Items that keep no stock
// are left out.
void refuseNegative(Database& db, const Bill& bill, int sign)
{
    const QList<QVariantList> r =
        db.rows(QStringLiteral(
                    "select i.fCode, i.fName, st.fName, s.fQty from InvStorage s "
                    "join (select %1, sum(fQtyIn - fQtyOut) as dq from InvStorageIO "
                    "where fBillName = ? and fBillID = ? group by %1) b on %2 "
                    "left join BasItem i on i.fID = s.fItemID left join BasStore st on st.fID = s.fStoreID "
                    "where %4 * b.dq < 0 and s.fQty < -%3 "
                    "and s.fItemID not in (select fID from vSpeNoStorage) "
                    "and exists (select 1 from admParam where fCode = 'Negative' and fValue = '否') "
                    "order by i.fCode, st.fCode limit 1")
                    .arg(kKeys, sameRow(QStringLiteral("s"), QStringLiteral("b")), QString::fromLatin1(kZero))
                    .arg(sign),
                {bill.name, bill.id});
    if (r.isEmpty())
        return;
    const QVariantList& row = r.first();
    // Broken where a message box would break it anyway, so the store's name
    // stays on one line; 货品 as everywhere else.
    throw DbError(QStringLiteral("本单审核后会出现负库存!\n货品 %1 %2\n在仓库“%3”的库存将为 %4")
                      .arg(row.value(0).toString(), row.value(1).toString(), row.value(2).toString(),
                           QString::number(row.value(3).toDouble(), 'g', 15)),
                  DbError::Refused);
}

// Stock rows the bill touched that hold nothing any more go, as if they had
// never been booked (the recomputation from the movements leaves them out too).
void dropEmptyRows(Database& db, const Bill& bill)
{
    db.exec(QStringLiteral("delete from InvStorage where fQty = 0 and fAmt = 0 and exists (select 1 from "
                           "InvStorageIO io where io.fBillName = ? and io.fBillID = ? and %1)")
                .arg(sameRow(QStringLiteral("io"), QStringLiteral("InvStorage"))),
            {bill.name, bill.id});
}

void reverse(Database& db, const Bill& bill)
{
    applyMovements(db, bill, -1);
    refuseNegative(db, bill, -1);
    dropEmptyRows(db, bill);
    db.exec(QStringLiteral("delete from InvStorageIO where fBillName = ? and fBillID = ?"),
            {bill.name, bill.id});
}

Bill billOf(const QString& name, const ProcParams& p)
{
    return Bill{name, p.integer(QStringLiteral("@ID"))};
}

ProcResult spInvStockin(Database& db, const ProcParams& p)
{
    const Bill bill = billOf(QStringLiteral("InvStockin"), p);
    if (p.integer(QStringLiteral("@CheckFlag")) == 0) {
        reverse(db, bill);
        return {};
    }
    checkBookable(db, bill);
    insertReceiptMovements(db, bill);
    applyMovements(db, bill, 1);
    refuseNegative(db, bill, 1);
    dropEmptyRows(db, bill);
    return {};
}

ProcResult spInvStockout(Database& db, const ProcParams& p)
{
    const Bill bill = billOf(QStringLiteral("InvStockout"), p);
    if (p.integer(QStringLiteral("@CheckFlag")) == 0) {
        reverse(db, bill);
        return {};
    }
    checkBookable(db, bill);
    lockStockRows(db, bill);
    insertIssueMovements(db, bill);
    applyMovements(db, bill, 1);
    refuseNegative(db, bill, 1);
    dropEmptyRows(db, bill);
    return {};
}

} // namespace

void registerStockBookingProcedures(ProcRegistry& reg)
{
    reg.add(QStringLiteral("spInvStockin"), spInvStockin);
    reg.add(QStringLiteral("spInvStockout"), spInvStockout);
}

} // namespace sp::accountdb
