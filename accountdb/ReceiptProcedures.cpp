// Procedures of the purchase receipt and the inspection report: what
// confirming them books, the stock-in or inspection bill a receipt produces,
// and the rules that keep receipts within the open quantity of their orders.
#include "accountdb/BillKinds.h"
#include "accountdb/BillService.h"
#include "accountdb/OpenLines.h"
#include "accountdb/Procedures.h"
#include "accountdb/StockMovement.h"
#include "platform/Database.h"
#include "platform/DbError.h"

namespace sp::accountdb {

QString invoicedReceipt(Database& db, qint64 receipt);

// The receipt lines' quantity put into stock (fQtyIO) from the confirmed
// bills a receipt produced: the passed quantity of its inspection reports,
// the quantity of its stock-in bills. One statement.
QString receiptLinesStockedSql(const QString& bill)
{
    return QStringLiteral(
               "update PurOrderinDet set fQtyIO = round(cast(coalesce((select sum(s.fQty) from %1Det s "
               "join %1Mas sm on sm.fID = s.fID and sm.fCheckFlag = 1 and sm.fSourceType = 'POI' "
               "where sm.fSrcID = PurOrderinDet.fID and s.fSrcSeq = PurOrderinDet.fSeq), 0) as numeric), 6) "
               "where fID = (select fSrcID from %1Mas where fID = ? and fSourceType = 'POI')")
        .arg(bill);
}

namespace {

// What a receipt's generated bills are recognised by (fSourceType).
const QString kFromReceipt = QStringLiteral("POI");

const openlines::Source& receiptSource()
{
    const openlines::Source* s = openlines::find(QStringLiteral("PurOrderin"));
    if (!s)
        throw DbError(QStringLiteral("采购入库单没有来源说明"), DbError::Refused);
    return *s;
}

// Receipt mode "1": each line into stock at its net amount.
stock::BillMovements receiptMovements()
{
    return {
        QStringLiteral("PurOrderin"),
        QStringLiteral("select d.fSeq, 1 as fLeg, d.fItemID, d.fStoreID, d.fUnitID, d.fBatchNo, 1 as fDir, "
                       "d.fQty, d.fAmountNT as fAmt, d.fPriceNT as fPrice, 0 as fValuation "
                       "from PurOrderinDet d join PurOrderinMas h on h.fID = d.fID "
                       "where d.fID = ? and coalesce(h.fIOType, '1') = '1'")};
}

// An inspection report books what passed, when a receipt produced it; one
// typed by hand records the inspection only.
stock::BillMovements inspectionMovements()
{
    return {
        QStringLiteral("QuaPurin"),
        QStringLiteral("select d.fSeq, 1 as fLeg, d.fItemID, d.fStoreID, d.fUnitID, d.fBatchNo, 1 as fDir, "
                       "d.fQty, d.fAmount as fAmt, d.fPriceCost as fPrice, 0 as fValuation "
                       "from QuaPurinDet d join QuaPurinMas h on h.fID = d.fID "
                       "where d.fID = ? and h.fSourceType = 'POI' and d.fQty <> 0")};
}

struct Generated {
    const char* bill;    // "InvStockin"
    const char* refusal; // when it is confirmed
};
const Generated kStockin{"InvStockin", "产生的入库单已经审核!"};
const Generated kInspection{"QuaPurin", "产生的报检单已经审核!"};

// The refusal when a bill the receipt produced is confirmed already.
QString confirmedGenerated(Database& db, qint64 receipt)
{
    for (const Generated& g : {kStockin, kInspection})
        if (db.hasRows(
                QStringLiteral("select 1 from %1Mas where fSourceType = ? and fSrcID = ? and fCheckFlag = 1")
                    .arg(QLatin1String(g.bill)),
                {kFromReceipt, receipt}))
            return QString::fromUtf8(g.refusal);
    return {};
}

struct ReceiptHeader {
    QString no, date, mode;
    int checked = 0;
};

ReceiptHeader readReceipt(Database& db, qint64 id)
{
    const QList<QVariantList> r =
        db.rows(QStringLiteral(
                    "select fNo, fDate, coalesce(fIOType, '1'), fCheckFlag from PurOrderinMas where fID = ?"),
                {id});
    if (r.isEmpty())
        throw DbError(QStringLiteral("单据不存在: %1").arg(id), DbError::Refused);
    ReceiptHeader h{r.first().at(0).toString(), r.first().at(1).toString(),
                    r.first().at(2).toString().trimmed(), r.first().at(3).toInt()};
    if (h.mode.isEmpty())
        h.mode = QStringLiteral("1");
    return h;
}

// The stock-in bill (mode "0") or the inspection report (mode "Q") of a
// confirmed receipt, unconfirmed, each line naming its receipt line.
void generate(Database& db, qint64 id, const ReceiptHeader& h)
{
    const bool stockin = h.mode == QLatin1String("0");
    const QString bill = QString::fromLatin1(stockin ? kStockin.bill : kInspection.bill);
    const QString mas = bill + QStringLiteral("Mas");
    const int year = h.date.left(4).toInt();
    const qint64 key = billservice::nextBillKey(db, mas, year > 0 ? year : 2000);
    const QString yyMM = h.date.mid(2, 2) + h.date.mid(5, 2);
    const QString no = callProcedure(db, QStringLiteral("spGetBillNo"),
                                     {{QStringLiteral("@MasterTable"), mas}, {QStringLiteral("@yyMM"), yyMM}})
                           .outputs.value(QStringLiteral("@NewBillNo"))
                           .toString();
    if (no.trimmed().isEmpty())
        throw DbError(QStringLiteral("取单据号失败!"), DbError::Refused);
    const QString amount = stockin ? QStringLiteral("fAmountNT") : QStringLiteral("fAmount");
    db.exec(QStringLiteral(
                "insert into %1 (fID, fNo, fDate, fCheckFlag, fCreatorID, fOperatorID, fAmount, fVersion, "
                "fDeptID, fCpID, fRemarks, fSrcID, fSourceType, fSrcNo) "
                "select ?, ?, m.fDate, 0, m.fCheckerID, m.fOperatorID, (select coalesce(sum(d.%2), 0) "
                "from PurOrderinDet d where d.fID = m.fID), 1, m.fDeptID, m.fCpID, m.fRemarks, m.fID, ?, "
                "m.fNo from PurOrderinMas m where m.fID = ?")
                .arg(mas, amount),
            {key, no, kFromReceipt, id});
    if (stockin)
        db.exec(
            QStringLiteral(
                "insert into InvStockinDet (fID, fSeq, fItemID, fBatchNo, fUnitID, fUnitQty, fQty, fStoreID, "
                "fPriceCost, fTaxRate, fAmount, fMemo, fSel, fSrcID, fSrcSeq, fSrcNo) "
                "select ?, d.fSeq, d.fItemID, coalesce(d.fBatchNo, ''), d.fUnitID, d.fUnitQty, d.fQty, "
                "d.fStoreID, "
                "d.fPriceNT, d.fTaxRate, d.fAmountNT, substr(d.fMemo, 1, 60), 1, d.fID, d.fSeq, ? "
                "from PurOrderinDet d where d.fID = ?"),
            {key, h.no, id});
    else
        // Everything submitted passes until the inspector says otherwise.
        db.exec(
            QStringLiteral(
                "insert into QuaPurinDet (fID, fSeq, fItemID, fUnitID, fUnitQty, fBatchNo, fQtyToQca, fQty, "
                "fQtyDisQCA, fPrePrice, fStoreID, fPriceCost, fTaxRate, fAmount, fMemo, fSel, fSrcID, "
                "fSrcSeq, "
                "fSrcNo) "
                "select ?, d.fSeq, d.fItemID, d.fUnitID, d.fUnitQty, coalesce(d.fBatchNo, ''), d.fQty, "
                "d.fQty, "
                "0, d.fPrice, d.fStoreID, d.fPriceNT, d.fTaxRate, d.fAmountNT, d.fMemo, 1, d.fID, d.fSeq, ? "
                "from PurOrderinDet d where d.fID = ?"),
            {key, h.no, id});
}

// A receipt confirm queues on the contracts it names as on its orders:
// the contract's own changes lock the same row.
void lockContracts(Database& db, qint64 id)
{
    if (!db.isPostgres())
        return;
    db.exec(QStringLiteral(
                "select c.fID from PurContractMas c where c.fNo <> '' and (c.fNo = (select fSourceNo from "
                "PurOrderinMas where fID = ?) or exists (select 1 from PurOrderinDet d where d.fID = ? and "
                "d.fSrcNo = c.fNo)) order by c.fID for update"),
            {id, id});
}

// @ID, @CheckFlag. Confirm: the orders and their drawn lines are locked and
// checked (nothing received beyond an order line), the order lines'
// executed quantity fIOQty set from the confirmed receipts, then by mode:
// "1" books the lines at their net amount (fQtyIO = fQty), "0" and "Q"
// produce an unconfirmed stock-in bill or inspection report. Un-confirm
// takes each back; a produced bill that is confirmed, or a confirmed invoice
// drawing on the receipt, refuses it.
ProcResult spPurOrderin(Database& db, const ProcParams& p)
{
    const qint64 id = p.integer(QStringLiteral("@ID"));
    const bool checked = p.integer(QStringLiteral("@CheckFlag")) != 0;
    const ReceiptHeader h = readReceipt(db, id);
    if (h.checked != (checked ? 1 : 0))
        throw DbError(checked ? QStringLiteral("单据 %1 没有审核,不能记账").arg(h.no)
                              : QStringLiteral("单据 %1 仍是已审核,不能冲销记账").arg(h.no),
                      DbError::Refused);
    lockContracts(db, id);
    if (!checked) {
        QString refusal = confirmedGenerated(db, id);
        if (refusal.isEmpty())
            refusal = invoicedReceipt(db, id);
        if (!refusal.isEmpty())
            throw DbError(refusal, DbError::Refused);
    }
    const QString refusal = openlines::checkConfirm(db, receiptSource(), id, checked);
    if (!refusal.isEmpty())
        throw DbError(refusal, DbError::Refused);
    if (h.mode == QLatin1String("1")) {
        stock::book(db, receiptMovements(), id, checked);
        db.exec(checked ? QStringLiteral("update PurOrderinDet set fQtyIO = fQty where fID = ?")
                        : QStringLiteral("update PurOrderinDet set fQtyIO = 0 where fID = ?"),
                {id});
    } else if (checked) {
        if (db.hasRows(
                QStringLiteral("select 1 from InvStockinMas where fSourceType = ? and fSrcID = ? union all "
                               "select 1 from QuaPurinMas where fSourceType = ? and fSrcID = ?"),
                {kFromReceipt, id, kFromReceipt, id}))
            throw DbError(QStringLiteral("单据已经记账，不能重复记账!"), DbError::Refused);
        generate(db, id, h);
    } else {
        for (const Generated& g : {kStockin, kInspection}) {
            const QString bill = QString::fromLatin1(g.bill);
            db.exec(QStringLiteral(
                        "delete from %1Det where fID in (select fID from %1Mas where fSourceType = ? and "
                        "fSrcID = ? and fCheckFlag = 0)")
                        .arg(bill),
                    {kFromReceipt, id});
            db.exec(
                QStringLiteral("delete from %1Mas where fSourceType = ? and fSrcID = ? and fCheckFlag = 0")
                    .arg(bill),
                {kFromReceipt, id});
        }
    }
    return {};
}

// @ID -> @Refusal, inside the save once the lines are written: no order
// line drawn beyond its quantity by all receipts together.
ProcResult pAfterSavePurOrderin(Database& db, const ProcParams& p)
{
    ProcResult r;
    const QString refusal = openlines::checkSave(db, receiptSource(), p.integer(QStringLiteral("@ID")));
    if (!refusal.isEmpty())
        r.outputs.insert(QStringLiteral("@Refusal"), refusal);
    return r;
}

// @ID, @Action -> @Refusal: a receipt whose stock-in bill or inspection
// report is confirmed stays as it is.
ProcResult pGuardPurOrderin(Database& db, const ProcParams& p)
{
    ProcResult r;
    const qint64 id = p.integer(QStringLiteral("@ID"));
    // A confirm meets a receipt without produced bills: they come with it.
    if (id > 0 && p.text(QStringLiteral("@Action")) != QStringLiteral("审核")) {
        const QString refusal = confirmedGenerated(db, id);
        if (!refusal.isEmpty())
            r.outputs.insert(QStringLiteral("@Refusal"), refusal);
    }
    return r;
}

void receiptLinesStocked(Database& db, const QString& bill, qint64 id)
{
    db.exec(receiptLinesStockedSql(bill), {id});
}

// @ID, @CheckFlag: a report a receipt produced books what passed into the
// line's store at the line's amount; one typed by hand books nothing.
ProcResult pCheckQuaPurin(Database& db, const ProcParams& p)
{
    const qint64 id = p.integer(QStringLiteral("@ID"));
    stock::book(db, inspectionMovements(), id, p.integer(QStringLiteral("@CheckFlag")) != 0);
    receiptLinesStocked(db, QStringLiteral("QuaPurin"), id);
    return {};
}

// @ID -> @Refusal: counts are not negative and no more passes than was submitted.
ProcResult pAfterSaveQuaPurin(Database& db, const ProcParams& p)
{
    ProcResult r;
    // More passed than submitted leaves a negative failed count too: that
    // is the fault to name.
    const QString over = QStringLiteral(
        "round(cast(coalesce(fQty, 0) as numeric), 6) > round(cast(coalesce(fQtyToQca, 0) as numeric), 6)");
    const QString negative =
        QStringLiteral("coalesce(fQty, 0) < 0 or coalesce(fQtyToQca, 0) < 0 or coalesce(fQtyDisQCA, 0) < 0");
    const QList<QVariantList> bad = db.rows(
        QStringLiteral("select fSeq, case when %1 then 2 else 1 end from QuaPurinDet where fID = ? and "
                       "(%1 or %2) order by fSeq limit 1")
            .arg(over, negative),
        {p.integer(QStringLiteral("@ID"))});
    if (!bad.isEmpty())
        r.outputs.insert(
            QStringLiteral("@Refusal"),
            bad.first().at(1).toInt() == 1
                ? QStringLiteral("第%1行的数量不能为负数").arg(bad.first().at(0).toLongLong())
                : QStringLiteral("第%1行的合格数量不能大于报检数").arg(bad.first().at(0).toLongLong()));
    return r;
}

} // namespace

// The stock-in bill's booking adds this: a stock-in bill a receipt produced
// sets the receipt lines' fQtyIO.

void registerReceiptProcedures(ProcRegistry& reg)
{
    reg.add(QStringLiteral("spPurOrderin"), spPurOrderin);
    reg.add(QStringLiteral("pAfterSavePurOrderin"), pAfterSavePurOrderin);
    reg.add(QStringLiteral("pGuardPurOrderin"), pGuardPurOrderin);
    reg.add(QStringLiteral("pCheckQuaPurin"), pCheckQuaPurin);
    reg.add(QStringLiteral("pAfterSaveQuaPurin"), pAfterSaveQuaPurin);
}

} // namespace sp::accountdb
