/*
 * Builds the list form shared by the warehouse bills from one bill stem, for example "InvStockin".
 * The stem yields the line SQL and the header SQL, and a department lookup is created. The
 * caller's header columns are then defined in the given order, with lookup fields for the people
 * and department names. The header table's remaining columns, read from an empty query, become
 * hidden fields. An afterOpen hook lays out the grid columns again after every open, in the stored
 * header order.
 */
#include "inventory/ListInvStockBase.h"

#include "framework/Lookups.h"
#include "platform/DBGrid.h"
#include "platform/DataSet.h"
#include "platform/DataSetModel.h"
#include "platform/Dialect.h"
#include "shell/DataModule.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace sp {

QString TfrmListInvStockBase::stockLineSql(const QString& bill)
{
    // The stem passes through checkedIdentifier before it is spliced into the SQL. Both table
    // names come from it: "InvStockin" gives InvStockinMas and InvStockinDet.
    const QString stem = checkedIdentifier(bill);
    // fMas is the bill number, a space, then the ISO date text. A null number becomes '' through
    // coalesce, so the key then starts with the space. The left joins keep a header that has no
    // lines, as one row with null line columns.
    return QStringLiteral("select coalesce(m.fNo, '') || ' ' || ") +
           dialect::dateText(QStringLiteral("m.fDate"), dialect::DateStyle::Iso) +
           QStringLiteral(" as fMas, i.fCode, i.fName, i.fSpec, u.fName as fUnit, d.* from ") + stem +
           QStringLiteral("Mas m left join ") + stem +
           QStringLiteral("Det d on m.fID = d.fID left join BasItem i on d.fItemID = i.fID "
                          "left join BasUnit u on i.fUnitID = u.fID ");
}

TfrmListInvStockBase::TfrmListInvStockBase(const QString& bill, const QString& caption,
                                           const QList<HeaderColumn>& header, QWidget* parent)
    : TfrmBaseList(parent)
{
    setObjectName(QStringLiteral("frmList") + bill);
    setWindowTitle(caption);
    BillName = bill;
    LineSql = stockLineSql(bill);
    MasterSql = QStringLiteral("select * from ") + checkedIdentifier(bill) + QStringLiteral("Mas");

    // Departments flagged 'X' are left out of the lookup, so those rows show no name.
    QDept = newLookup(this, QStringLiteral("QDept"),
                      QStringLiteral("select * from BasDept where fFlag <> 'X' order by fCode"));

    // Header columns: the names of the people and the department, the rest
    // of the header table out of sight.
    auto lookup = [this](const char* name, const char* key, DataSet* from) {
        // The name field reads `key` on the header row, matches it against `from`'s fID and shows
        // that row's fName.
        return &aqMaster->addLookupField(QString::fromLatin1(name), {QString::fromLatin1(key)}, from,
                                         {QStringLiteral("fID")}, QStringLiteral("fName"));
    };
    for (const HeaderColumn& c : header) {
        const QString name = QString::fromLatin1(c.name);
        // A field that already exists is only relabelled. Otherwise the four name columns get
        // lookups and any other name gets a plain defined field.
        Field* f = aqMaster->findField(name);
        if (!f) {
            if (name == QLatin1String("sCreator"))
                f = lookup("sCreator", "fCreatorID", QEmployee);
            else if (name == QLatin1String("sDept"))
                f = lookup("sDept", "fDeptID", QDept);
            else if (name == QLatin1String("sOperator"))
                f = lookup("sOperator", "fOperatorID", QOperator);
            else if (name == QLatin1String("sChecker"))
                f = lookup("sChecker", "fCheckerID", QEmployee);
            else
                f = &aqMaster->defineField(name);
        }
        f->setDisplayLabel(QString::fromUtf8(c.label)).setVisible(true);
        // The order is kept because the afterOpen hook must rebuild the grid in this order after
        // every query.
        m_headerOrder << name;
    }
    try {
        // "where 1 = 0" returns no rows but the full record layout. Every column not yet defined
        // becomes a hidden field.
        QSqlQuery q = dm().adoERP.exec(MasterSql + QStringLiteral(" where 1 = 0"));
        const QSqlRecord rec = q.record();
        for (int i = 0; i < rec.count(); ++i)
            if (!aqMaster->findField(rec.fieldName(i)))
                aqMaster->defineField(rec.fieldName(i)).setVisible(false);
    } catch (const DbError&) {
        // The header table's other columns show as the query gives them.
    }
    // Only a visible fAmount is formatted. The stock-in list has no fAmount header column, so this
    // step is skipped there.
    if (Field* amount = aqMaster->findField(QStringLiteral("fAmount")); amount && amount->visible())
        amount->setDisplayFormat(QStringLiteral("0.00"));

    // Every header query rebuilds the grid: the columns in their order again.
    auto base = aqMaster->afterOpen;
    // Any afterOpen hook set earlier runs first, so this one adds to it rather than replacing it.
    aqMaster->afterOpen = [this, base](DataSet& ds) {
        if (base)
            base(ds);
        // Before the grid has a model there are no columns to lay out.
        if (!DBGrid1->model())
            return;
        // Header columns come first in caller order, then every other field in the data set's
        // order.
        QStringList order = m_headerOrder;
        for (Field* f : aqMaster->fields())
            if (!order.contains(f->name()))
                order << f->name();
        DBGrid1->model()->setColumns(order);
        // The fAmount sum footer is added only while fAmount is visible, which matches the
        // formatting rule above.
        if (aqMaster->field(QStringLiteral("fAmount")).visible())
            DBGrid1->setFooter(QStringLiteral("fAmount"), DataSetModel::Sum);
    };

    // Called last, after the fields, the SQL and the afterOpen hook are all in place.
    FormCreate();
}

} // namespace sp
