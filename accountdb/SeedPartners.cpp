/*
 * Fills in the demonstration customers' and providers' details once the demo partner rows exist.
 * Owners are assigned first. Then each partner row gets contact, bank and opening-balance values
 * computed from its fID, so every run gives the same values. Mnemonics are then taken from the
 * names. Partner prices are inserted as discounted copies of the general item prices, and only for
 * items that have such a price.
 */
#include "accountdb/Seed.h"

#include "platform/Database.h"

#include <QString>

namespace sp::accountdb {

void seedDemoPartners(Database& db)
{
    // Each of the three owner updates looks up its employee by code.
    const auto employee = [&db](const char* code) {
        return db.scalar(QStringLiteral("select fID from BasEmployee where fCode = ?"),
                         {QString::fromLatin1(code)});
    };
    // Customers alternate between the sales manager and her salesman, so
    // "只看相关人员的记录" shows the salesman half of them; the buyer keeps
    // the providers.
    db.exec(QStringLiteral("update BasCp set fOperatorID = ? where fCp = 'C' and fID % 2 = 1"),
            {employee("002")});
    db.exec(QStringLiteral("update BasCp set fOperatorID = ? where fCp = 'C' and fID % 2 = 0"),
            {employee("003")});
    db.exec(QStringLiteral("update BasCp set fOperatorID = ? where fCp = 'P'"), {employee("001")});

    // Both lists are picked by id % 5, so positions and banks repeat every five partners.
    const char* positions[] = {"经理", "采购主管", "财务", "业务经理", "总经理"};
    const char* banks[] = {"工商银行", "建设银行", "农业银行", "招商银行", "交通银行"};
    const QList<QVariantList> rows =
        db.rows(QStringLiteral("select fID, fCp, fCode from BasCp order by fID"));
    for (const QVariantList& r : rows) {
        const int id = r.value(0).toInt();
        const bool customer = r.value(1).toString() == QLatin1String("C");
        const QString bank = QString::fromUtf8(banks[id % 5]);
        // For fID 4: mobile 13910031676 (10000000 + 4 × 7919), post code 204040, bank account 6222
        // followed by 4000012 padded to 15 digits, opening sum 1000 × (4 % 7 + 1) = 5000. Only
        // fIDs divisible by 4 get an opening sum. Customers' e-mail comes from the lowercased
        // code, and providers get none.
        db.exec(QStringLiteral("update BasCp set fMobile = ?, fPosition = ?, fFax = fTel, fPostCode = ?, "
                               "fTaxAccount = ?, fBank = ?, fBankAccount = ?, fEmail = ?, fOriginSum = ? "
                               "where fID = ?"),
                {QStringLiteral("139%1").arg(10000000 + id * 7919, 8, 10, QLatin1Char('0')),
                 QString::fromUtf8(positions[id % 5]), QStringLiteral("%1").arg(200000 + id * 1010),
                 QStringLiteral("91310000%1").arg(id * 104729, 10, 10, QLatin1Char('0')),
                 QString(bank + QStringLiteral("示范支行")),
                 QStringLiteral("6222%1").arg(qint64(id) * 1000003, 15, 10, QLatin1Char('0')),
                 customer ? QStringLiteral("%1@example.com").arg(r.value(2).toString().toLower()) : QString(),
                 id % 4 == 0 ? 1000.0 * (id % 7 + 1) : 0.0, id});
    }

    // Mnemonics as the windows keep them: the initials of the name.
    db.exec(QStringLiteral("update BasCp set fAss = GetPinyinS(fName)"));

    // Partner prices: each of the first ten customers buys five items at its
    // own price, each provider supplies five items.
    db.exec(QStringLiteral(
        "insert into BasItemPrice (fItemID, fType, fCpID, fPrice, fDate, fMemo) "
        "select i.fID, 'SAL', c.fID, round(p.fPrice * 0.95 * 100) / 100, '2026-01-01 00:00:00', '协议价' "
        "from BasCp c join BasItem i on i.fID between c.fID * 5 - 4 and c.fID * 5 "
        "join BasItemPrice p on p.fItemID = i.fID and p.fType = 'SalPrice' and p.fCpID = 0 "
        "where c.fCp = 'C' and c.fID <= 10"));
    // Provider fID 31 maps to items 1 to 5 and fID 32 to items 16 to 20. Items without a general
    // CostPriceFixed price get no row.
    db.exec(QStringLiteral(
        "insert into BasItemPrice (fItemID, fType, fCpID, fPrice, fDate, fMemo) "
        "select i.fID, 'PUR', c.fID, round(p.fPrice * 0.9 * 100) / 100, '2026-01-01 00:00:00', '' "
        "from BasCp c join BasItem i on i.fID between (c.fID - 30) * 15 - 14 and (c.fID - 30) * 15 - 10 "
        "join BasItemPrice p on p.fItemID = i.fID and p.fType = 'CostPriceFixed' and p.fCpID = 0 "
        "where c.fCp = 'P'"));
}

} // namespace sp::accountdb
