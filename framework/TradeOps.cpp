#include "framework/TradeOps.h"

#include "platform/Database.h"
#include "platform/Decimal.h"

#include <QSqlQuery>

namespace sp::trade {

qint64 finishBill(Database& db, const BillKind& kind, qint64 id, qint64 version, const BillUser& user)
{
    const QString table = kind.masterTable();
    qint64 newVersion = 0;
    db.transact([&] {
        // One conditional update: whoever closes, confirms back or changes
        // the bill first wins, the other is told below.
        QSqlQuery q = db.exec(
            QStringLiteral("update %1 set fFinishFlag = 1, fFinishDate = ?, fFinishUser = ?, "
                           "fVersion = fVersion + 1 where fID = ? and fVersion = ? and fCheckFlag = 1 "
                           "and coalesce(fFinishFlag, 0) = 0")
                .arg(table),
            {user.loginDate.left(10), user.name, id, version});
        if (q.numRowsAffected() == 1) {
            newVersion = version + 1;
            return;
        }
        const QList<QVariantList> rows = db.rows(
            QStringLiteral("select fCheckFlag, coalesce(fFinishFlag, 0), fVersion from %1 where fID = ?")
                .arg(table),
            {id});
        if (rows.isEmpty())
            throw BillError(BillError::Deleted, QStringLiteral("单据已被其他用户删除!"));
        const QVariantList& r = rows.first();
        if (r.at(1).toInt() != 0)
            throw BillError(BillError::Invalid, QStringLiteral("单据已经结单!"));
        if (r.at(0).toInt() == 0)
            throw BillError(BillError::NotConfirmed, QStringLiteral("单据未审核,不能结单!"));
        throw BillError(BillError::Changed, QStringLiteral("单据已被其他用户修改,请刷新后再操作!"));
    });
    return newVersion;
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
