/*
 * Implements the rights window's reads and writes against BasEmployee, AdmModule, admFunction and
 * admUserRight. Each write runs inside db.transact, first re-checks the target through targetUser,
 * and ends with an audit row in admAuditLog in the same transaction. Saving rights and saving
 * flags are optimistic: each update matches the values read earlier, and a row count other than
 * one throws RightsChanged. saveModuleRights therefore needs the list that loadModuleRights
 * returned as `loaded`, and saveUserFlags needs the flags that loadUsers returned.
 */
#include "admin/UserRights.h"

#include "accountdb/Password.h"
#include "platform/Database.h"
#include "platform/Dialect.h"

#include <QHash>
#include <QSqlQuery>
#include <QStringList>
#include <algorithm>

namespace sp::userrights {
namespace {

// fKind of every audit row written here, whatever the action.
const QString kAuditKind = QStringLiteral("UserRight");
constexpr int kNotesWidth = 1000;

// Shared by loadUsers and targetUser, so a write is refused for anyone the user list would not
// show: rows flagged 'X', non-users, and the code 'Admin'.
const QString kUserFilter = QStringLiteral("coalesce(fFlag, '') <> 'X' and fIsUser = 1 and fCode <> 'Admin'");

// Ties a BasEmployee flag column to its audit caption and to the UserFlags member it fills. This
// lets loading, matching and the notes loop over one table.
struct FlagColumn {
    const char* field;
    const char* caption;
    bool UserFlags::*member;
};

// Order matters: loadUsers reads these as select columns 5 to 9, in this order.
const FlagColumn kFlagColumns[] = {
    {"fIsManager", "更改经办人", &UserFlags::isManager},
    {"fViewPurPrice", "查看采购价", &UserFlags::viewPurPrice},
    {"fViewCstPrice", "查看成本价", &UserFlags::viewCstPrice},
    {"fViewSalPrice", "查看销售价", &UserFlags::viewSalPrice},
    {"fViewOthersBill", "查看他人单据", &UserFlags::viewOthersBill},
};

// Flags are compared in SQL; a null text would match nothing.
QString text(const QString& s)
{
    return s.isNull() ? QStringLiteral("") : s;
}

QString yesNo(bool on)
{
    return on ? QStringLiteral("是") : QStringLiteral("否");
}

// The user row the change is about; Refused when it is not a user kept here.
std::pair<QString, QString> targetUser(Database& db, int userID)
{
    // Called inside each write's transaction, so a user deleted or flagged 'X' after the window
    // loaded it makes the whole write fail with Refused.
    const QList<QVariantList> rows =
        db.rows(QStringLiteral("select fCode, fName from BasEmployee where fID = ? and %1").arg(kUserFilter),
                {userID});
    if (rows.isEmpty())
        throw DbError(QStringLiteral("该用户不存在或已删除。"), DbError::Refused);
    return {rows.first().at(0).toString(), rows.first().at(1).toString()};
}

void audit(Database& db, const Actor& actor, int userID, const QString& userCode, const QString& action,
           QString notes)
{
    // Keeps notes within kNotesWidth including the ellipsis: for example, 1200 characters become
    // the first 997 plus "...", 1000 in all.
    if (notes.size() > kNotesWidth)
        notes = notes.left(kNotesWidth - 3) + QStringLiteral("...");
    // fTime comes from the backend's own current-time expression, so it is the database's clock
    // rather than the client's.
    db.exec(
        QStringLiteral("insert into admAuditLog (fKind, fBillID, fNo, fAction, fUserID, fUserName, fTime, "
                       "fNotes) values (?, ?, ?, ?, ?, ?, %1, ?)")
            .arg(dialect::now(db.backend())),
        {kAuditKind, userID, userCode, action, actor.userID, actor.userName, notes});
}

// Lists only the rights that differ, each caption prefixed "+" when now granted and "-" when
// removed, after the function's code and name.
QString rightsChangeText(const FunctionRight& before, const FunctionRight& after)
{
    QStringList parts;
    for (const RightColumn& c : kRightColumns)
        if (before.rights.*c.member != after.rights.*c.member)
            parts << (after.rights.*c.member ? QStringLiteral("+") : QStringLiteral("-")) +
                         QString::fromUtf8(c.caption);
    return after.fCode + QLatin1Char(' ') + after.fName + QLatin1Char(' ') + parts.join(QLatin1Char(' '));
}

// Reads kRightColumns.size() consecutive values starting at `first`. The query must therefore list
// the right columns in kRightColumns order from that position on.
FormRights rightsFrom(const QSqlQuery& q, int first)
{
    FormRights r;
    for (std::size_t i = 0; i < kRightColumns.size(); ++i)
        r.*(kRightColumns[i].member) = q.value(first + int(i)).toInt() != 0;
    return r;
}

} // namespace

RightsChanged::RightsChanged()
    : DbError(QStringLiteral("权限已被其他用户修改，请重新打开该用户后再保存。"), DbError::Refused)
{
}

QList<User> loadUsers(Database& db)
{
    QList<User> users;
    QSqlQuery q = db.exec(QStringLiteral("select fID, fParentID, fCode, fName, coalesce(fPosition, ''), "
                                         "fIsManager, fViewPurPrice, fViewCstPrice, fViewSalPrice, "
                                         "fViewOthersBill, coalesce(fFlag, '') from BasEmployee where %1 "
                                         "order by fCode")
                              .arg(kUserFilter));
    while (q.next()) {
        User u;
        u.fID = q.value(0).toInt();
        u.fParentID = q.value(1).toInt();
        u.fCode = q.value(2).toString();
        u.fName = q.value(3).toString();
        // Trimmed so that an empty position leaves no trailing space after the name.
        u.fCn = QString(u.fName + QLatin1Char(' ') + q.value(4).toString()).trimmed();
        for (int i = 0; i < int(std::size(kFlagColumns)); ++i)
            u.flags.*(kFlagColumns[i].member) = q.value(5 + i).toInt() != 0;
        // Column 10 is coalesced to '' in the query, so a null flag arrives as an empty string,
        // matching what saveUserFlags compares against.
        u.flags.flag = q.value(10).toString();
        users << u;
    }
    return users;
}

QList<Module> loadModules(Database& db)
{
    QList<Module> modules;
    QSqlQuery q =
        db.exec(QStringLiteral("select fID, fCode, fName from AdmModule where fEnable = 1 order by fCode"));
    while (q.next())
        modules << Module{q.value(0).toInt(), q.value(1).toString(), q.value(2).toString()};
    return modules;
}

QList<FunctionRight> loadModuleRights(Database& db, int userID, int moduleID)
{
    // Blank form names count as empty: such functions open nothing and get no rights.
    const QString functions =
        QStringLiteral("f.fEnable = 1 and trim(coalesce(f.fForm, '')) <> '' and f.fModuleID = ?");
    // Parameters follow the placeholders in order: the userID in the select list, the moduleID
    // inside `functions`, then the userID in the not-exists check. Rows already present keep their
    // rights; only missing ones are added.
    db.transact([&] {
        db.exec(QStringLiteral("insert into admUserRight (fUserID, fCode, fForm) select ?, f.fCode, f.fForm "
                               "from admFunction f where %1 and not exists (select 1 from admUserRight r "
                               "where r.fUserID = ? and r.fCode = f.fCode) "
                               // Another administrator opening the same user at once adds the same rows.
                               "on conflict (fUserID, fCode) do nothing")
                    .arg(functions),
                {userID, moduleID, userID});
    });
    QList<FunctionRight> out;
    // The join keeps only functions that now have a row for this user. Parameters follow the
    // placeholders: the userID for the join, then the moduleID in `functions`.
    QSqlQuery q = db.exec(QStringLiteral("select f.fID, f.fParentID, f.fCode, f.fName, f.fForm, %1 "
                                         "from admFunction f join admUserRight r on r.fCode = f.fCode and "
                                         "r.fUserID = ? where %2 order by f.fCode")
                              .arg(rightColumnList(QStringLiteral("r.")), functions),
                          {userID, moduleID});
    while (q.next()) {
        FunctionRight f;
        f.fID = q.value(0).toInt();
        f.fParentID = q.value(1).toInt();
        f.fCode = q.value(2).toString();
        f.fName = q.value(3).toString();
        f.fForm = q.value(4).toString();
        f.rights = rightsFrom(q, 5);
        out << f;
    }
    return out;
}

int saveModuleRights(Database& db, const Actor& actor, int userID, const QList<FunctionRight>& loaded,
                     const QList<FunctionRight>& wanted)
{
    // Indexed by fCode. If `loaded` holds a code twice, the later entry replaces the earlier one.
    QHash<QString, const FunctionRight*> before;
    for (const FunctionRight& f : loaded)
        before.insert(f.fCode, &f);
    QList<std::pair<const FunctionRight*, const FunctionRight*>> changes;
    for (const FunctionRight& f : wanted) {
        // A wanted function absent from what was read refuses the whole save before any row is
        // touched.
        const FunctionRight* b = before.value(f.fCode);
        if (!b)
            throw DbError(QStringLiteral("功能“%1”不在读取的权限中，请重新打开。").arg(f.fName),
                          DbError::Refused);
        // Unchanged functions are neither written nor noted. When nothing differs, the function
        // returns 0 without opening a transaction or writing an audit row.
        if (!(b->rights == f.rights))
            changes.append(std::make_pair(b, &f));
    }
    if (changes.isEmpty())
        return 0;
    // Each row is written only while it still holds what was read: a second
    // administrator's save of the same row matches nothing and the whole save
    // goes back. Codes in sorted order, so two saves lock rows alike.
    std::sort(changes.begin(), changes.end(),
              [](const auto& a, const auto& b) { return a.second->fCode < b.second->fCode; });
    // Both lists name the same columns. The bound values differ: the new rights, then userID and
    // fCode, then the rights as read.
    QStringList sets, matches;
    for (const RightColumn& c : kRightColumns) {
        sets << QLatin1String(c.field) + QStringLiteral(" = ?");
        matches << QLatin1String(c.field) + QStringLiteral(" = ?");
    }
    const QString sql = QStringLiteral("update admUserRight set %1 where fUserID = ? and fCode = ? and %2")
                            .arg(sets.join(QStringLiteral(", ")), matches.join(QStringLiteral(" and ")));
    db.transact([&] {
        const auto [code, name] = targetUser(db, userID);
        QStringList notes;
        for (const auto& [b, f] : changes) {
            QVariantList params;
            for (const RightColumn& c : kRightColumns)
                params << int(f->rights.*c.member);
            params << userID << f->fCode;
            for (const RightColumn& c : kRightColumns)
                params << int(b->rights.*c.member);
            // Zero rows means the stored rights no longer equal what was read, or the row is gone.
            // Throwing here abandons the updates already made in this transaction.
            if (db.exec(sql, params).numRowsAffected() != 1)
                throw RightsChanged();
            notes << rightsChangeText(*b, *f);
        }
        // One audit row per save, with each function's change joined by "; ".
        audit(db, actor, userID, code, QStringLiteral("权限"),
              name + QLatin1Char('(') + code + QStringLiteral("): ") + notes.join(QStringLiteral("; ")));
    });
    return int(changes.size());
}

void saveUserFlags(Database& db, const Actor& actor, int userID, const UserFlags& loaded,
                   const UserFlags& wanted)
{
    // Identical flags return before the width check and without any write or audit.
    if (loaded == wanted)
        return;
    // Empty is allowed; two or more characters are refused.
    if (wanted.flag.size() > 1)
        throw DbError(QStringLiteral("标记只能是一个字符。"), DbError::Refused);
    QStringList sets, matches, notes;
    QVariantList setParams, matchParams;
    for (const FlagColumn& c : kFlagColumns) {
        sets << QLatin1String(c.field) + QStringLiteral(" = ?");
        matches << QLatin1String(c.field) + QStringLiteral(" = ?");
        setParams << int(wanted.*c.member);
        matchParams << int(loaded.*c.member);
        if (loaded.*c.member != wanted.*c.member)
            notes << QString::fromUtf8(c.caption) + QLatin1Char(' ') + yesNo(loaded.*c.member) +
                         QStringLiteral("→") + yesNo(wanted.*c.member);
    }
    sets << QStringLiteral("fFlag = ?");
    // coalesce lets a stored null match the '' that loadUsers produced for it. text() on the set
    // side stores '' rather than null.
    matches << QStringLiteral("coalesce(fFlag, '') = ?");
    setParams << text(wanted.flag);
    matchParams << text(loaded.flag);
    if (loaded.flag != wanted.flag)
        notes << QStringLiteral("标记 “%1”→“%2”").arg(loaded.flag, wanted.flag);
    db.transact([&] {
        const auto [code, name] = targetUser(db, userID);
        // Order matches the SQL: the set values, then fID, then the match values.
        const QVariantList params = setParams + QVariantList{userID} + matchParams;
        if (db.exec(QStringLiteral("update BasEmployee set %1 where fID = ? and %2")
                        .arg(sets.join(QStringLiteral(", ")), matches.join(QStringLiteral(" and "))),
                    params)
                .numRowsAffected() != 1)
            throw RightsChanged();
        audit(db, actor, userID, code, QStringLiteral("标记"),
              name + QLatin1Char('(') + code + QStringLiteral("): ") + notes.join(QStringLiteral("; ")));
    });
}

void copyRights(Database& db, const Actor& actor, int userID, int sourceID)
{
    // Refused before any transaction or lookup.
    if (userID == sourceID)
        throw DbError(QStringLiteral("不能从用户自己复制权限。"), DbError::Refused);
    db.transact([&] {
        // The source is checked too, so rights cannot be copied from a deleted, flagged, non-user
        // or Admin row.
        const auto [code, name] = targetUser(db, userID);
        const auto [srcCode, srcName] = targetUser(db, sourceID);
        const QString cols = rightColumnList();
        // Every row of the target is replaced, across all modules. If the source has no rows, the
        // target ends up with none.
        db.exec(QStringLiteral("delete from admUserRight where fUserID = ?"), {userID});
        db.exec(
            QStringLiteral("insert into admUserRight (fUserID, fCode, fForm, %1) select ?, fCode, fForm, %1 "
                           "from admUserRight where fUserID = ?")
                .arg(cols),
            {userID, sourceID});
        audit(db, actor, userID, code, QStringLiteral("复制权限"),
              QStringLiteral("%1(%2) 的权限复制自 %3(%4)").arg(name, code, srcName, srcCode));
    });
}

void resetPassword(Database& db, const Actor& actor, int userID)
{
    // A null QString counts as empty, so the audit text reads as reset to empty.
    setPassword(db, actor, userID, QString());
}

void setPassword(Database& db, const Actor& actor, int userID, const QString& password)
{
    // Hashed before the transaction starts, so the transaction holds only the lookup, update and
    // audit.
    const QString hash = hashPassword(password);
    db.transact([&] {
        const auto [code, name] = targetUser(db, userID);
        db.exec(QStringLiteral("update BasEmployee set fPassword = ? where fID = ?"), {hash, userID});
        audit(db, actor, userID, code, QStringLiteral("重置口令"),
              password.isEmpty() ? QStringLiteral("%1(%2) 的口令已重置为空").arg(name, code)
                                 : QStringLiteral("%1(%2) 的口令已重新设置").arg(name, code));
    });
}

void returnToRoot(Database& db, int userID)
{
    // Unlike the other writes here, this runs no targetUser check, opens no transaction and leaves
    // no audit row.
    db.exec(QStringLiteral("update BasEmployee set fParentID = 0 where fID = ?"), {userID});
}

} // namespace sp::userrights
