/*
 * Reads a product's BOM rows in fID order, each with its item's unit, store and tax rate, and can
 * keep only the BOM rows given by id. quantityForBatch then scales a row's standard quantity to a
 * production batch.
 */
#include "framework/BomLines.h"

namespace sp::bom {

QList<PartLine> partLines(Database& db, qint64 product, const QList<qint64>& selectedRows)
{
    QList<PartLine> out;
    // Left join: a part with no BasItem row still gives a line, with null unit, store and tax
    // rate.
    for (const QVariantList& r :
         db.rows(QStringLiteral("select b.fID, b.fPartID, i.fUnitID, i.fStoreID, i.fTaxRate, b.fQty "
                                "from BasBom b left join BasItem i on i.fID = b.fPartID "
                                "where b.fParentID = ? order by b.fID"),
                 {product})) {
        const qint64 row = r.value(0).toLongLong();
        // selectedRows holds BasBom fIDs, not positions. An id that matches no row is ignored.
        if (!selectedRows.isEmpty() && !selectedRows.contains(row))
            continue;
        PartLine l;
        l.bomRow = row;
        l.partId = r.value(1).toLongLong();
        l.unitId = r.value(2);
        l.storeId = r.value(3);
        l.taxRate = r.value(4);
        // A quantity Decimal cannot read leaves the line with a default Decimal; the line is still
        // kept.
        try {
            l.standard = Decimal::fromVariant(r.value(5));
        } catch (const std::exception&) {
            l.standard = Decimal();
        }
        out << l;
    }
    return out;
}

Decimal quantityForBatch(const Decimal& standard, const Decimal& batch)
{
    if (batch.isZero())
        return standard;
    // Example: standard 0.3333333 times batch 3 is 0.9999999, which rounds to 1.000000 at 6
    // places.
    return (standard * batch).rounded(6);
}

} // namespace sp::bom
