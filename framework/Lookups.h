#pragma once
#include <QString>

class QObject;

namespace sp {

class DataSet;

// Look-up data sets give a window the names behind keys (departments,
// providers, employees). One that cannot be read leaves its names blank
// rather than stopping the window; the reason goes to error.txt.

// Created on the data module's connection for `owner`, named and opened.
DataSet* newLookup(QObject* owner, const QString& name, const QString& sql);

// (Re)opens a look-up with `sql`; false when it could not be read.
bool openLookup(DataSet* ds, const QString& sql);

} // namespace sp
