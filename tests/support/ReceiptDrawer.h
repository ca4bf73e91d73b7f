#pragma once
// A buyer drawing receipts on a provider's open order lines until nothing is
// open: each round reads the candidates, takes up to three of them at a
// random part of what is open and saves. Many of these at once (processes
// of their own) must never receive an order line beyond its quantity. Used
// by the receipt tests (short) and the receipt benchmark (full).
#include "accountdb/BillService.h"
#include "accountdb/OpenLines.h"
#include "platform/Database.h"
#include "platform/Decimal.h"

#include <QRandomGenerator>

namespace sp::test {

struct DrawCount {
    int saved = 0;
    int refused = 0;
};

inline DrawCount drawUntilExhausted(Database& db, int provider, quint32 seed, int maxRounds = 100000)
{
    const accountdb::openlines::Source& source = *accountdb::openlines::find(QStringLiteral("PurOrderin"));
    const BillKind kind{QStringLiteral("PurOrderin")};
    const BillUser user{1, QStringLiteral("Admin"), QStringLiteral("2026-05-10"), true};
    QRandomGenerator rng(seed);
    DrawCount n;
    for (int round = 0; round < maxRounds; ++round) {
        QList<QVariantMap> open = accountdb::openlines::candidates(db, source, provider, 0);
        if (open.isEmpty())
            break;
        BillData bill;
        bill.header = {{QStringLiteral("fDate"), QStringLiteral("2026-05-10 10:00:00")},
                       {QStringLiteral("fCpID"), provider},
                       {QStringLiteral("fOperatorID"), 1},
                       {QStringLiteral("fIOType"), QStringLiteral("1")}};
        const int take = 1 + int(rng.bounded(3));
        for (int i = 0; i < take && !open.isEmpty(); ++i) {
            QVariantMap line = open.takeAt(int(rng.bounded(quint32(open.size()))));
            const Decimal left = Decimal::fromVariant(line.value(QStringLiteral("fQty")));
            Decimal qty = Decimal(1 + int(rng.bounded(4)));
            if (qty > left)
                qty = left;
            line.insert(QStringLiteral("fQty"), qty.toVariant());
            line.insert(QStringLiteral("fSeq"), i + 1);
            line.insert(QStringLiteral("fSel"), 1);
            bill.lines << line;
        }
        try {
            billservice::saveBill(db, kind, bill, user);
            ++n.saved;
        } catch (const BillError& e) {
            // Another buyer took it first: read again.
            if (!e.message().contains(QStringLiteral("超出可引用数量")))
                throw;
            ++n.refused;
        }
    }
    return n;
}

} // namespace sp::test
