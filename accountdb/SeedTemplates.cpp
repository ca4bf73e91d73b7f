// The demo's print templates: every bill kind prints a designed document on
// the first day, without the administrator having to open the designer.
#include "accountdb/BillPrintData.h"
#include "platform/Database.h"

namespace sp::billprint {

void seedTemplates(Database& db)
{
    const QStringList tables = db.tableNames();
    for (const billkinds::KindInfo& kind : billkinds::all()) {
        if (!tables.contains(kind.masterTable().toLower()) || !tables.contains(kind.detailTable().toLower()))
            continue;
        if (db.hasRows(QStringLiteral("select 1 from admReportFile where fForm = ?"), {kind.form()}))
            continue;
        db.exec(
            QStringLiteral("insert into admReportFile (fForm, fDescription, fRptModule) values (?, ?, ?)"),
            {kind.form(), kind.caption.left(30), defaultTemplate(db, kind)});
    }
}

} // namespace sp::billprint
