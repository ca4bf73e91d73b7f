#pragma once
// The partners' last prices (BasItemPrice rows of one price type per
// partner and item) as confirmed bills set them, and their exact restore on
// un-confirm. The purchase order and contract keep "PurLastPrice" with it;
// the sales bills keep "SalLastPrice" the same way.
#include "platform/Database.h"

#include <QString>

namespace sp::accountdb {

struct LastPriceSpec {
    QString billName;    // "PurOrder": header billName + "Mas", lines billName + "Det"
    QString priceType;   // BasItemPrice.fType: "PurLastPrice", "SalLastPrice"
    QString priceColumn; // the line column whose price is recorded: "fPrice", "fPrePrice"
    QString partnerColumn = QStringLiteral("fCpID"); // the header column naming the partner
    QString priceWord = QStringLiteral("进价");      // what the refusals call the price
};

// Runs inside the confirm (`checked`) or un-confirm transaction of bill `id`,
// after its fCheckFlag was set to match. Confirm: every item of the bill
// gets the bill's price (the last line of the item with a price above 0) as
// the partner's last price of the type, dated with the bill's date and noted
// with its number; what each row held before goes into the log (PurPriceLog,
// keyed by the price row, so each price type has rows of its own).
// Un-confirm: each row the bill set and nobody changed since is put back as
// the bill found it (a row the bill created is removed); where a later
// confirm has set the row since, the later bill inherits what this bill
// found. A price changed by hand after the confirm is left as the user set
// it. A fixed number of statements whatever the number of lines; locks the
// partner's row, then the price rows. Throws DbError when the bill is gone
// or its flag does not match `checked`.
void recordLastPrices(Database& db, const LastPriceSpec& spec, qint64 id, bool checked);

} // namespace sp::accountdb
