/*
 * Database-side rules for employees, cash accounts, dictionaries and the company name, each
 * written as a free function over a Database. Checks return a refusal text or an enum value and
 * write nothing. Writes either run a single statement or wrap several in db.transact, throwing
 * DbError with Refused from inside the block to stop. Deleting and saving an account both call the
 * pBasAccountUpdate procedure with the account id and user id.
 */
#include "basedata/BaseDataOps.h"

#include "accountdb/Password.h"
#include "accountdb/Procedures.h"
#include "platform/Database.h"
#include "platform/Dialect.h"

namespace sp::basedata {

QString employeeRefusal(Database& db, const EmployeeInput& e)
{
    if (e.code.isEmpty())
        return QStringLiteral("员工编号不能为空，请重新输入！");
    if (e.name.trimmed().isEmpty())
        return QStringLiteral("员工名称不能为空，请重新输入！");
    // An id counts only when it is valid and not null. The duplicate query then leaves out the
    // employee's own row, so saving again with an unchanged code passes.
    const bool known = !e.id.isNull() && e.id.isValid();
    const bool taken =
        known ? db.hasRows(
                    QStringLiteral("select 1 from BasEmployee where fFlag <> 'X' and fID <> ? and fCode = ?"),
                    {e.id.toLongLong(), e.code})
              : db.hasRows(QStringLiteral("select 1 from BasEmployee where fFlag <> 'X' and fCode = ?"),
                           {e.code});
    if (taken)
        return QStringLiteral("员工编号不能重复,请重新输入!");
    if (e.deptId.isNull() || !e.deptId.isValid() || e.deptId.toLongLong() == 0)
        return QStringLiteral("所属部门不能为空，请重新输入！");
    if (e.sex.trimmed().isEmpty())
        return QStringLiteral("员工性别不能为空，请重新输入！");
    return {};
}

void removeEmployee(Database& db, qint64 id)
{
    // This is a soft delete: the row stays and only fFlag changes.
    db.exec(QStringLiteral("update BasEmployee set fFlag = 'X' where fID = ?"), {id});
}

void resetEmployeePassword(Database& db, qint64 id, int byUserId, const QString& byUserName)
{
    db.transact([&] {
        // The caller's own row must have code Admin. The check sits inside the transaction, so
        // nothing is written when it fails.
        if (!db.hasRows(QStringLiteral("select 1 from BasEmployee where fID = ? and fCode = 'Admin'"),
                        {byUserId}))
            throw DbError(QStringLiteral("只有系统管理员可以重置密码"), DbError::Refused);
        const QList<QVariantList> who =
            db.rows(QStringLiteral("select fCode, fName from BasEmployee where fID = ?"), {id});
        if (who.isEmpty())
            throw DbError(QStringLiteral("员工不存在"), DbError::Refused);
        // hashPassword(QString()) stores the hash of empty text, not an empty column.
        db.exec(QStringLiteral("update BasEmployee set fPassword = ? where fID = ?"),
                {sp::hashPassword(QString()), id});
        // %1 is replaced by the backend's current-time expression from dialect::now, so the
        // database supplies the time within this same statement.
        db.exec(QStringLiteral("insert into admAuditLog (fKind, fBillID, fNo, fAction, fUserID, fUserName, "
                               "fTime, fNotes) values ('BasEmployee', ?, ?, '重置密码', ?, ?, %1, ?)")
                    .arg(dialect::now(db.backend())),
                {id, who.first().value(0), byUserId, byUserName,
                 QStringLiteral("%1 %2 的密码重置为空")
                     .arg(who.first().value(0).toString(), who.first().value(1).toString())});
    });
}

AccountDeleteCheck accountDeleteCheck(Database& db, qint64 id)
{
    // Movements are checked first, so an account that has both movements and a balance reports
    // HasMovements.
    if (db.hasRows(QStringLiteral("select 1 from CasAccountIO where fAccountID = ?"), {id}))
        return AccountDeleteCheck::HasMovements;
    // A balance is either a non-zero opening amount or change on its CasAccount row, or a non-zero
    // opening balance on the BasAccount row itself.
    if (db.hasRows(QStringLiteral(
                       "select 1 from CasAccount where (fSBalance <> 0 or fChange <> 0) and fAccountID = ?"),
                   {id}) ||
        db.hasRows(QStringLiteral("select 1 from BasAccount where fSBalance <> 0 and fID = ?"), {id}))
        return AccountDeleteCheck::HasBalance;
    return AccountDeleteCheck::Free;
}

void deleteAccount(Database& db, qint64 id, int userId)
{
    db.transact([&] {
        // Checked again inside the transaction: a movement booked since the
        // question was asked must not be lost with the account.
        if (db.hasRows(QStringLiteral("select 1 from CasAccountIO where fAccountID = ?"), {id}))
            throw DbError(QStringLiteral("已有收支记录，不能删除"), DbError::Refused);
        // The CasAccount rows keyed to the account are deleted before the BasAccount row.
        db.exec(QStringLiteral("delete from CasAccount where fAccountID = ?"), {id});
        db.exec(QStringLiteral("delete from BasAccount where fID = ?"), {id});
        // pBasAccountUpdate runs with the deleted id inside the same transaction.
        accountdb::callProcedure(db, QStringLiteral("pBasAccountUpdate"),
                                 {{QStringLiteral("@ID"), id}, {QStringLiteral("@UserID"), userId}});
    });
}

void accountSaved(Database& db, qint64 id, int userId)
{
    accountdb::callProcedure(db, QStringLiteral("pBasAccountUpdate"),
                             {{QStringLiteral("@ID"), id}, {QStringLiteral("@UserID"), userId}});
}

bool dictionaryHasEntries(Database& db, qint64 id)
{
    return db.hasRows(QStringLiteral("select 1 from BasDictDet where fMasID = ?"), {id});
}

QString companyName(Database& db)
{
    return db.scalar(QStringLiteral("select fCompanyName from admCompany")).toString();
}

} // namespace sp::basedata
