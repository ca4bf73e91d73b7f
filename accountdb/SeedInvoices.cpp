// Demo purchase invoices over the confirmed demo receipts of P001, written
// through the bill service as the invoice window does: the first receipt's
// first line invoiced in two parts (half, then the rest on a second invoice),
// its second line whole. Both stay unconfirmed, so the providers' demo
// balances are what the purchase bills were shown with; confirming them in
// the window books the payable.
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
    int percent; // how much of what is still to invoice
};

struct Invoice {
    const char* date;
    const char* invoiceNo;
    const char* type;
    QList<Take> takes;
};

} // namespace

void seedDemoInvoices(Database& db)
{
    const QList<Invoice> invoices = {
        {"2026-05-12 11:00:00", "04412001", "Z", {{20, 50}, {40, 100}}},
        {"2026-05-16 15:20:00", "04412377", "P", {{20, 100}}},
    };
    const openlines::Source* source = openlines::find(QStringLiteral("PurApm"));
    if (!source)
        return;
    const BillKind kind{QStringLiteral("PurApm")};
    const QList<QVariantList> op =
        db.rows(QStringLiteral("select fID, fName from BasEmployee where fCode = '001'"));
    const qint64 provider =
        db.scalar(QStringLiteral("select fID from BasCp where fCp = 'P' and fCode = 'P001'")).toLongLong();
    const Decimal hundred(100);
    for (const Invoice& inv : invoices) {
        const BillUser user{op.value(0).value(0).toInt(), op.value(0).value(1).toString(),
                            QString::fromLatin1(inv.date).left(10), false};
        const QList<QVariantMap> open = openlines::candidates(db, *source, provider, 0);
        BillData data;
        data.header = {{QStringLiteral("fDate"), QString::fromLatin1(inv.date)},
                       {QStringLiteral("fCpID"), provider},
                       {QStringLiteral("fCreatorID"), user.id},
                       {QStringLiteral("fOperatorID"), user.id},
                       {QStringLiteral("fInvoiceNo"), QString::fromLatin1(inv.invoiceNo)},
                       {QStringLiteral("fIType"), QString::fromLatin1(inv.type)}};
        int seq = 0;
        for (const Take& t : inv.takes) {
            auto it = std::find_if(open.cbegin(), open.cend(), [&](const QVariantMap& c) {
                return c.value(QStringLiteral("fItemID")).toInt() == t.item;
            });
            if (it == open.cend())
                continue;
            QVariantMap line = *it;
            const Decimal qty =
                (Decimal::fromVariant(line.value(QStringLiteral("fQtyIV"))) * Decimal(t.percent))
                    .div(hundred, 6);
            const Decimal price = Decimal::fromVariant(line.value(QStringLiteral("fPrice")));
            const Decimal factor =
                (hundred + Decimal::fromVariant(line.value(QStringLiteral("fTaxRate")))).div(hundred, 12);
            const Decimal amount = (price * qty).rounded(2);
            const Decimal net = amount.div(factor, 12).rounded(2);
            line.insert(QStringLiteral("fSeq"), ++seq);
            line.insert(QStringLiteral("fSel"), 1);
            line.insert(QStringLiteral("fQtyIV"), qty.toVariant());
            line.insert(QStringLiteral("fPriceNT"), price.div(factor, 12).rounded(6).toVariant());
            line.insert(QStringLiteral("fAmount"), amount.toVariant());
            line.insert(QStringLiteral("fAmountNT"), net.toVariant());
            line.insert(QStringLiteral("fTax"), (amount - net).toVariant());
            data.lines << line;
        }
        if (!data.lines.isEmpty())
            billservice::saveBill(db, kind, data, user);
    }
}

} // namespace sp::accountdb
