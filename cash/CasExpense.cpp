/*
 * Builds the expense bill on the shared item-bill base under cash::kExpense. The constructor adds
 * a sales-office combo bound to fDeptID and a district edit bound to fDistrict to row 0 of the
 * header grid, next to the base's voucher-number and account controls, and then puts the remarks
 * on row 1. A change hook on the master's fDeptID field calls officeChanged. officeChanged reloads
 * QOperator and the operator combo with that office's employees. The registrar makes the form
 * creatable by its class name.
 */
#include "cash/CasExpense.h"

#include "basedata/DBLookupCombo.h"
#include "cash/CashOps.h"
#include "framework/Lookups.h"
#include "framework/TradeHelpers.h"
#include "platform/DBControls.h"
#include "platform/DataSet.h"
#include "shell/FormRegistry.h"

#include <QComboBox>
#include <QGridLayout>

namespace sp {
namespace {
// Registers the form under the name "TfrmCasExpense" while static objects are initialised, so the
// shell can create it from that name.
const FormRegistrar<TfrmCasExpense> kRegistrar(QStringLiteral("TfrmCasExpense"));
}

TfrmCasExpense::TfrmCasExpense(QWidget* parent)
    : TfrmCasItemBill(parent, cash::kExpense, QStringLiteral("费用支出"))
{
    QDept =
        newLookup(this, QStringLiteral("QDept"), QStringLiteral("Select * from vSpeSalDept order by fCode"));
    dblDept = new DBLookupCombo(pnlHeader);
    dblDept->setObjectName(QStringLiteral("dblDept"));
    dblDept->bind(dsMaster, QStringLiteral("fDeptID"));
    dblDept->setEditOnly(true);
    QList<QPair<QVariant, QString>> depts;
    // The office list is read once, in the constructor; nothing in this file reloads it later.
    for (int r = 0; r < QDept->recordCount(); ++r)
        depts.append({QDept->valueAt(r, QStringLiteral("fID")),
                      QDept->valueAt(r, QStringLiteral("fName")).toString()});
    dblDept->setEntries(depts);
    dbeDistrict = new DBEdit(pnlHeader);
    dbeDistrict->setObjectName(QStringLiteral("dbeDistrict"));
    dbeDistrict->bind(dsMaster, QStringLiteral("fDistrict"));
    QGridLayout* g = headerGrid();
    g->addWidget(trade::labelled(QStringLiteral("办 事 处"), dblDept, pnlHeader), 0, 0);
    g->addWidget(trade::labelled(QStringLiteral("区域"), dbeDistrict, pnlHeader), 0, 1);
    g->addWidget(trade::labelled(QStringLiteral("票   号"), dbeCheckNO, pnlHeader), 0, 2);
    g->addWidget(trade::labelled(QStringLiteral("付款帐户"), dblAccount, pnlHeader), 0, 3);
    // The remarks go on row 1, below the four controls placed on row 0.
    finishHeader(1);
    trade::setOperatorCaption(this, QStringLiteral("经 办 人"));
    // The hook sits on the master field rather than on the combo, so every change of fDeptID calls
    // officeChanged, whether it comes from the combo or from code.
    QMaster->defineField(QStringLiteral("fDeptID")).onChange = [this](Field&) { officeChanged(); };
    // After an office is chosen, focus moves on to the voucher number, but only when that box is
    // visible.
    connect(dblDept, &QComboBox::activated, this, [this] {
        if (dbeCheckNO->isVisible())
            dbeCheckNO->setFocus();
    });
}

void TfrmCasExpense::officeChanged()
{
    const QVariant office = QMaster->value(QStringLiteral("fDeptID"));
    // A null, zero or negative office id returns early and leaves the operator query and combo as
    // they were.
    if (office.isNull() || office.toLongLong() <= 0)
        return;
    QOperator->close();
    // The office id is bound to the single ? placeholder; employees whose fFlag is 'X' are left
    // out.
    QOperator->setSql(
        QStringLiteral("select * from BasEmployee where fDeptID = ? and fFlag <> 'X' order by fCode"),
        {office});
    QOperator->open();
    dbcOperator->clear();
    for (int r = 0; r < QOperator->recordCount(); ++r)
        dbcOperator->addItem(QOperator->valueAt(r, QStringLiteral("fName")).toString(),
                             QOperator->valueAt(r, QStringLiteral("fID")));
    // The "<编辑>" entry is always the last one and carries null data.
    dbcOperator->addItem(QStringLiteral("<编辑>"), QVariant());
    // Clearing the combo dropped its selection.
    dsMasterStateChange(); // shows the bill's operator again
}

} // namespace sp
