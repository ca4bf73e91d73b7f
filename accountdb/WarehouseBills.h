#pragma once
#include "platform/Database.h"

#include <QList>
#include <QString>
#include <QVariant>

// The warehouse bills beyond stock-in and stock-out (transfer, stocktaking,
// loss and gain, material issue and return): what their windows read from
// the stock on the server. The bookings themselves are the kinds' stock
// procedures (accountdb/README.md, "Stock").
namespace sp::accountdb::warehouse {

// What the books say one stock row holds, quantity and value read together.
struct BookFigures {
    double qty = 0;
    double amount = 0;
};

// The stock row of item, store, unit and batch; 0 / 0 when there is none or
// a key is missing.
BookFigures bookFigures(Database& db, const QVariant& item, const QVariant& store, const QVariant& unit,
                        const QString& batch);

// A stocktaking line whose book figures are no longer what the stock holds.
struct BookChange {
    int seq = 0;
    QString itemCode, itemName, store, batch;
    double enteredQty = 0, enteredAmount = 0; // on the line
    double qty = 0, amount = 0;               // in the stock now
};

// The lines of stocktaking `id` whose book quantity or value differ from
// their stock row now (the confirm books against the latter), in line order.
QList<BookChange> changedBookFigures(Database& db, qint64 id);

// The question the stocktaking window asks before it confirms such a bill.
QString bookChangeQuestion(const QList<BookChange>& changes);

} // namespace sp::accountdb::warehouse
