#pragma once
// The database side the trade bills share beyond what every bill has:
// closing a bill and the partner's balance. Called alike by the windows,
// the tests and the command-line tool.
#include "accountdb/BillService.h"

#include <QVariantList>

namespace sp {
class Database;
}

namespace sp::trade {

// Whom a bill deals with: the providers of the purchase bills and payments,
// the customers of the sales bills and receipts.
enum class PartnerKind { Provider, Customer };

// Closes ("结单") a confirmed bill that is not yet closed: sets fFinishFlag,
// fFinishDate (the user's login date) and fFinishUser, at the version the
// user saw, in one statement. Refused with a BillError when the bill is not
// confirmed, already closed, changed meanwhile or gone. Returns the new version.
qint64 finishBill(Database& db, const BillKind& kind, qint64 id, qint64 version, const BillUser& user);

// The ledger entries a partner balance is made of: the payables ledger
// (vPurApm) of providers or the receivables ledger (vSalArm) of customers,
// after the company's cut-off date (admParam "CpBalanceDate", at which
// BasCp.fOriginSum stands) and up to `upTo` ("yyyy-mm-dd", empty: all).
// `where` is a condition on the view's rows (starting "1 = 1") and `params`
// its values, in order.
struct LedgerEntries {
    QString view;
    QString where;
    QVariantList params;
};
LedgerEntries ledgerEntries(Database& db, PartnerKind kind, const QString& upTo = {});

// The partner's balance, to cents: its opening balance (BasCp.fOriginSum)
// plus debits less credits of ledgerEntries(). Every balance the program
// shows (a bill's fABal, the pickers, the partner windows) is this one.
double partnerBalance(Database& db, PartnerKind kind, qint64 partnerId, const QString& upTo = {});

} // namespace sp::trade
