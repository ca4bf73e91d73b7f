// Procedures of the base-data windows.
#include "accountdb/Procedures.h"

namespace sp::accountdb {
namespace {

// @ID (an account of BasAccount), @UserID: brings the account's row of
// CasAccount in line with the account after it was saved or deleted. A saved
// account gets its opening balance and the sum of its movements; a deleted
// one loses its row (its movements kept it from being deleted, so it has
// none). Accounts without a row get one, so the cash procedures find it.
ProcResult pBasAccountUpdate(Database& db, const ProcParams& p)
{
    const qint64 id = p.integer(QStringLiteral("@ID"));
    db.exec(QStringLiteral(
                "insert into CasAccount (fAccountID, fSBalance, fChange) "
                "select a.fID, coalesce(a.fSBalance, 0), "
                "coalesce((select sum(coalesce(io.fIn, 0) - coalesce(io.fOut, 0)) from CasAccountIO io "
                "where io.fAccountID = a.fID), 0) "
                "from BasAccount a where a.fID = ? "
                "on conflict (fAccountID) do update set fSBalance = excluded.fSBalance, "
                "fChange = excluded.fChange"),
            {id});
    db.exec(QStringLiteral("delete from CasAccount where fAccountID = ? and "
                           "not exists (select 1 from BasAccount where fID = ?)"),
            {id, id});
    return {};
}

} // namespace

void registerBaseDataProcedures(ProcRegistry& reg)
{
    reg.add(QStringLiteral("pBasAccountUpdate"), pBasAccountUpdate);
}

} // namespace sp::accountdb
