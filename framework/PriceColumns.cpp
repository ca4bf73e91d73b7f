/*
 * Looks up a bill kind's price and amount columns in the kind description, falling back to
 * fPrePrice, fPrice and fAmount for a kind it lacks.
 */
#include "framework/PriceColumns.h"

#include "accountdb/BillKinds.h"

namespace sp {

QStringList priceColumnsOf(const QString& billName)
{
    if (const billkinds::KindInfo* k = billkinds::find(billName))
        return k->priceColumns;
    return {QStringLiteral("fPrePrice"), QStringLiteral("fPrice"), QStringLiteral("fAmount")};
}

bool isPriceColumn(const QString& billName, const QString& column)
{
    return priceColumnsOf(billName).contains(column, Qt::CaseInsensitive);
}

} // namespace sp
