#pragma once
#include "accountdb/BillService.h"
#include "framework/TradeOps.h"

#include <QString>

namespace sp {
class Database;
}

// The database side of the purchase request, order and contract beyond what
// every bill has: closing, and the look-ups their windows make when a
// provider or an item is chosen. Called alike by the windows and the tests.
namespace sp::purchase {

// Closing ("结单") is the trade bills' (framework/TradeOps.h).
using trade::finishBill;

// The provider's payables balance: debits less credits of vPurApm, to cents.
double payablesBalance(Database& db, qint64 providerId);

// The stock of an item over all its stock rows.
double stockOfItem(Database& db, qint64 itemId);

// What the kind's guard in the bill service says to `action` ("保存",
// "审核", "反审", "删除") on the bill: the refusal, or empty when allowed or
// when the kind has no guard.
QString guardRefusal(Database& db, const BillKind& kind, qint64 id, const QString& action);

} // namespace sp::purchase
