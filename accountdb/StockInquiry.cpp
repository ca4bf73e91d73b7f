// Procedures of the stock inquiry: the movements of one item in one store
// with their running balance, and the recomputation of the stock rows from
// the booked movements.
#include "accountdb/Procedures.h"
#include "platform/Dialect.h"

#include <QDate>

namespace sp::accountdb {
namespace {

QDate periodBound(const ProcParams& p, const QString& name)
{
    const QString text = p.text(name).trimmed();
    const QDate d = QDate::fromString(text, QStringLiteral("yyyyMMdd"));
    if (!d.isValid())
        throw DbError(QStringLiteral("日期不正确: %1=%2，应为 yyyyMMdd").arg(name, text), DbError::Refused);
    return d;
}

// @ItemID, @StoreID, @BegDate, @EndDate (yyyyMMdd, both days included) and
// optionally @UserID (whose rows of TempItemStoreIO are replaced; 0 when not
// given). Writes one opening row (fSeq 0, "期初", the balance before the
// period) and one row per booked movement of the period in date order, each
// with the balance after it; returns nothing.
ProcResult RptItemStoreIO(Database& db, const ProcParams& p)
{
    const qint64 item = p.integer(QStringLiteral("@ItemID"));
    const qint64 store = p.integer(QStringLiteral("@StoreID"));
    const qint64 user = p.integer(QStringLiteral("@UserID"));
    const QDate beg = periodBound(p, QStringLiteral("@BegDate"));
    const QDate end = periodBound(p, QStringLiteral("@EndDate"));
    const QString begText = beg.toString(QStringLiteral("yyyy-MM-dd"));
    // Movement dates are days or moments; everything before the next day
    // belongs to the last day.
    const QString afterEnd = end.addDays(1).toString(QStringLiteral("yyyy-MM-dd"));

    db.exec(QStringLiteral("delete from TempItemStoreIO where fUserID = ? and fItemID = ? and fStoreID = ?"),
            {user, item, store});
    db.exec(QStringLiteral(
                "insert into TempItemStoreIO (fUserID, fItemID, fStoreID, fSeq, fDate, fNo, fBillName, "
                "fQtyIn, fQtyOut, fQtyBal, fPrice, fAmount) "
                "select ?, ?, ?, 0, ?, '期初', '', 0, 0, "
                "coalesce(sum(fQtyIn - fQtyOut), 0), 0, coalesce(sum(fAmtIn - fAmtOut), 0) "
                "from InvStorageIO where fItemID = ? and fStoreID = ? and fDate < ?"),
            {user, item, store, begText, item, store, begText});
    db.exec(
        QStringLiteral(
            "insert into TempItemStoreIO (fUserID, fItemID, fStoreID, fSeq, fDate, fNo, fBillName, fQtyIn, "
            "fQtyOut, fQtyBal, fPrice, fAmount) "
            "select ?, ?, ?, row_number() over (order by io.fDate, io.fID), substr(io.fDate, 1, 10), io.fNo, "
            "io.fBillName, io.fQtyIn, io.fQtyOut, "
            "o.fQtyBal + sum(io.fQtyIn - io.fQtyOut) over (order by io.fDate, io.fID "
            "rows between unbounded preceding and current row), "
            "io.fPrice, io.fAmtIn + io.fAmtOut "
            "from InvStorageIO io join TempItemStoreIO o on o.fUserID = ? and o.fItemID = ? and o.fStoreID = "
            "? "
            "and o.fSeq = 0 "
            "where io.fItemID = ? and io.fStoreID = ? and io.fDate >= ? and io.fDate < ?"),
        {user, item, store, user, item, store, item, store, begText, afterEnd});
    return {};
}

// Recomputes every stock row (InvStorage) as the sum of the booked movements
// of its item, store, unit and batch, rounded to 6 decimals as every booking
// rounds, so the result is what the bookings one by one gave. Rows that hold
// nothing are left out, as the bookings drop them. Bookings wait while it
// runs (SQLite's write transaction serialises anyway).
ProcResult SppStorage(Database& db, const ProcParams&)
{
    const QString lock =
        dialect::lockTablesExclusive(db.backend(), QStringLiteral("InvStorageIO, InvStorage"));
    if (!lock.isEmpty())
        db.exec(lock);
    db.exec(QStringLiteral("delete from InvStorage"));
    db.exec(QStringLiteral("insert into InvStorage (fItemID, fStoreID, fUnitID, fBatchNo, fQty, fAmt) "
                           "select fItemID, fStoreID, fUnitID, fBatchNo, "
                           "round(cast(sum(fQtyIn - fQtyOut) as numeric), 6), "
                           "round(cast(sum(fAmtIn - fAmtOut) as numeric), 6) from InvStorageIO "
                           "group by fItemID, fStoreID, fUnitID, fBatchNo "
                           "having round(cast(sum(fQtyIn - fQtyOut) as numeric), 6) <> 0 "
                           "or round(cast(sum(fAmtIn - fAmtOut) as numeric), 6) <> 0 "
                           "order by fItemID, fStoreID, fUnitID, fBatchNo"));
    return {};
}

} // namespace

void registerStockInquiryProcedures(ProcRegistry& reg)
{
    reg.add(QStringLiteral("RptItemStoreIO"), RptItemStoreIO);
    reg.add(QStringLiteral("SppStorage"), SppStorage);
}

} // namespace sp::accountdb
