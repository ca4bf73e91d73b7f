// Demo purchase receipts in the three modes, drawn on the open lines of the
// two orders of P001 (both of early April, so a clearing of the second half
// of April finds nothing drawn on its bills) and written and confirmed
// through the bill service as the receipt window does: the first order
// partly received into stock, its third line through a stock-in bill still
// to be confirmed, the second order partly through an inspection report, and
// one receipt not yet confirmed. Items 101 and 141 keep the stock the
// warehouse bills gave them.
#include "accountdb/BillService.h"
#include "accountdb/OpenLines.h"
#include "accountdb/Seed.h"
#include "platform/Database.h"
#include "platform/Decimal.h"

#include <algorithm>

namespace sp::accountdb {
namespace {

struct Take {
    int item;    // the candidate of this item (the first one in order)
    int percent; // how much of what is open
};

struct Receipt {
    const char* date;
    const char* provider;
    const char* mode;
    bool confirm;
    QList<Take> takes;
};

double toDouble(const Decimal& d)
{
    return d.toDouble();
}

} // namespace

void seedDemoReceipts(Database& db)
{
    const QList<Receipt> receipts = {
        {"2026-05-05 10:00:00", "P001", "1", true, {{20, 60}, {40, 100}}},
        {"2026-05-06 14:30:00", "P001", "0", true, {{60, 100}}},
        {"2026-05-08 09:15:00", "P001", "Q", true, {{141, 50}}},
        {"2026-05-09 16:40:00", "P001", "1", false, {{20, 30}}},
    };
    const openlines::Source* source = openlines::find(QStringLiteral("PurOrderin"));
    if (!source)
        return;
    const BillKind kind{QStringLiteral("PurOrderin")};
    const QList<QVariantList> op =
        db.rows(QStringLiteral("select fID, fName from BasEmployee where fCode = '001'"));
    const Decimal hundred(100);
    for (const Receipt& r : receipts) {
        const BillUser user{op.value(0).value(0).toInt(), op.value(0).value(1).toString(),
                            QString::fromLatin1(r.date).left(10), false};
        const qint64 provider =
            db.scalar(QStringLiteral("select fID from BasCp where fCp = 'P' and fCode = ?"),
                      {QString::fromLatin1(r.provider)})
                .toLongLong();
        const QList<QVariantMap> open = openlines::candidates(db, *source, provider, 0);
        BillData data;
        data.header = {{QStringLiteral("fDate"), QString::fromLatin1(r.date)},
                       {QStringLiteral("fCpID"), provider},
                       {QStringLiteral("fCreatorID"), user.id},
                       {QStringLiteral("fOperatorID"), user.id},
                       {QStringLiteral("fDeptID"), 2},
                       {QStringLiteral("fIOType"), QString::fromLatin1(r.mode)}};
        Decimal total;
        int seq = 0;
        for (const Take& t : r.takes) {
            auto it = std::find_if(open.cbegin(), open.cend(), [&](const QVariantMap& c) {
                return c.value(QStringLiteral("fItemID")).toInt() == t.item;
            });
            if (it == open.cend())
                continue;
            QVariantMap line = *it;
            const Decimal qty =
                (Decimal::fromVariant(line.value(QStringLiteral("fQty"))) * Decimal(t.percent))
                    .div(hundred, 6);
            const Decimal price = Decimal::fromVariant(line.value(QStringLiteral("fPrice")));
            const Decimal factor =
                (hundred + Decimal::fromVariant(line.value(QStringLiteral("fTaxRate")))).div(hundred, 12);
            const Decimal amount = (price * qty).rounded(2);
            const Decimal net = amount.div(factor, 12).rounded(2);
            line.insert(QStringLiteral("fSeq"), ++seq);
            line.insert(QStringLiteral("fSel"), 1);
            line.insert(QStringLiteral("fQty"), toDouble(qty));
            line.insert(QStringLiteral("fPriceNT"), toDouble(price.div(factor, 12).rounded(4)));
            line.insert(QStringLiteral("fAmount"), toDouble(amount));
            line.insert(QStringLiteral("fAmountNT"), toDouble(net));
            line.insert(QStringLiteral("fTax"), toDouble(amount - net));
            total += amount;
            data.lines << line;
        }
        data.header.insert(QStringLiteral("fAmount"), toDouble(total));
        const SaveResult saved = billservice::saveBill(db, kind, data, user);
        if (r.confirm)
            billservice::setChecked(db, kind, saved.id, saved.version, true, user, 1,
                                    billservice::procedureAfterCheck(billservice::checkProcedureOf(kind)));
    }
}

} // namespace sp::accountdb
