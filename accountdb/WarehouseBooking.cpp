// The stock procedures of the transfer, stocktaking, loss-and-gain, material
// issue and material return bills, on the stock-movement core, and the rules
// their saves run on the server (pAfterSave + bill name). accountdb/README.md
// ("Warehouse bills") gives the valuation of each kind.
#include "accountdb/StockMovement.h"
#include "accountdb/WarehouseBills.h"

namespace sp::accountdb {
namespace {

// A quantity within this distance of zero is zero (as in the core).
const QString kZero = QStringLiteral("0.0000005");

QString six(const QString& expr)
{
    return QStringLiteral("round(cast(%1 as numeric), 6)").arg(expr);
}

const QString kLineRow = QStringLiteral("s.fItemID = d.fItemID and s.fStoreID = d.fStoreID and "
                                        "s.fUnitID = d.fUnitID and s.fBatchNo = coalesce(d.fBatchNo, '')");

// Each line leaves fStoreID at its row's moving average and enters
// fStoreInID with exactly the value it took out, so a transfer moves value
// between stores and never creates or loses any.
stock::BillMovements transferMovements()
{
    return {QStringLiteral("InvTransfer"),
            QStringLiteral(
                "select d.fSeq, 1 as fLeg, d.fItemID, d.fStoreID, d.fUnitID, d.fBatchNo, "
                "-1 as fDir, d.fQty, 0 as fAmt, 0 as fPrice, %1 as fValuation "
                "from InvTransferDet d where d.fID = ? "
                "union all "
                "select d.fSeq, 2, d.fItemID, d.fStoreInID, d.fUnitID, d.fBatchNo, 1, d.fQty, 0, 0, %2 "
                "from InvTransferDet d where d.fID = ?")
                .arg(stock::MovingAverage)
                .arg(stock::LineAverage)};
}

// "出库" lines leave at the moving average, "入库" lines enter at their own
// amount and price. Lines of another direction are refused before booking.
stock::BillMovements assembleMovements()
{
    return {
        QStringLiteral("InvAssemble"),
        QStringLiteral("select d.fSeq, 1 as fLeg, d.fItemID, d.fStoreID, d.fUnitID, d.fBatchNo, "
                       "case when d.fType = '入库' then 1 else -1 end as fDir, d.fQty, d.fAmount as fAmt, "
                       "d.fPrice as fPrice, case when d.fType = '入库' then %1 else %2 end as fValuation "
                       "from InvAssembleDet d where d.fID = ? and d.fType in ('入库', '出库')")
            .arg(stock::GivenAmount)
            .arg(stock::MovingAverage)};
}

stock::BillMovements oneLeg(const QString& bill, bool in)
{
    return {bill,
            QStringLiteral("select d.fSeq, 1 as fLeg, d.fItemID, d.fStoreID, d.fUnitID, d.fBatchNo, "
                           "%1 as fDir, d.fQty, d.fAmount as fAmt, d.fPriceCost as fPrice, %2 as fValuation "
                           "from %3Det d where d.fID = ?")
                .arg(in ? 1 : -1)
                .arg(in ? stock::GivenAmount : stock::MovingAverage)
                .arg(bill)};
}

// A stocktaking books the difference between the count and the book figures
// its confirm read. A row counted above zero from at or below zero first
// gives back what it held and then takes the count as a receipt: the core
// values a row that comes back above zero by its receipts, and the count is
// the whole of them.
const QString kCrossing =
    QStringLiteral("(d.fAccountQty <= %1 and d.fFactQty > %1)").arg(QStringLiteral("0.0000005"));

stock::BillMovements checkMovements()
{
    const QString in = QStringLiteral("(d.fAdjustQty > 0 or (d.fAdjustQty = 0 and d.fAdjustAmount >= 0))");
    return {
        QStringLiteral("InvCheck"),
        QStringLiteral(
            "select d.fSeq, 1 as fLeg, d.fItemID, d.fStoreID, d.fUnitID, d.fBatchNo, "
            "case when %1 then 1 else -1 end as fDir, abs(d.fAdjustQty) as fQty, "
            "case when %1 then d.fAdjustAmount else -d.fAdjustAmount end as fAmt, d.fPriceCost as fPrice, "
            "%3 as fValuation from InvCheckDet d where d.fID = ? and not %2 "
            "and (d.fAdjustQty <> 0 or d.fAdjustAmount <> 0) "
            "union all "
            "select d.fSeq, 1, d.fItemID, d.fStoreID, d.fUnitID, d.fBatchNo, -1, d.fAccountQty, "
            "d.fAccountAmount, 0, %3 from InvCheckDet d where d.fID = ? and %2 "
            "and (d.fAccountQty <> 0 or d.fAccountAmount <> 0) "
            "union all "
            "select d.fSeq, 2, d.fItemID, d.fStoreID, d.fUnitID, d.fBatchNo, 1, d.fFactQty, d.fFactAmount, "
            "d.fPriceCost, %3 from InvCheckDet d where d.fID = ? and %2")
            .arg(in, kCrossing)
            .arg(stock::GivenAmount)};
}

// The first line (and the line it repeats) naming a stock row twice; a
// stocktaking counts each row once, so a second count would be booked twice.
QString repeatedStockRow(Database& db, qint64 id)
{
    const QList<QVariantList> r = db.rows(
        QStringLiteral("select min(b.fSeq), a.fSeq from InvCheckDet a join InvCheckDet b on b.fID = a.fID "
                       "and b.fSeq > a.fSeq and b.fItemID = a.fItemID and b.fStoreID = a.fStoreID "
                       "and b.fUnitID = a.fUnitID and coalesce(b.fBatchNo, '') = coalesce(a.fBatchNo, '') "
                       "where a.fID = ? group by a.fSeq order by 1 limit 1"),
        {id});
    if (r.isEmpty())
        return {};
    return QStringLiteral("第%1行与第%2行盘点的是同一库存(货品、仓库、单位、批号)，不能重复盘点!")
        .arg(r.first().value(0).toInt())
        .arg(r.first().value(1).toInt());
}

// Books a stocktaking against the stock of this moment: the stock rows its
// lines name are created where missing and locked (in the core's order)
// before they are read, the book figures and adjustments read are written
// into the lines, the core books them, and rows that were created only to be
// read go again.
void bookCheck(Database& db, qint64 id, bool checked)
{
    const stock::BillMovements m = checkMovements();
    if (!checked) {
        stock::book(db, m, id, false);
        return;
    }
    if (const QString repeated = repeatedStockRow(db, id); !repeated.isEmpty())
        throw DbError(repeated, DbError::Refused);
    db.exec(QStringLiteral(
                "insert into InvStorage (fItemID, fStoreID, fUnitID, fBatchNo, fQty, fAmt) "
                "select distinct d.fItemID, d.fStoreID, d.fUnitID, coalesce(d.fBatchNo, ''), 0, 0 "
                "from InvCheckDet d where d.fID = ? and d.fItemID is not null "
                "and d.fStoreID is not null and d.fUnitID is not null "
                "and exists (select 1 from InvCheckMas h where h.fID = ? and h.fCheckFlag = 1) "
                "order by 1, 2, 3, 4 "
                "on conflict (fItemID, fStoreID, fUnitID, fBatchNo) do update set fQty = InvStorage.fQty"),
            {id, id});
    // A row counted at nothing holds nothing, whatever value was typed.
    db.exec(QStringLiteral("update InvCheckDet set "
                           "fAccountQty = coalesce((select s.fQty from InvStorage s where %1), 0), "
                           "fAccountAmount = coalesce((select s.fAmt from InvStorage s where %1), 0), "
                           "fFactQty = coalesce(fFactQty, 0), "
                           "fFactAmount = case when abs(coalesce(fFactQty, 0)) <= %2 then 0 "
                           "else coalesce(fFactAmount, 0) end "
                           "where fID = ?")
                .arg(QString(kLineRow).replace(QStringLiteral("d."), QStringLiteral("InvCheckDet.")), kZero),
            {id});
    db.exec(QStringLiteral("update InvCheckDet set fAdjustQty = %1, fAdjustAmount = %2 where fID = ?")
                .arg(six(QStringLiteral("fFactQty - fAccountQty")),
                     six(QStringLiteral("fFactAmount - fAccountAmount"))),
            {id});
    stock::book(db, m, id, true);
    db.exec(QStringLiteral("delete from InvStorage where fQty = 0 and fAmt = 0 and exists (select 1 from "
                           "InvCheckDet d where d.fID = ? and %1)")
                .arg(QString(kLineRow).replace(QStringLiteral("s."), QStringLiteral("InvStorage."))),
            {id});
}

// The person in charge of a loss-and-gain bill confirmed without one is the
// confirming user, written in the confirm's transaction.
void bookAssemble(Database& db, qint64 id, bool checked)
{
    if (checked) {
        const QVariant bad =
            db.scalar(QStringLiteral("select min(fSeq) from InvAssembleDet where fID = ? and "
                                     "(fType is null or fType not in ('入库', '出库'))"),
                      {id});
        if (!bad.isNull())
            throw DbError(QStringLiteral("第%1行没有出入库方向(出库/入库)，不能记账!").arg(bad.toInt()),
                          DbError::Refused);
        db.exec(QStringLiteral("update InvAssembleMas set fOperatorID = fCheckerID "
                               "where fID = ? and fCheckFlag = 1 and coalesce(fOperatorID, 0) = 0"),
                {id});
    }
    stock::book(db, assembleMovements(), id, checked);
}

ProcResult refusal(const QString& text)
{
    ProcResult r;
    r.outputs.insert(QStringLiteral("@Refusal"), text);
    return r;
}

Procedure withId(void (*fn)(Database&, qint64, bool))
{
    return [fn](Database& db, const ProcParams& p) {
        fn(db, p.integer(QStringLiteral("@ID")), p.integer(QStringLiteral("@CheckFlag")) != 0);
        return ProcResult{};
    };
}

} // namespace

void registerWarehouseBookingProcedures(ProcRegistry& reg)
{
    reg.add(QStringLiteral("spInvTransfer"), stock::procedure(transferMovements()));
    reg.add(QStringLiteral("pCheckInvCheck"), withId(bookCheck));
    reg.add(QStringLiteral("spInvAssemble"), withId(bookAssemble));
    reg.add(QStringLiteral("pCheckInvItemtake"),
            stock::procedure(oneLeg(QStringLiteral("InvItemtake"), false)));
    reg.add(QStringLiteral("pCheckInvItemback"),
            stock::procedure(oneLeg(QStringLiteral("InvItemback"), true)));

    // What a save may not leave, refused inside the save's transaction.
    reg.add(QStringLiteral("pAfterSaveInvTransfer"), [](Database& db, const ProcParams& p) {
        const QVariant seq = db.scalar(QStringLiteral("select min(fSeq) from InvTransferDet where fID = ? "
                                                      "and fStoreID = fStoreInID"),
                                       {p.integer(QStringLiteral("@ID"))});
        return refusal(seq.isNull()
                           ? QString()
                           : QStringLiteral("第%1行的转出仓库与转入仓库相同，不能调拨!").arg(seq.toInt()));
    });
    reg.add(QStringLiteral("pAfterSaveInvCheck"), [](Database& db, const ProcParams& p) {
        return refusal(repeatedStockRow(db, p.integer(QStringLiteral("@ID"))));
    });
    reg.add(QStringLiteral("pAfterSaveInvAssemble"), [](Database& db, const ProcParams& p) {
        const QVariant seq =
            db.scalar(QStringLiteral("select min(fSeq) from InvAssembleDet where fID = ? and "
                                     "(fType is null or fType not in ('入库', '出库'))"),
                      {p.integer(QStringLiteral("@ID"))});
        return refusal(seq.isNull() ? QString()
                                    : QStringLiteral("第%1行没有选择方向(出库/入库)!").arg(seq.toInt()));
    });
}

namespace warehouse {

BookFigures bookFigures(Database& db, const QVariant& item, const QVariant& store, const QVariant& unit,
                        const QString& batch)
{
    if (item.toLongLong() == 0 || store.toLongLong() == 0 || unit.toLongLong() == 0)
        return {};
    const QList<QVariantList> r =
        db.rows(QStringLiteral("select fQty, fAmt from InvStorage where fItemID = ? and fStoreID = ? "
                               "and fUnitID = ? and fBatchNo = ?"),
                {item.toLongLong(), store.toLongLong(), unit.toLongLong(),
                 // No batch is the empty batch, never null.
                 batch.isNull() ? QStringLiteral("") : batch});
    if (r.isEmpty())
        return {};
    return {r.first().value(0).toDouble(), r.first().value(1).toDouble()};
}

QList<BookChange> changedBookFigures(Database& db, qint64 id)
{
    QList<BookChange> out;
    const QString diff = QStringLiteral("abs(coalesce(s.fQty, 0) - coalesce(d.fAccountQty, 0)) > %1 or "
                                        "abs(coalesce(s.fAmt, 0) - coalesce(d.fAccountAmount, 0)) > %1")
                             .arg(kZero);
    for (const QVariantList& r :
         db.rows(QStringLiteral(
                     "select d.fSeq, i.fCode, i.fName, st.fName, d.fBatchNo, d.fAccountQty, "
                     "d.fAccountAmount, coalesce(s.fQty, 0), coalesce(s.fAmt, 0) "
                     "from InvCheckDet d left join InvStorage s on %1 "
                     "left join BasItem i on i.fID = d.fItemID left join BasStore st on st.fID = d.fStoreID "
                     "where d.fID = ? and (%2) order by d.fSeq")
                     .arg(kLineRow, diff),
                 {id})) {
        BookChange c;
        c.seq = r.value(0).toInt();
        c.itemCode = r.value(1).toString();
        c.itemName = r.value(2).toString();
        c.store = r.value(3).toString();
        c.batch = r.value(4).toString();
        c.enteredQty = r.value(5).toDouble();
        c.enteredAmount = r.value(6).toDouble();
        c.qty = r.value(7).toDouble();
        c.amount = r.value(8).toDouble();
        out << c;
    }
    return out;
}

QString bookChangeQuestion(const QList<BookChange>& changes)
{
    QStringList lines;
    for (const BookChange& c : changes)
        lines << QStringLiteral("第%1行 %2 %3 %4: 帐存 %5 / %6 → %7 / %8")
                     .arg(c.seq)
                     .arg(c.itemCode, c.itemName, c.store)
                     .arg(QString::number(c.enteredQty, 'g', 15))
                     .arg(QString::number(c.enteredAmount, 'f', 2))
                     .arg(QString::number(c.qty, 'g', 15))
                     .arg(QString::number(c.amount, 'f', 2));
    return QStringLiteral("以下行的帐存数已变化，审核将按当前库存调整到实存数:\n%1\n是否继续审核?")
        .arg(lines.join(QLatin1Char('\n')));
}

} // namespace warehouse
} // namespace sp::accountdb
