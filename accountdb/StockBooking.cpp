// The stock procedures of the stock-in and stock-out bills, spInvStockin and
// spInvStockout (@ID, @CheckFlag 1 books, 0 reverses), on the stock-movement
// core: each line is one leg, a receipt's at the line's amount and cost
// price, an issue's at the moving average of its stock row.
#include "accountdb/StockMovement.h"

namespace sp::accountdb {

// ReceiptProcedures.cpp: the statement setting the receipt lines that the
// bill (produced by a purchase receipt) puts into stock; one "?", the bill.
QString receiptLinesStockedSql(const QString& bill);

namespace {

stock::BillMovements oneLegPerLine(const QString& bill, bool in)
{
    return {bill,
            QStringLiteral("select d.fSeq, 1 as fLeg, d.fItemID, d.fStoreID, d.fUnitID, d.fBatchNo, "
                           "%1 as fDir, d.fQty, d.fAmount as fAmt, d.fPriceCost as fPrice, %2 as fValuation "
                           "from %3Det d where d.fID = ?")
                .arg(in ? 1 : -1)
                .arg(in ? stock::GivenAmount : stock::MovingAverage)
                .arg(bill)};
}

} // namespace

void registerWarehouseBookingProcedures(ProcRegistry& reg);

void registerStockBookingProcedures(ProcRegistry& reg)
{
    stock::BillMovements stockin = oneLegPerLine(QStringLiteral("InvStockin"), true);
    stockin.followUps << receiptLinesStockedSql(QStringLiteral("InvStockin"));
    reg.add(QStringLiteral("spInvStockin"), stock::procedure(stockin));
    reg.add(QStringLiteral("spInvStockout"),
            stock::procedure(oneLegPerLine(QStringLiteral("InvStockout"), false)));
    registerWarehouseBookingProcedures(reg);
}

} // namespace sp::accountdb
