#pragma once
// The bill lines a bill of materials gives (the material issue and return
// bills, and whatever else draws parts from BasBom), free of windows.
#include "platform/Database.h"
#include "platform/Decimal.h"

#include <QList>
#include <QVariant>

namespace sp::bom {

// One part of a product as a bill line: the part, its unit, store and tax
// rate from the item, and the quantity per unit of product (the standard).
struct PartLine {
    qint64 bomRow = 0; // BasBom.fID
    qint64 partId = 0;
    QVariant unitId, storeId, taxRate;
    Decimal standard;
};

// The parts of `product` in the BOM's order: those of the BOM rows
// `selectedRows` when that is not empty, all of them otherwise.
QList<PartLine> partLines(Database& db, qint64 product, const QList<qint64>& selectedRows = {});

// A BOM line's quantity for a production batch: the standard times the
// batch, 6 decimals; the standard itself when the batch is 0.
Decimal quantityForBatch(const Decimal& standard, const Decimal& batch);

} // namespace sp::bom
