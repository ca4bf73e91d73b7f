/*
 * Reads a user's rights for one function from admUserRight. The select names the columns of
 * kRightColumns in their order, so each value of the row can fill its FormRights switch through
 * the member pointer.
 */
#include "framework/Rights.h"

#include "platform/Database.h"

#include <QStringList>

namespace sp {
namespace {

FormRights fromRow(const QVariantList& r)
{
    FormRights f;
    // Position i of the row matches kRightColumns[i] because rightColumnList lists the columns in
    // that same order; any nonzero value turns the switch on.
    for (std::size_t i = 0; i < kRightColumns.size(); ++i)
        f.*(kRightColumns[i].member) = r.at(qsizetype(i)).toInt() != 0;
    return f;
}

} // namespace

QString rightColumnList(const QString& prefix)
{
    QStringList names;
    for (const RightColumn& c : kRightColumns)
        names << prefix + QLatin1String(c.field);
    return names.join(QStringLiteral(", "));
}

std::optional<FormRights> loadFormRights(Database& db, int userID, bool isAdmin, const QString& form)
{
    if (isAdmin)
        return FormRights{};
    const QString cols = rightColumnList();
    QList<QVariantList> rows =
        db.rows(QStringLiteral("select %1 from admUserRight where fUserID = ? and fForm = ?").arg(cols),
                {userID, form});
    // Every report shares the runner's form name, so a report's row is found
    // by its code.
    if (rows.isEmpty())
        rows = db.rows(
            QStringLiteral("select %1 from admUserRight where fUserID = ? and fCode = ? and fForm = ?")
                .arg(cols),
            {userID, form, QString::fromLatin1(kReportsForm)});
    if (rows.isEmpty())
        return std::nullopt;
    // When several rows match, only the first counts.
    return fromRow(rows.first());
}

} // namespace sp
