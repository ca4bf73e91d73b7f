/*
 * Opens look-up data sets on the data module's connection. A select that fails is written to the
 * log under the data set's name and is reported as false, never thrown on.
 */
#include "framework/Lookups.h"

#include "platform/DataSet.h"
#include "platform/DbError.h"
#include "shell/CommonFun.h"
#include "shell/DataModule.h"

namespace sp {

DataSet* newLookup(QObject* owner, const QString& name, const QString& sql)
{
    auto* ds = new DataSet(dm().adoERP, owner);
    ds->setObjectName(name);
    openLookup(ds, sql);
    return ds;
}

bool openLookup(DataSet* ds, const QString& sql)
{
    try {
        // Closing first lets an open look-up be pointed at a new select.
        ds->close();
        ds->setSql(sql);
        ds->open();
        return true;
    } catch (const DbError& e) {
        WriteLog(ds->objectName() + QStringLiteral(": ") + e.message());
    } catch (const DataSetError& e) {
        WriteLog(ds->objectName() + QStringLiteral(": ") + e.message());
    }
    return false;
}

} // namespace sp
