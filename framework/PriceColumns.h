#pragma once
#include <QString>
#include <QStringList>

namespace sp {

// The columns of a bill kind that show prices or amounts, as the kind's
// description lists them (accountdb/BillKinds.h). A kind the description
// does not know (a bill kind of the tests, a window of a later module) keeps
// the unit prices and the amount hidden. Matched without letter case.
QStringList priceColumnsOf(const QString& billName);
bool isPriceColumn(const QString& billName, const QString& column);

} // namespace sp
