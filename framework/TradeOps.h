#pragma once
// The database side the trade bills share beyond what every bill has:
// closing a bill and the partner's balance. Called alike by the windows,
// the tests and the command-line tool.
#include "accountdb/BillService.h"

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

// The partner's open balance, to cents: debits less credits of the payables
// ledger (vPurApm) for a provider, of the receivables ledger (vSalArm) for a
// customer.
double partnerBalance(Database& db, PartnerKind kind, qint64 partnerId);

} // namespace sp::trade
