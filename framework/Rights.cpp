#include "framework/Rights.h"

#include "platform/Database.h"

namespace sp {

std::optional<FormRights> loadFormRights(Database& db, int userID, bool isAdmin, const QString& form)
{
    if (isAdmin)
        return FormRights{};
    const QList<QVariantList> rows =
        db.rows(QStringLiteral("select fRun, fAdd, fEdit, fDelete, fSearch, fPrint, fConfirm, fFinish "
                               "from admUserRight where fUserID = ? and fForm = ?"),
                {userID, form});
    if (rows.isEmpty())
        return std::nullopt;
    const QVariantList& r = rows.first();
    FormRights f;
    f.run = r.at(0).toInt() != 0;
    f.add = r.at(1).toInt() != 0;
    f.edit = r.at(2).toInt() != 0;
    f.del = r.at(3).toInt() != 0;
    f.search = r.at(4).toInt() != 0;
    f.print = r.at(5).toInt() != 0;
    f.confirm = r.at(6).toInt() != 0;
    // Un-confirming goes with confirming until the table has a column of its own.
    f.unconfirm = f.confirm;
    f.finish = r.at(7).toInt() != 0;
    return f;
}

} // namespace sp
