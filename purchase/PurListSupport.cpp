/*
 * Sets the header grid of a purchase list: labels are set at once, and the column order and amount
 * footer are applied again each time the header query opens.
 */
#include "purchase/PurListSupport.h"

#include "framework/BaseList.h"
#include "platform/DBGrid.h"
#include "platform/DataSet.h"
#include "platform/DataSetModel.h"
#include "shell/CommonFun.h"

namespace sp::purchase {

void layoutHeaderGrid(TfrmBaseList* list, const QList<HeaderColumn>& columns)
{
    QStringList order;
    for (const HeaderColumn& c : columns) {
        const QString name = QString::fromLatin1(c.field);
        list->aqMaster->defineField(name).setDisplayLabel(QString::fromUtf8(c.label));
        order << name;
    }
    // Chains onto any earlier afterOpen handler and runs it first, so this layout does not replace
    // its work.
    auto previous = list->aqMaster->afterOpen;
    list->aqMaster->afterOpen = [list, previous, order](DataSet& ds) {
        if (previous)
            previous(ds);
        QStringList shown;
        // Only the listed fields that exist and are visible are shown, in the listed order.
        for (const QString& n : order)
            if (Field* f = ds.findField(n); f && f->visible())
                shown << n;
        list->DBGrid1->model()->setColumns(shown);
        // The footer sum is added only when fAmount exists and is among the shown columns.
        if (ds.findField(QStringLiteral("fAmount")) && shown.contains(QStringLiteral("fAmount")))
            list->DBGrid1->setFooter(QStringLiteral("fAmount"), DataSetModel::Sum);
    };
}

} // namespace sp::purchase
