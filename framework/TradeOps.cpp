/*
 * Closes bills through the bill service and works out partner balances. ledgerEntries builds the
 * ledger view, the date filter and its parameters. partnerBalance adds those ledger rows to the
 * partner's opening figure in one scalar query.
 */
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

LedgerEntries ledgerEntries(Database& db, PartnerKind kind, const QString& upTo)
{
    LedgerEntries e;
    e.view = kind == PartnerKind::Provider ? QStringLiteral("vPurApm") : QStringLiteral("vSalArm");
    e.where = QStringLiteral("1 = 1");
    const QString cutoff =
        db.scalar(QStringLiteral(
                      "select fValue from admParam where fUserCode = 'Admin' and fCode = 'CpBalanceDate'"))
            .toString()
            .trimmed();
    // Bill dates are "yyyy-mm-dd hh:mm:ss" texts: the day compares as text.
    if (!cutoff.isEmpty()) {
        // The comparison is strict, so ledger rows dated on the cut-off day itself stay out of the
        // balance. Only the first ten characters of the stored cut-off take part.
        e.where += QStringLiteral(" and substr(fDate, 1, 10) > ?");
        e.params << cutoff.left(10);
    }
    if (!upTo.trimmed().isEmpty()) {
        // The upTo day is included (<=), unlike the cut-off day. A blank or whitespace-only upTo
        // adds no condition and no parameter.
        e.where += QStringLiteral(" and substr(fDate, 1, 10) <= ?");
        e.params << upTo.trimmed().left(10);
    }
    return e;
}

double partnerBalance(Database& db, PartnerKind kind, qint64 partnerId, const QString& upTo)
{
    const LedgerEntries e = ledgerEntries(db, kind, upTo);
    // partnerId is bound twice: first for the opening-balance subquery on BasCp, then for fCpID in
    // the ledger query. The ledger parameters follow in the order their placeholders appear in the
    // where text.
    QVariantList params{partnerId, partnerId};
    params << e.params;
    const QVariant v =
        db.scalar(QStringLiteral("select coalesce((select fOriginSum from BasCp where fID = ?), 0) + "
                                 "coalesce((select sum(fD) - sum(fC) from %1 where fCpID = ? and %2), 0)")
                      .arg(e.view, e.where),
                  params);
    // The sum goes through Decimal and is rounded to two places before it becomes a double.
    return Decimal::fromVariant(v).rounded(2).toDouble();
}

} // namespace sp::trade
