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

// Opens a look-up data set of a list; a look-up that cannot be read leaves its names blank.
void openLookup(DataSet* ds, const QString& sql);

} // namespace purchase
} // namespace sp
