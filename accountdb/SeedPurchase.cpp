// Demo purchase bills: requests, orders and contracts, written and confirmed
// through the bill service like the windows do, so that the last purchase
// prices the confirms record and their log agree with the bills.
#include "accountdb/BillService.h"
#include "accountdb/Seed.h"
#include "platform/Database.h"
#include "platform/Decimal.h"

#include <QDate>
#include <QString>

namespace sp::accountdb {
namespace {

struct Line {
    int item;
    int qty;
    const char* factor = "1"; // price as a factor of the provider's last price
};

enum State { Open, Confirmed, Closed };

struct Bill {
    const char* bill; // PurPlan, PurOrder, PurContract
    const char* date;
    const char* provider; // provider code (orders and contracts)
    const char* operatorCode;
    int dept;
    State state;
    const char* remarks;
    QList<Line> lines;
};

Bill plan(const char* date, const char* requester, int dept, State state, const char* remarks,
          const QList<Line>& lines)
{
    return {"PurPlan", date, "", requester, dept, state, remarks, lines};
}

Bill order(const char* date, const char* provider, State state, const char* remarks, const QList<Line>& lines)
{
    return {"PurOrder", date, provider, "001", 2, state, remarks, lines};
}

Bill contract(const char* date, const char* provider, State state, const char* remarks,
              const QList<Line>& lines)
{
    return {"PurContract", date, provider, "001", 2, state, remarks, lines};
}

// Dates and items are fixed so tests and screenshots see the same bills.
// Items 20, 40 and 60 already have a last price from provider P001; the
// second order of P001 and the contract of 2026-04-18 confirm over the
// first order's prices, so the log holds stacked entries from the start.
QList<Bill> demoBills()
{
    return {
        plan("2026-04-01 09:00:00", "001", 2, Confirmed, "生产备料", {{20, 2000}, {40, 800}, {60, 300}}),
        plan("2026-04-12 10:30:00", "002", 3, Open, "样机配件", {{121, 20}, {141, 200}}),
        plan("2026-04-22 14:00:00", "004", 6, Closed, "仓库补货", {{281, 10}, {290, 6}}),
        order("2026-04-03 09:30:00", "P001", Confirmed, "按请购单采购",
              {{20, 2000, "1.02"}, {40, 800, "0.98"}, {60, 300}, {101, 50, "1.05"}}),
        order("2026-04-08 11:00:00", "P002", Closed, "已全部到货",
              {{21, 1000}, {41, 500, "1.03"}, {130, 30, "0.97"}}),
        order("2026-04-15 15:20:00", "P001", Confirmed, "补单", {{20, 1000, "1.05"}, {141, 400}}),
        order("2026-04-20 08:45:00", "P003", Open, "待确认交期", {{2, 5000}, {22, 600, "1.01"}}),
        order("2026-04-25 16:00:00", "P005", Confirmed, "", {{204, 12, "0.99"}, {224, 8}, {250, 6, "1.02"}}),
        order("2026-04-28 10:10:00", "P002", Open, "", {{61, 300}, {81, 120}}),
        contract("2026-03-28 10:00:00", "P004", Confirmed, "年度框架合同",
                 {{203, 40, "0.96"}, {223, 40, "0.96"}}),
        contract("2026-04-10 13:30:00", "P006", Open, "控制器试产", {{245, 15}, {265, 15}}),
        contract("2026-04-18 09:00:00", "P001", Confirmed, "电容年度价", {{40, 5000, "0.95"}}),
    };
}

double toDouble(const Decimal& d)
{
    return d.toDouble();
}

// What the windows look up when an item is chosen: the provider's last
// purchase price, else its own price for the item, else the general
// purchase price.
Decimal lastPrice(Database& db, int item, qint64 provider)
{
    const QVariant v = db.scalar(
        QStringLiteral("select fPrice from BasItemPrice where fItemID = ? and fCpID = ? and fPrice <> 0 "
                       "and fType in ('PurLastPrice', 'Pur') order by case fType when 'PurLastPrice' then 0 "
                       "else 1 end limit 1"),
        {item, provider});
    if (v.isValid())
        return Decimal::fromVariant(v);
    return Decimal::fromVariant(db.scalar(
        QStringLiteral("select fPrice from BasItemPrice where fItemID = ? and fType = 'PurPrice' limit 1"),
        {item}));
}

// The cost price a contract line keeps, by the system's CostPriceType (the
// demo holds no stock yet, so the moving average is not there).
Decimal costPrice(Database& db, int item)
{
    const int mode = db.scalar(QStringLiteral("select fValue from admParam where fCode = 'CostPriceType'"))
                         .toString()
                         .toInt();
    const QVariant avg = db.scalar(
        QStringLiteral("select case when sum(fQty) <> 0 then sum(fAmt) / sum(fQty) end from InvStorage "
                       "where fItemID = ?"),
        {item});
    const QVariant fixed = db.scalar(
        QStringLiteral("select fPrice from BasItemPrice where fType = 'CostPriceFixed' and fItemID = ?"),
        {item});
    if (mode == 1 || (mode == 2 && avg.isValid() && !avg.isNull()))
        return Decimal::fromVariant(avg);
    if (mode == 0 || mode == 2 || mode == 3)
        return Decimal::fromVariant(fixed);
    return {};
}

} // namespace

void seedDemoPurchase(Database& db)
{
    const Decimal hundred(100);
    for (const Bill& b : demoBills()) {
        const QString billName = QString::fromLatin1(b.bill);
        const BillKind kind{billName};
        const QList<QVariantList> op =
            db.rows(QStringLiteral("select fID, fName from BasEmployee where fCode = ?"),
                    {QString::fromLatin1(b.operatorCode)});
        const BillUser user{op.value(0).value(0).toInt(), op.value(0).value(1).toString(),
                            QString::fromLatin1(b.date).left(10), false};
        const qint64 provider =
            *b.provider ? db.scalar(QStringLiteral("select fID from BasCp where fCp = 'P' and fCode = ?"),
                                    {QString::fromLatin1(b.provider)})
                              .toLongLong()
                        : 0;

        BillData data;
        data.header = {{QStringLiteral("fDate"), QString::fromLatin1(b.date)},
                       {QStringLiteral("fCreatorID"), user.id},
                       {QStringLiteral("fOperatorID"), user.id},
                       {QStringLiteral("fDeptID"), b.dept},
                       {QStringLiteral("fRemarks"), QString::fromUtf8(b.remarks)}};
        Decimal total;
        int seq = 0;
        for (const Line& l : b.lines) {
            const QList<QVariantList> item = db.rows(
                QStringLiteral("select fUnitID, fStoreID, fTaxRate from BasItem where fID = ?"), {l.item});
            const QVariantList& it = item.value(0);
            QVariantMap line{{QStringLiteral("fSeq"), ++seq},
                             {QStringLiteral("fItemID"), l.item},
                             {QStringLiteral("fUnitID"), it.value(0)},
                             {QStringLiteral("fQty"), l.qty}};
            if (billName == QLatin1String("PurPlan")) {
                line.insert(QStringLiteral("fQtyApply"), l.qty);
                line.insert(QStringLiteral("fQtyStore"),
                            db.scalar(QStringLiteral(
                                          "select coalesce(sum(fQty), 0) from InvStorage where fItemID = ?"),
                                      {l.item}));
                data.lines << line;
                continue;
            }
            const Decimal rate = Decimal::fromVariant(it.value(2));
            const Decimal gross = hundred + rate;
            // Small parts are quoted to the ten-thousandth of a yuan.
            const Decimal price =
                (lastPrice(db, l.item, provider) * Decimal::fromString(QString::fromLatin1(l.factor)))
                    .rounded(4);
            const Decimal qty(l.qty);
            line.insert(QStringLiteral("fStoreID"), it.value(1));
            line.insert(QStringLiteral("fTaxRate"), toDouble(rate));
            line.insert(QStringLiteral("fDiscount"), 100);
            Decimal amount;
            if (billName == QLatin1String("PurOrder")) {
                // The order's net price is not rounded, its amount goes to cents.
                amount = (price * qty).rounded(2);
                line.insert(QStringLiteral("fPrice"), toDouble(price));
                line.insert(QStringLiteral("fPriceNT"), toDouble((price * hundred).div(gross, 12)));
            } else {
                // The contract keeps the net price to 4 and the amount to 6 decimals.
                amount = (price * qty).rounded(6);
                line.insert(QStringLiteral("fPrePrice"), toDouble(price));
                line.insert(QStringLiteral("fPriceNT"), toDouble((price * hundred).div(gross, 4)));
                line.insert(QStringLiteral("fPriceCost"), toDouble(costPrice(db, l.item)));
            }
            line.insert(QStringLiteral("fAmount"), toDouble(amount));
            total += amount;
            data.lines << line;
        }
        if (billName != QLatin1String("PurPlan")) {
            data.header.insert(QStringLiteral("fCpID"), provider);
            data.header.insert(QStringLiteral("fAmount"), toDouble(total));
        }
        if (billName == QLatin1String("PurContract")) {
            data.header.insert(QStringLiteral("fShipDate"),
                               QDate::fromString(QString::fromLatin1(b.date).left(10), Qt::ISODate)
                                   .addDays(30)
                                   .toString(Qt::ISODate));
            data.header.insert(QStringLiteral("fPayDays"), 30);
            data.header.insert(QStringLiteral("fCurrencyCode"), QStringLiteral("RMB"));
            data.header.insert(QStringLiteral("fItems"),
                               QStringLiteral("一、供方按合同约定的规格、数量和交货日期交货。\n"
                                              "二、货款于到货验收后%1天内支付。\n"
                                              "三、质量异议在到货后7天内提出。")
                                   .arg(30));
        }

        const SaveResult saved = billservice::saveBill(db, kind, data, user);
        if (b.state == Open)
            continue;
        billservice::setChecked(db, kind, saved.id, saved.version, true, user, 1,
                                billservice::procedureAfterCheck(billservice::checkProcedureOf(kind)));
        if (b.state == Closed)
            db.exec(QStringLiteral("update %1 set fFinishFlag = 1, fFinishDate = ?, fFinishUser = ?, "
                                   "fVersion = fVersion + 1 where fID = ? and fCheckFlag = 1")
                        .arg(kind.masterTable()),
                    {user.loginDate, user.name, saved.id});
    }
}

} // namespace sp::accountdb
