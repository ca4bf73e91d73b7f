/*
 * Reads a parent item's components from BasBom joined with BasItem, narrows them to the rows the
 * user picked, and turns each one into a bill line. The three functions run in that order: the row
 * numbers given to chosen index the list that components returned.
 */
#include "framework/BomExplosion.h"

#include "platform/Database.h"

namespace sp::bom {

QList<Component> components(Database& db, qint64 parentId)
{
    QList<Component> out;
    const QList<QVariantList> rows = db.rows(
        QStringLiteral("select a.fPartID, b.fCode, b.fName, b.fSpec, a.fQty, a.fWasteRate, b.fUnitID, "
                       "b.fStoreID, a.fBatchNo, a.fDeptID from BasBom a join BasItem b on a.fPartID = b.fID "
                       "where a.fParentID = ? order by b.fCode, a.fID"),
        {parentId});
    out.reserve(rows.size());
    for (const QVariantList& r : rows) {
        Component c;
        c.partId = r.at(0).toLongLong();
        c.code = r.at(1).toString();
        c.name = r.at(2).toString();
        c.spec = r.at(3).toString();
        c.qty = Decimal::fromVariant(r.at(4));
        c.wasteRate = Decimal::fromVariant(r.at(5));
        c.unitId = r.at(6).toLongLong();
        c.storeId = r.at(7).toLongLong();
        c.batchNo = r.at(8).toString();
        c.deptId = r.at(9).toLongLong();
        out << c;
    }
    return out;
}

QList<Component> chosen(const QList<Component>& all, const QList<int>& selectedRows)
{
    QList<Component> out;
    // Duplicates are kept: row 1 selected twice gives two lines. Rows out of range are dropped,
    // and if none remain every component is used.
    for (int r : selectedRows)
        if (r >= 0 && r < all.size())
            out << all.at(r);
    // A selection that names nothing the dialog showed is no choice at all.
    return out.isEmpty() ? all : out;
}

QList<Line> explode(const QList<Component>& components, Variant variant, const Decimal& q)
{
    QList<Line> out;
    out.reserve(components.size());
    for (const Component& c : components) {
        Line l;
        l.itemId = c.partId;
        l.unitId = c.unitId;
        l.storeId = c.storeId;
        l.batchNo = c.batchNo;
        // Example, with qty 4 and waste rate 0.05: WithWaste gives 4.2 and ignores q. PerQuantity
        // with q 3 gives 12, and with q 0 gives 4. Name, code, spec and deptId do not reach the
        // Line.
        if (variant == Variant::WithWaste)
            l.qty = (Decimal(1) + c.wasteRate) * c.qty;
        else
            l.qty = q.isZero() ? c.qty : c.qty * q;
        out << l;
    }
    return out;
}

} // namespace sp::bom
