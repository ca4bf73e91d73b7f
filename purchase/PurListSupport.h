#pragma once
#include <QString>
#include <QStringList>

namespace sp {
class DataSet;
class TfrmBaseList;

namespace purchase {

struct HeaderColumn {
    const char* field;
    const char* label;
};

// Labels, formats and the order of the header grid of a purchase list, kept
// each time the header query opens.
void layoutHeaderGrid(TfrmBaseList* list, const QList<HeaderColumn>& columns);

} // namespace purchase
} // namespace sp
