// Demonstration cash bills: receipts from customers, payments to providers,
// office expenses and other income, written and confirmed through the bill
// service as a user would in the windows, so the demo's accounts and partner
// balances have movements to look at. The last bill of each kind stays
// unconfirmed. They name partners from the eleventh on, so that the first
// customers and providers keep the balances other demonstrations start from.
#include "accountdb/BillService.h"
#include "accountdb/Seed.h"
#include "platform/Database.h"

namespace sp::accountdb {
namespace {

struct DemoLine {
    const char* item; // account code of the income or expense item
    const char* desc;
    double amount;
};

struct DemoCash {
    const char* bill;
    const char* date;
    const char* partner; // BasCp code of receipts and payments
    const char* account; // account code of the money account, "" for none
    double amount;       // receipts and payments
    const char* payType;
    const char* remarks;
    bool confirm;
    QList<DemoLine> lines;
};

const DemoCash kBills[] = {
    {"CasReceipt", "2026-01-15 10:00:00", "C011", "100201", 12000, "转帐", "一月货款", true, {}},
    {"CasReceipt", "2026-01-22 15:30:00", "C012", "100101", 3500.5, "现金", "零星货款", true, {}},
    {"CasReceipt", "2026-02-05 09:20:00", "C013", "100201", 8800, "支票", "预收货款", false, {}},
    {"CasPayment", "2026-01-18 11:00:00", "P011", "100201", 20000, "转帐", "原料款", true, {}},
    {"CasPayment", "2026-01-28 14:10:00", "P012", "100201", 6400.75, "汇票", "配件款", true, {}},
    {"CasPayment", "2026-02-06 16:00:00", "P013", "100101", 1200, "现金", "待付款", false, {}},
    {"CasExpense",
     "2026-01-10 09:00:00",
     "",
     "100101",
     0,
     "",
     "一月上海办费用",
     true,
     {{"660201", "出差南京", 860.4}, {"660202", "打印纸、墨盒", 315}, {"660101", "送货运费", 420}}},
    {"CasExpense",
     "2026-01-31 17:00:00",
     "",
     "100201",
     0,
     "",
     "一月水电",
     true,
     {{"660203", "一月水电费", 1830.25}, {"660302", "转帐手续费", 25}}},
    {"CasExpense", "2026-02-08 10:00:00", "", "", 0, "", "待审核费用", false, {{"660102", "展会广告", 5000}}},
    {"CasRevenue",
     "2026-01-20 13:00:00",
     "",
     "100101",
     0,
     "",
     "废料处理",
     true,
     {{"605101", "废纸箱", 260}, {"605101", "废铜线", 1380.6}}},
    {"CasRevenue",
     "2026-01-31 16:30:00",
     "",
     "100201",
     0,
     "",
     "一月利息",
     true,
     {{"660301", "活期利息", 86.12}}},
    {"CasRevenue",
     "2026-02-10 11:00:00",
     "",
     "100201",
     0,
     "",
     "仓库转租",
     false,
     {{"605102", "二月租金", 3000}}},
};

QVariant idOf(Database& db, const char* table, const char* code)
{
    if (!*code)
        return {};
    return db.scalar(QStringLiteral("select fID from %1 where fCode = ?").arg(QLatin1String(table)),
                     {QString::fromUtf8(code)});
}

} // namespace

void seedDemoCash(Database& db)
{
    const QVariant admin = db.scalar(QStringLiteral("select fID from BasEmployee where fCode = 'Admin'"));
    // 陈静 of the finance department is the demo's cashier.
    QVariant cashier = db.scalar(QStringLiteral("select fID from BasEmployee where fCode = '005'"));
    if (cashier.isNull())
        cashier = admin;
    const BillUser user{admin.toInt(), QStringLiteral("系统管理员"), QStringLiteral("2026-01-01"), true};
    for (const DemoCash& b : kBills) {
        const BillKind kind{QString::fromLatin1(b.bill)};
        const bool partner =
            kind.billName == QLatin1String("CasReceipt") || kind.billName == QLatin1String("CasPayment");
        BillData data;
        data.header = {{QStringLiteral("fDate"), QString::fromLatin1(b.date)},
                       {QStringLiteral("fCreatorID"), admin},
                       {QStringLiteral("fRemarks"), QString::fromUtf8(b.remarks)}};
        const QVariant account = idOf(db, "BasAccount", b.account);
        if (!account.isNull())
            data.header.insert(QStringLiteral("fAccountID"), account);
        if (partner) {
            const QList<QVariantList> cp =
                db.rows(QStringLiteral("select fID, fOperatorID from BasCp where fCode = ?"),
                        {QString::fromUtf8(b.partner)});
            if (cp.isEmpty())
                continue;
            data.header.insert(QStringLiteral("fCpID"), cp.first().value(0));
            data.header.insert(QStringLiteral("fOperatorID"), cp.first().value(1));
            data.header.insert(QStringLiteral("fAmount"), b.amount);
            data.header.insert(QStringLiteral("fPayType"), QString::fromUtf8(b.payType));
            data.header.insert(QStringLiteral("fABal"), 0);
        } else {
            data.header.insert(QStringLiteral("fOperatorID"), cashier);
            data.header.insert(QStringLiteral("fDeptID"), 1);
            double total = 0;
            int seq = 0;
            for (const DemoLine& l : b.lines) {
                data.lines << QVariantMap{{QStringLiteral("fSeq"), ++seq},
                                          {QStringLiteral("fItemID"), idOf(db, "BasAccount", l.item)},
                                          {QStringLiteral("fDesc"), QString::fromUtf8(l.desc)},
                                          {QStringLiteral("fAmount"), l.amount}};
                total += l.amount;
            }
            data.header.insert(QStringLiteral("fAmount"), total);
        }
        const SaveResult saved = billservice::saveBill(db, kind, data, user);
        if (b.confirm)
            billservice::setChecked(db, kind, saved.id, saved.version, true, user, 1,
                                    billservice::procedureAfterCheck(billservice::checkProcedureOf(kind)));
    }
}

} // namespace sp::accountdb
