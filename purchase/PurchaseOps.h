#pragma once
#include "accountdb/BillService.h"

#include <QString>

namespace sp {
class Database;
}

// The database side of the purchase request, order and contract beyond what
// every bill has: closing, and the look-ups their windows make when a
// provider or an item is chosen. Called alike by the windows and the tests.
namespace sp::purchase {

// Closes ("结单") a confirmed bill that is not yet closed: sets fFinishFlag,
// fFinishDate (the user's login date) and fFinishUser, at the version the
// user saw, through the bill service (billservice::setFinished: the kind's
// guard and the audit row in the same transaction). Refused with a BillError when the bill is not
// confirmed, already closed, changed meanwhile or gone. Returns the new version.
qint64 finishBill(Database& db, const BillKind& kind, qint64 id, qint64 version, const BillUser& user);

// The provider's payables balance: debits less credits of vPurApm, to cents.
double payablesBalance(Database& db, qint64 providerId);

// The stock of an item over all its stock rows.
double stockOfItem(Database& db, qint64 itemId);

// What the kind's guard in the bill service says to `action` ("保存",
// "审核", "反审", "删除") on the bill: the refusal, or empty when allowed or
// when the kind has no guard.
QString guardRefusal(Database& db, const BillKind& kind, qint64 id, const QString& action);

} // namespace sp::purchase
