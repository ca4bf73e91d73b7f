// Demonstration warehouse bills: a few stock-in and stock-out bills written
// and confirmed through the bill service, as a user would in the windows, so
// the demo starts with stock on hand and a movement history to look at.
#include "accountdb/BillService.h"
#include "accountdb/Procedures.h"
#include "accountdb/Seed.h"
#include "platform/Decimal.h"

namespace sp::accountdb {
namespace {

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

} // namespace

void seedDemoStock(Database& db)
{
    const QVariant admin = db.scalar(QStringLiteral("select fID from BasEmployee where fCode = 'Admin'"));
    // The demo's storekeeper keeps them; the administrator writes and confirms.
    const QVariant keeper = db.scalar(QStringLiteral("select fID from BasEmployee where fCode = '004'"));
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
        data.header.insert(QStringLiteral("fAmount"), total.toDouble());
        const SaveResult saved = billservice::saveBill(db, kind, data, user);
        if (b.confirm)
            billservice::setChecked(db, kind, saved.id, saved.version, true, user, 1,
                                    billservice::procedureAfterCheck(billservice::checkProcedureOf(kind)));
    }
}

} // namespace sp::accountdb
