#pragma once
#include "platform/Decimal.h"

#include <QList>
#include <QString>

namespace sp {
class Database;

// Turning a bill of materials into bill lines, without any window: the
// purchase request, the sales contract's "物料清单" and the material issue and
// return call it with the components the user chose in TfrmImportBom.
namespace bom {

// One component of a parent item (a BasBom row), with what a bill line needs
// of the component item.
struct Component {
    qint64 partId = 0; // the component item (fPartID)
    QString code, name, spec;
    Decimal qty;        // per unit of the parent
    Decimal wasteRate;  // a fraction: 0.02 is two per cent
    qint64 unitId = 0;  // the component item's unit
    qint64 storeId = 0; // the component item's default store
    QString batchNo;
    qint64 deptId = 0;
};

// The components of a parent in the order the pick dialog shows them (by
// the component's code, then as entered). Throws DbError.
QList<Component> components(Database& db, qint64 parentId);

// What the user took: the rows selected in the dialog in the order they were
// selected, else every row. Rows out of range are ignored.
QList<Component> chosen(const QList<Component>& all, const QList<int>& selectedRows);

// How a component quantity becomes a line quantity.
enum class Variant {
    // The component quantity times the quantity Q the bill asks for, or the
    // component quantity as it stands when Q is 0 (sales contract, issue, return).
    PerQuantity,
    // The component quantity plus its waste, (1 + waste rate) x quantity,
    // per unit of the parent (the purchase request).
    WithWaste,
};

struct Line {
    qint64 itemId = 0;
    Decimal qty;
    qint64 unitId = 0;
    qint64 storeId = 0;
    QString batchNo;
};

// One line per component, in the order given. Quantities are exact (no
// rounding: the bill rounds to its own places).
QList<Line> explode(const QList<Component>& components, Variant variant, const Decimal& q = Decimal());

} // namespace bom
} // namespace sp
