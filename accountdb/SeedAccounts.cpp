// Demonstration chart of accounts, cash and bank accounts and income and
// expense items of a small Chinese trading company.
#include "accountdb/Seed.h"
#include "platform/Database.h"

#include <QHash>
#include <QString>

namespace sp::accountdb {
namespace {

struct Acct {
    const char* code; // empty: an account without a place in the chart
    const char* name;
    const char* type;
    const char* dc;
    const char* parent; // code of the parent entry, "" at the top
    double balance;     // opening balance
    const char* notes;  // bank account number of bank accounts
};

// First-level codes after the national chart of accounts for enterprises; the
// second level below them. Cash, bank, income and expense entries carry the
// kinds the cash windows select by.
const Acct kAccounts[] = {
    {"1001", "库存现金", "资产类", "D", "", 0, ""},
    {"1002", "银行存款", "资产类", "D", "", 0, ""},
    {"1122", "应收账款", "资产类", "D", "", 0, ""},
    {"1123", "预付账款", "资产类", "D", "", 0, ""},
    {"1221", "其他应收款", "资产类", "D", "", 0, ""},
    {"1403", "原材料", "资产类", "D", "", 0, ""},
    {"1405", "库存商品", "资产类", "D", "", 0, ""},
    {"1601", "固定资产", "资产类", "D", "", 0, ""},
    {"1602", "累计折旧", "资产类", "C", "", 0, ""},
    {"2001", "短期借款", "负债类", "C", "", 0, ""},
    {"2202", "应付账款", "负债类", "C", "", 0, ""},
    {"2203", "预收账款", "负债类", "C", "", 0, ""},
    {"2211", "应付职工薪酬", "负债类", "C", "", 0, ""},
    {"2221", "应交税费", "负债类", "C", "", 0, ""},
    {"222101", "应交增值税", "负债类", "C", "2221", 0, ""},
    {"222102", "应交所得税", "负债类", "C", "2221", 0, ""},
    {"2241", "其他应付款", "负债类", "C", "", 0, ""},
    {"4001", "实收资本", "所有者权益", "C", "", 0, ""},
    {"4002", "资本公积", "所有者权益", "C", "", 0, ""},
    {"4101", "盈余公积", "所有者权益", "C", "", 0, ""},
    {"4103", "本年利润", "所有者权益", "C", "", 0, ""},
    {"4104", "利润分配", "所有者权益", "C", "", 0, ""},
    {"5001", "生产成本", "成本类", "D", "", 0, ""},
    {"5101", "制造费用", "成本类", "D", "", 0, ""},
    {"6001", "主营业务收入", "损益类", "C", "", 0, ""},
    {"6051", "其他业务收入", "损益类", "C", "", 0, ""},
    {"6111", "投资收益", "损益类", "C", "", 0, ""},
    {"6301", "营业外收入", "损益类", "C", "", 0, ""},
    {"6401", "主营业务成本", "损益类", "D", "", 0, ""},
    {"6601", "销售费用", "损益类", "D", "", 0, ""},
    {"6602", "管理费用", "损益类", "D", "", 0, ""},
    {"6603", "财务费用", "损益类", "D", "", 0, ""},
    {"6711", "营业外支出", "损益类", "D", "", 0, ""},
    // Cash and bank accounts.
    {"100101", "现金", "现金类", "D", "1001", 5000, ""},
    {"100201", "工商银行黄浦支行", "银行类", "D", "1002", 200000, "6222020000000000000"},
    // Income items.
    {"605101", "废品收入", "收入收益", "C", "6051", 0, ""},
    {"605102", "租金收入", "收入收益", "C", "6051", 0, ""},
    {"660301", "利息收入", "收入收益", "C", "6603", 0, ""},
    // Expense items.
    {"660101", "运输费", "费用开支", "D", "6601", 0, ""},
    {"660102", "广告费", "费用开支", "D", "6601", 0, ""},
    {"660201", "差旅费", "费用开支", "D", "6602", 0, ""},
    {"660202", "办公费", "费用开支", "D", "6602", 0, ""},
    {"660203", "水电费", "费用开支", "D", "6602", 0, ""},
    {"660302", "银行手续费", "费用开支", "D", "6603", 0, ""},
};

} // namespace

void seedDemoAccounts(Database& db)
{
    QHash<QString, int> idOf;
    int id = db.scalar(QStringLiteral("select coalesce(max(fID), 0) from BasAccount")).toInt();
    for (const Acct& a : kAccounts) {
        const QString code = QString::fromUtf8(a.code);
        const QString parentCode = QString::fromUtf8(a.parent);
        const QString type = QString::fromUtf8(a.type);
        const bool item = type == QStringLiteral("收入收益") || type == QStringLiteral("费用开支");
        db.exec(QStringLiteral("insert into BasAccount (fID, fParentID, fParentCode, fCode, fName, fType, "
                               "fTypeGroup, fDC, fSBalance, fStatus, fNotes) "
                               "values (?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?)"),
                {++id, idOf.value(parentCode, 0), parentCode, code, QString::fromUtf8(a.name), type,
                 item ? QStringLiteral("N") : QString(), QString::fromUtf8(a.dc), a.balance,
                 QString::fromUtf8(a.notes)});
        idOf.insert(code, id);
        // Cash and bank accounts and the items have their balance row.
        if (type != QStringLiteral("资产类") && type != QStringLiteral("负债类") &&
            type != QStringLiteral("所有者权益") && type != QStringLiteral("成本类") &&
            type != QStringLiteral("损益类"))
            db.exec(
                QStringLiteral("insert into CasAccount (fAccountID, fSBalance, fChange) values (?, ?, 0)"),
                {id, a.balance});
    }
    const char* transits[] = {"汽运", "铁路", "快递", "自提", "海运", "空运"};
    int tid = db.scalar(QStringLiteral("select coalesce(max(fID), 0) from BasTransit")).toInt();
    for (const char* t : transits)
        db.exec(QStringLiteral("insert into BasTransit (fID, fName) values (?, ?)"),
                {++tid, QString::fromUtf8(t)});
}

} // namespace sp::accountdb
