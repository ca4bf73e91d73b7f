// Demonstration warehouse bills: a few stock-in and stock-out bills written
// and confirmed through the bill service, as a user would in the windows, so
// the demo starts with stock on hand and a movement history to look at.
#include "accountdb/BillService.h"
#include "accountdb/Procedures.h"
#include "accountdb/Seed.h"
#include "platform/Decimal.h"

namespace sp::accountdb {
namespace {

// store is the warehouse fID; price is written as fPriceCost, and the line amount is qty × price
// rounded to 6 places.
struct DemoLine {
    int item;
    int store;
    double qty;
    double price;
};

struct DemoBill {
    const char* bill; // "InvStockin" or "InvStockout"
    const char* date;
    const char* remarks;
    // true has the bill checked right after saving; false leaves it waiting, as the "待审核" entries
    // are.
    bool confirm;
    QList<DemoLine> lines;
};

// Items of their own (chips, screws, capacitors of the demo item list), so
// that the stock of the first items stays empty for whoever looks at them.
const DemoBill kBills[] = {
    {"InvStockin",
     "2026-01-05 09:00:00",
     "期初入库",
     true,
     {{101, 1, 500, 3.2}, {102, 1, 300, 3.4}, {141, 3, 2000, 0.05}, {142, 3, 1500, 0.055}}},
    {"InvStockin", "2026-01-12 10:30:00", "补货", true, {{101, 1, 200, 3.3}, {103, 1, 120, 3.55}}},
    {"InvStockout", "2026-01-20 14:00:00", "生产领用", true, {{101, 1, 150, 3.25}, {141, 3, 600, 0.05}}},
    {"InvStockin", "2026-02-02 08:45:00", "待审核入库", false, {{104, 1, 80, 3.7}, {143, 3, 1000, 0.06}}},
    {"InvStockout", "2026-02-03 16:20:00", "待审核出库", false, {{102, 1, 40, 3.4}}},
};

// The other warehouse bills: a receipt of their own to work on, a transfer
// from the raw material store to the finished goods store, a stocktaking
// that finds 5 chips missing, a material issue for a batch of ten power
// supplies (its BOM's chips and screws) and a return of screws, confirmed;
// and one of each kind waiting to be confirmed (a loss and gain among them).
// The January bills, with which the range clearing of the maintenance window
// is shown, keep their items to themselves.
struct DemoDoc {
    // header holds extra header columns (only the first InvItemtake sets any: fIsbom, fItemID,
    // fQty); each line holds its own columns, to which seedWarehouseDocs adds sequence, unit, tax
    // rate, batch and amount.
    const char* bill;
    const char* date;
    const char* remarks;
    bool confirm;
    QVariantMap header;
    QList<QVariantMap> lines;
};

// Keys are read as Latin-1 names; a repeated key keeps its last value, since QVariantMap::insert
// replaces.
QVariantMap cols(std::initializer_list<std::pair<const char*, QVariant>> values)
{
    QVariantMap m;
    for (const auto& [k, v] : values)
        m.insert(QString::fromLatin1(k), v);
    return m;
}

// The order matters: each check line reads InvStorage when it is saved. If the confirmed receipt
// (300 of item 105 at 3.6) and transfer (50 out of store 1) leave 250 worth 900, the February
// check at 245 and 882 gets adjustments of -5 and -18. The waiting check on item 103 against 120
// worth 426 from the January bills gets +1 and +3.55. The material issue asks 10 × 1 and 10 × 4 by
// the standard quantities per unit.
QList<DemoDoc> warehouseDocs()
{
    const QString out = QStringLiteral("出库"), in = QStringLiteral("入库");
    return {
        {"InvStockin",
         "2026-02-03 10:00:00",
         "装配备料入库",
         true,
         {},
         {cols({{"fItemID", 105}, {"fStoreID", 1}, {"fQty", 300}, {"fPriceCost", 3.6}}),
          cols({{"fItemID", 145}, {"fStoreID", 3}, {"fQty", 2000}, {"fPriceCost", 0.05}})}},
        {"InvTransfer",
         "2026-02-04 09:10:00",
         "调成品仓装配",
         true,
         {},
         {cols({{"fItemID", 105}, {"fStoreID", 1}, {"fStoreInID", 2}, {"fQty", 50}, {"fPriceCost", 3.6}}),
          cols({{"fItemID", 145}, {"fStoreID", 3}, {"fStoreInID", 1}, {"fQty", 100}, {"fPriceCost", 0.05}})}},
        {"InvTransfer",
         "2026-02-05 11:00:00",
         "待审核调拨",
         false,
         {},
         {cols({{"fItemID", 146}, {"fStoreID", 3}, {"fStoreInID", 1}, {"fQty", 100}, {"fPriceCost", 0.05}})}},
        {"InvCheck",
         "2026-02-06 17:00:00",
         "二月盘点",
         true,
         {},
         {cols({{"fItemID", 105}, {"fStoreID", 1}, {"fFactQty", 245}, {"fFactAmount", 882}}),
          cols({{"fItemID", 145}, {"fStoreID", 1}, {"fFactQty", 98}, {"fFactAmount", 4.9}})}},
        {"InvCheck",
         "2026-02-07 17:00:00",
         "待审核盘点",
         false,
         {},
         {cols({{"fItemID", 103}, {"fStoreID", 1}, {"fFactQty", 121}, {"fFactAmount", 429.55}})}},
        {"InvAssemble",
         "2026-02-08 10:00:00",
         "受潮报损、盘盈",
         false,
         {},
         {cols({{"fItemID", 145}, {"fStoreID", 3}, {"fType", out}, {"fQty", 50}, {"fPrice", 0.05}}),
          cols({{"fItemID", 146}, {"fStoreID", 3}, {"fType", in}, {"fQty", 20}, {"fPrice", 0.05}})}},
        {"InvItemtake",
         "2026-02-09 08:30:00",
         "开关电源 10 台",
         true,
         cols({{"fIsbom", 1}, {"fItemID", 225}, {"fQty", 10}}),
         {cols({{"fItemID", 105}, {"fStoreID", 1}, {"fQtyStandard", 1}, {"fQty", 10}}),
          cols({{"fItemID", 145}, {"fStoreID", 3}, {"fQtyStandard", 4}, {"fQty", 40}})}},
        {"InvItemback",
         "2026-02-10 16:00:00",
         "多领退回",
         true,
         {},
         {cols({{"fItemID", 145}, {"fStoreID", 3}, {"fQty", 5}, {"fPriceCost", 0.05}})}},
        {"InvItemtake",
         "2026-02-11 09:00:00",
         "待审核领料",
         false,
         {},
         {cols({{"fItemID", 105}, {"fStoreID", 1}, {"fQty", 5}})}},
        {"InvItemback",
         "2026-02-12 15:00:00",
         "待审核退料",
         false,
         {},
         {cols({{"fItemID", 105}, {"fStoreID", 1}, {"fQty", 2}, {"fPriceCost", 3.6}})}},
    };
}

// Extra header columns depend on the kind: receiver for transfers, fWHMID for material issues and
// returns, adjust date for checks. Line amounts are computed per kind and summed into the header's
// fAmount before saving.
void seedWarehouseDocs(Database& db, const QVariant& admin, const QVariant& keeper, const BillUser& user)
{
    for (const DemoDoc& d : warehouseDocs()) {
        const BillKind kind{QString::fromLatin1(d.bill)};
        BillData data;
        data.header = d.header;
        data.header.insert(QStringLiteral("fDate"), QString::fromLatin1(d.date));
        // keeper.isNull() is also true when no employee 004 was found, so the administrator stands
        // in.
        data.header.insert(QStringLiteral("fOperatorID"), keeper.isNull() ? admin : keeper);
        data.header.insert(QStringLiteral("fCreatorID"), admin);
        data.header.insert(QStringLiteral("fDeptID"), 1);
        data.header.insert(QStringLiteral("fRemarks"), QString::fromUtf8(d.remarks));
        if (kind.billName == QLatin1String("InvTransfer"))
            data.header.insert(QStringLiteral("fReceiverID"), admin);
        // Matches both InvItemtake and InvItemback.
        if (kind.billName.startsWith(QLatin1String("InvItem")))
            data.header.insert(QStringLiteral("fWHMID"), keeper.isNull() ? admin : keeper);
        if (kind.billName == QLatin1String("InvCheck"))
            data.header.insert(QStringLiteral("fAdjustDate"), QString::fromLatin1(d.date).left(10));
        Decimal total;
        int seq = 0;
        // Each line is taken by value, so the insertions below change the copy and not the list.
        for (QVariantMap l : d.lines) {
            const QList<QVariantList> item =
                db.rows(QStringLiteral("select fUnitID, fTaxRate from BasItem where fID = ?"),
                        {l.value(QStringLiteral("fItemID"))});
            // A line whose item is missing is skipped before ++seq, so the remaining lines stay
            // numbered 1, 2, ….
            if (item.isEmpty())
                continue;
            l.insert(QStringLiteral("fSeq"), ++seq);
            l.insert(QStringLiteral("fUnitID"), item.first().value(0));
            l.insert(QStringLiteral("fTaxRate"), item.first().value(1));
            // The empty batch matches the fBatchNo = '' used by the check's book lookup.
            l.insert(QStringLiteral("fBatchNo"), QString());
            Decimal amount;
            if (kind.billName == QLatin1String("InvCheck")) {
                // The book figures as the window reads them when the store is chosen.
                const QList<QVariantList> book = db.rows(
                    QStringLiteral("select fQty, fAmt from InvStorage where fItemID = ? and fStoreID = ? and "
                                   "fUnitID = ? and fBatchNo = ''"),
                    {l.value(QStringLiteral("fItemID")), l.value(QStringLiteral("fStoreID")),
                     item.first().value(0)});
                // No InvStorage row means a book quantity and amount of 0, so the whole counted
                // figure becomes the adjustment.
                const Decimal qty = book.isEmpty() ? Decimal() : Decimal::fromVariant(book.first().value(0));
                const Decimal amt = book.isEmpty() ? Decimal() : Decimal::fromVariant(book.first().value(1));
                const Decimal fact = Decimal::fromVariant(l.value(QStringLiteral("fFactQty")));
                const Decimal factAmt = Decimal::fromVariant(l.value(QStringLiteral("fFactAmount")));
                // Unit cost is the counted amount over the counted quantity to 5 places, or 0 when
                // nothing is counted. Example: 4.9 / 98 gives 0.05, and the amount 0.05 × 98 =
                // 4.9.
                const Decimal cost = fact.isZero() ? Decimal() : factAmt.div(fact, 5);
                amount = (cost * fact).rounded(6);
                l.insert(QStringLiteral("fAccountQty"), qty.toDouble());
                l.insert(QStringLiteral("fAccountAmount"), amt.toDouble());
                l.insert(QStringLiteral("fAdjustQty"), (fact - qty).toDouble());
                l.insert(QStringLiteral("fAdjustAmount"), (factAmt - amt).toDouble());
                l.insert(QStringLiteral("fPriceCost"), cost.toDouble());
            } else if (kind.billName == QLatin1String("InvAssemble")) {
                amount = (Decimal::fromVariant(l.value(QStringLiteral("fQty"))) *
                          Decimal::fromVariant(l.value(QStringLiteral("fPrice"))))
                             .rounded(6);
            } else {
                // Lines without a cost take the item's average over every store: sum of amounts
                // over sum of quantities, rounded to 6 places, or 0 when there is no stock. The "*
                // 1.0" and cast keep the division from being an integer division on either
                // backend.
                if (!l.contains(QStringLiteral("fPriceCost")))
                    l.insert(QStringLiteral("fPriceCost"),
                             db.scalar(QStringLiteral(
                                           "select case when sum(fQty) > 0 then round(cast(sum(fAmt) * 1.0 / "
                                           "sum(fQty) as numeric), 6) else 0 end from InvStorage "
                                           "where fItemID = ?"),
                                       {l.value(QStringLiteral("fItemID"))})
                                 .toDouble());
                amount = (Decimal::fromVariant(l.value(QStringLiteral("fQty"))) *
                          Decimal::fromVariant(l.value(QStringLiteral("fPriceCost"))))
                             .rounded(6);
            }
            l.insert(QStringLiteral("fAmount"), amount.toDouble());
            total += amount;
            data.lines << l;
        }
        data.header.insert(QStringLiteral("fAmount"), total.toDouble());
        // Saved with the administrator as user; the user's date 2026-01-01 is the login date, not
        // the bill date.
        const SaveResult saved = billservice::saveBill(db, kind, data, user);
        if (d.confirm)
            billservice::setChecked(db, kind, saved.id, saved.version, true, user, 1,
                                    billservice::procedureAfterCheck(billservice::checkProcedureOf(kind)));
    }
}

} // namespace

// Writes the January bills first and the warehouse documents after, so that the later documents
// see the stock these leave, e.g. item 103 for the waiting check.
void seedDemoStock(Database& db)
{
    const QVariant admin = db.scalar(QStringLiteral("select fID from BasEmployee where fCode = 'Admin'"));
    // The demo's storekeeper keeps them; the administrator writes and confirms.
    const QVariant keeper = db.scalar(QStringLiteral("select fID from BasEmployee where fCode = '004'"));
    // The same user writes and confirms every bill of both lists.
    const BillUser user{admin.toInt(), QStringLiteral("系统管理员"), QStringLiteral("2026-01-01"), true};
    for (const DemoBill& b : kBills) {
        const BillKind kind{QString::fromLatin1(b.bill)};
        BillData data;
        data.header = {{QStringLiteral("fDate"), QString::fromLatin1(b.date)},
                       {QStringLiteral("fOperatorID"), keeper.isNull() ? admin : keeper},
                       {QStringLiteral("fCreatorID"), admin},
                       {QStringLiteral("fDeptID"), 1},
                       {QStringLiteral("fRemarks"), QString::fromUtf8(b.remarks)}};
        Decimal total;
        int seq = 0;
        for (const DemoLine& l : b.lines) {
            const QList<QVariantList> item =
                db.rows(QStringLiteral("select fUnitID, fTaxRate from BasItem where fID = ?"), {l.item});
            if (item.isEmpty())
                continue;
            // Quantity and price pass through Decimal before rounding; e.g. 1500 × 0.055 gives
            // 82.5.
            const Decimal amount = (Decimal::fromDouble(l.qty) * Decimal::fromDouble(l.price)).rounded(6);
            total += amount;
            data.lines << QVariantMap{{QStringLiteral("fSeq"), ++seq},
                                      {QStringLiteral("fItemID"), l.item},
                                      {QStringLiteral("fStoreID"), l.store},
                                      {QStringLiteral("fUnitID"), item.first().value(0)},
                                      {QStringLiteral("fTaxRate"), item.first().value(1)},
                                      {QStringLiteral("fBatchNo"), QString()},
                                      {QStringLiteral("fQty"), l.qty},
                                      {QStringLiteral("fPriceCost"), l.price},
                                      {QStringLiteral("fAmount"), amount.toDouble()}};
        }
        // fAmount is the sum of the lines actually written, skipped items excluded.
        data.header.insert(QStringLiteral("fAmount"), total.toDouble());
        const SaveResult saved = billservice::saveBill(db, kind, data, user);
        // Checking runs the kind's after-check procedure, which the later bills rely on to find
        // stock.
        if (b.confirm)
            billservice::setChecked(db, kind, saved.id, saved.version, true, user, 1,
                                    billservice::procedureAfterCheck(billservice::checkProcedureOf(kind)));
    }
    seedWarehouseDocs(db, admin, keeper, user);
}

} // namespace sp::accountdb
