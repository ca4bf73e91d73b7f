/*
 * Provides the purchase bills' database calls beyond the shared bill service. Closing passes
 * straight to the bill service with the finish flag set. The balance and stock look-ups each read
 * one aggregate scalar, round it as a Decimal and return it as a double. The guard query asks a
 * stored procedure, whose name the bill service gives for the bill kind, for its refusal text.
 */
#include "purchase/PurchaseOps.h"

#include "accountdb/Procedures.h"
#include "platform/Database.h"
#include "platform/Decimal.h"

#include <QSqlQuery>

namespace sp::purchase {

qint64 finishBill(Database& db, const BillKind& kind, qint64 id, qint64 version, const BillUser& user)
{
    return billservice::setFinished(db, kind, id, version, true, user);
}

double payablesBalance(Database& db, qint64 providerId)
{
    const QVariant v = db.scalar(
        QStringLiteral("select sum(coalesce(fD, 0)) - sum(coalesce(fC, 0)) from vPurApm where fCpID = ?"),
        {providerId});
    return Decimal::fromVariant(v).rounded(2).toDouble();
}

double stockOfItem(Database& db, qint64 itemId)
{
    const QVariant v =
        db.scalar(QStringLiteral("select sum(fQty) from InvStorage where fItemID = ?"), {itemId});
    return Decimal::fromVariant(v).rounded(6).toDouble();
}

QString guardRefusal(Database& db, const BillKind& kind, qint64 id, const QString& action)
{
    const QString proc = billservice::guardProcedure(kind.billName);
    // An unsaved bill (id 0 or below) or a kind whose guard procedure does not exist gets an empty
    // string, the same as no refusal.
    if (id <= 0 || !accountdb::procedureExists(proc))
        return {};
    return accountdb::callProcedure(db, proc,
                                    {{QStringLiteral("@ID"), id}, {QStringLiteral("@Action"), action}})
        .outputs.value(QStringLiteral("@Refusal"))
        .toString();
}

} // namespace sp::purchase
