#include "framework/TradeOps.h"

#include "platform/Database.h"
#include "platform/Decimal.h"

#include <QSqlQuery>

namespace sp::trade {

qint64 finishBill(Database& db, const BillKind& kind, qint64 id, qint64 version, const BillUser& user)
{
    // The bill service closes: the kind's guard, the version check and the
    // audit row share its transaction.
    return billservice::setFinished(db, kind, id, version, true, user);
}

double partnerBalance(Database& db, PartnerKind kind, qint64 partnerId)
{
    const QString ledger =
        kind == PartnerKind::Provider ? QStringLiteral("vPurApm") : QStringLiteral("vSalArm");
    const QVariant v =
        db.scalar(QStringLiteral("select sum(coalesce(fD, 0)) - sum(coalesce(fC, 0)) from %1 where fCpID = ?")
                      .arg(ledger),
                  {partnerId});
    return Decimal::fromVariant(v).rounded(2).toDouble();
}

} // namespace sp::trade
