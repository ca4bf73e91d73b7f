// Procedures of the purchase request, order and contract: what confirming an
// order or a contract records (the providers' last purchase prices) and the
// rules that keep an order or a contract as the receipts drawn from it found
// it.
#include "accountdb/LastPrices.h"
#include "accountdb/Procedures.h"
#include "platform/Dialect.h"

namespace sp::accountdb {
namespace {

// The prices a bill sets, one per item: the last line (highest fSeq) of the
// item that has a price above 0. Lines without item or price (samples,
// free goods) say nothing about what the item costs. One "?" (the bill key).
QString billPrices(const QString& det, const QString& price)
{
    return QStringLiteral(
               "(select x.fItemID, x.fPrice, x.fUnitID from (select d.fItemID, d.%2 as fPrice, "
               "d.fUnitID, row_number() over (partition by d.fItemID order by d.fSeq desc) as fRank "
               "from %1 d where d.fID = ? and d.fItemID is not null and d.%2 > 0) x "
               "where x.fRank = 1)")
        .arg(det, price);
}

ProcResult lastPurchasePrices(Database& db, const ProcParams& p, const char* bill, const char* priceColumn)
{
    recordLastPrices(db,
                     LastPriceSpec{QString::fromLatin1(bill), QStringLiteral("PurLastPrice"),
                                   QString::fromLatin1(priceColumn)},
                     p.integer(QStringLiteral("@ID")), p.integer(QStringLiteral("@CheckFlag")) != 0);
    return {};
}

// @ID, @CheckFlag: the purchase order's tax-inclusive line prices become the
// provider's last purchase prices; un-confirm restores them.
ProcResult spPurOrder(Database& db, const ProcParams& p)
{
    return lastPurchasePrices(db, p, "PurOrder", "fPrice");
}

// @ID, @CheckFlag: as the order, with the contract's tax-inclusive price fPrePrice.
ProcResult pCheckPurContract(Database& db, const ProcParams& p)
{
    return lastPurchasePrices(db, p, "PurContract", "fPrePrice");
}

// Whether a confirmed purchase receipt names the order or contract: by its
// order number in the header, or by a line drawn from it.
bool drawnOnByReceipt(Database& db, const QString& mas, qint64 id)
{
    return db.hasRows(
        QStringLiteral(
            "select 1 from %1 c where c.fID = ? and c.fNo <> '' and ("
            "exists (select 1 from PurOrderinMas m where m.fSourceNo = c.fNo and m.fCheckFlag = 1) "
            "or exists (select 1 from PurOrderinDet d join PurOrderinMas m on m.fID = d.fID "
            "where d.fSrcNo = c.fNo and m.fCheckFlag = 1))")
            .arg(mas),
        {id});
}

// "相关联 采购收货 已经审核,不能" + the caption of the window's confirm
// action, which reads "审核" while the bill can still be saved.
QString inUseRefusal(const ProcParams& p)
{
    QString action = p.text(QStringLiteral("@Action"));
    if (action == QStringLiteral("保存"))
        action = QStringLiteral("审核");
    return QStringLiteral("相关联 采购收货 已经审核,不能") + action;
}

// Closing ("结单") or opening a bill again changes nothing a receipt drew
// from it: an order is closed precisely when its receipts are done.
bool isClosingAction(const ProcParams& p)
{
    const QString action = p.text(QStringLiteral("@Action"));
    return action == QStringLiteral("结单") || action == QStringLiteral("取消结单");
}

// @ID, @Action ("保存", "审核", "反审", "删除") -> @Refusal: a contract that a
// confirmed purchase receipt names stays as the receipt found it.
ProcResult pGuardPurContract(Database& db, const ProcParams& p)
{
    ProcResult r;
    const qint64 id = p.integer(QStringLiteral("@ID"));
    if (id > 0 && !isClosingAction(p) && drawnOnByReceipt(db, QStringLiteral("PurContractMas"), id))
        r.outputs.insert(QStringLiteral("@Refusal"), inUseRefusal(p));
    return r;
}

// @ID, @Action -> @Refusal: the same for an order, whose lines the receipts
// draw by their source references; and a closed order ("结单") is neither
// confirmed nor un-confirmed, whoever asks.
ProcResult pGuardPurOrder(Database& db, const ProcParams& p)
{
    ProcResult r;
    const qint64 id = p.integer(QStringLiteral("@ID"));
    if (id <= 0 || isClosingAction(p))
        return r;
    const QString action = p.text(QStringLiteral("@Action"));
    if ((action == QStringLiteral("审核") || action == QStringLiteral("反审")) &&
        db.hasRows(QStringLiteral("select 1 from PurOrderMas where fID = ? and fFinishFlag = 1"), {id})) {
        r.outputs.insert(QStringLiteral("@Refusal"), QString(QStringLiteral("单据已经结单,不能") + action));
        return r;
    }
    if (drawnOnByReceipt(db, QStringLiteral("PurOrderMas"), id))
        r.outputs.insert(QStringLiteral("@Refusal"), inUseRefusal(p));
    return r;
}

} // namespace

// Confirm: the bill's prices become the partner's last prices, what the rows
// held goes into PurPriceLog; un-confirm puts it back (LastPrices.h).
//
// Seven statements whatever the number of lines. Locks: the header (by the
// bill service), then the partner's row, then the price rows; every confirm
// of the same partner queues on the partner's row, so two of them never
// both create the same price row.
void recordLastPrices(Database& db, const LastPriceSpec& spec, qint64 id, bool checked)
{
    const QString& bill = spec.billName;
    const QString& kLastPrice = spec.priceType;
    const QString mas = checkedIdentifier(bill + QStringLiteral("Mas"));
    const QString det = checkedIdentifier(bill + QStringLiteral("Det"));
    const QString priceColumn = checkedIdentifier(spec.priceColumn);
    const QList<QVariantList> head =
        db.rows(QStringLiteral("select fCheckFlag, %2, fNo, fDate from %1 where fID = ?")
                    .arg(mas, checkedIdentifier(spec.partnerColumn)),
                {id});
    if (head.isEmpty())
        throw DbError(QStringLiteral("单据不存在: %1").arg(id));
    const QVariantList& h = head.first();
    // The bill service flips the flag before it calls; a call that does not
    // match the bill (typed by hand) would record or restore twice.
    if ((h.value(0).toInt() != 0) != checked)
        throw DbError(
            checked
                ? QStringLiteral("单据 %1 没有审核,不能记录%2").arg(h.value(2).toString(), spec.priceWord)
                : QStringLiteral("单据 %1 仍是已审核,不能恢复%2").arg(h.value(2).toString(), spec.priceWord));
    const QString lock = dialect::lockRows(db.backend());

    if (checked) {
        const qint64 cp = h.value(1).toLongLong();
        if (cp <= 0)
            return;
        db.exec(QStringLiteral("select fID from BasCp where fID = ?%1").arg(lock), {cp});
        // Recorded already (the procedure called a second time by hand).
        if (db.hasRows(QStringLiteral("select 1 from PurPriceLog where fBillName = ? and fBillID = ?"),
                       {bill, id}))
            return;
        const QString prices = billPrices(det, priceColumn);
        // What the price rows hold now.
        db.exec(QStringLiteral(
                    "insert into PurPriceLog (fBillName, fBillID, fPriceID, fItemID, fCpID, fPrice, "
                    "fUnitID, fHadRow, fOldPrice, fOldDate, fOldMemo, fOldUnitID) "
                    "select ?, ?, p.fID, p.fItemID, p.fCpID, s.fPrice, s.fUnitID, 1, p.fPrice, p.fDate, "
                    "p.fMemo, p.fUnitID "
                    "from BasItemPrice p join %1 s on s.fItemID = p.fItemID "
                    "where p.fType = ? and p.fCpID = ? order by p.fID")
                    .arg(prices),
                {bill, id, id, kLastPrice, cp});
        // Items the provider had no last price for get a row.
        db.exec(
            QStringLiteral("insert into BasItemPrice (fItemID, fType, fCpID, fPrice, fDate, fMemo, fUnitID) "
                           "select s.fItemID, ?, ?, s.fPrice, ?, ?, s.fUnitID from %1 s "
                           "where not exists (select 1 from BasItemPrice p where p.fItemID = s.fItemID "
                           "and p.fType = ? and p.fCpID = ?) order by s.fItemID")
                .arg(prices),
            {kLastPrice, cp, h.value(3), h.value(2), id, kLastPrice, cp});
        db.exec(
            QStringLiteral("insert into PurPriceLog (fBillName, fBillID, fPriceID, fItemID, fCpID, fPrice, "
                           "fUnitID, fHadRow) "
                           "select ?, ?, p.fID, p.fItemID, p.fCpID, s.fPrice, s.fUnitID, 0 "
                           "from BasItemPrice p join %1 s on s.fItemID = p.fItemID "
                           "where p.fType = ? and p.fCpID = ? and not exists (select 1 from PurPriceLog l "
                           "where l.fBillName = ? and l.fBillID = ? and l.fPriceID = p.fID) order by p.fID")
                .arg(prices),
            {bill, id, id, kLastPrice, cp, bill, id});
        db.exec(
            QStringLiteral("update BasItemPrice set fPrice = l.fPrice, fDate = ?, fMemo = ?, "
                           "fUnitID = l.fUnitID from PurPriceLog l where l.fBillName = ? and l.fBillID = ? "
                           "and l.fHadRow = 1 and l.fPriceID = BasItemPrice.fID"),
            {h.value(3), h.value(2), bill, id});
        return;
    }

    db.exec(QStringLiteral("select fID from BasCp where fID in (select fCpID from PurPriceLog "
                           "where fBillName = ? and fBillID = ?) order by fID%1")
                .arg(lock),
            {bill, id});
    // The rows where this bill's price is the latest and still stands.
    const QString top = QStringLiteral("l.fBillName = ? and l.fBillID = ? and l.fPriceID = BasItemPrice.fID "
                                       "and BasItemPrice.fPrice = l.fPrice and not exists (select 1 from "
                                       "PurPriceLog n where n.fPriceID = l.fPriceID and n.fID > l.fID)");
    db.exec(QStringLiteral(
                "update BasItemPrice set fPrice = l.fOldPrice, fDate = l.fOldDate, fMemo = l.fOldMemo, "
                "fUnitID = l.fOldUnitID from PurPriceLog l where l.fHadRow = 1 and %1")
                .arg(top),
            {bill, id});
    db.exec(QStringLiteral("delete from BasItemPrice where exists (select 1 from PurPriceLog l "
                           "where l.fHadRow = 0 and %1)")
                .arg(top),
            {bill, id});
    // Where a later confirm stands over this bill, it inherits what this bill found.
    db.exec(QStringLiteral("update PurPriceLog set fHadRow = x.fHadRow, fOldPrice = x.fOldPrice, "
                           "fOldDate = x.fOldDate, fOldMemo = x.fOldMemo, fOldUnitID = x.fOldUnitID "
                           "from PurPriceLog x where x.fBillName = ? and x.fBillID = ? "
                           "and PurPriceLog.fPriceID = x.fPriceID and PurPriceLog.fID = (select min(n.fID) "
                           "from PurPriceLog n where n.fPriceID = x.fPriceID and n.fID > x.fID)"),
            {bill, id});
    db.exec(QStringLiteral("delete from PurPriceLog where fBillName = ? and fBillID = ?"), {bill, id});
}

void registerPurchaseProcedures(ProcRegistry& reg)
{
    reg.add(QStringLiteral("spPurOrder"), spPurOrder);
    reg.add(QStringLiteral("pCheckPurContract"), pCheckPurContract);
    reg.add(QStringLiteral("pGuardPurContract"), pGuardPurContract);
    reg.add(QStringLiteral("pGuardPurOrder"), pGuardPurOrder);
}

} // namespace sp::accountdb
