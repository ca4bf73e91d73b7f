/*
 * Registers the other-revenue window and builds its header on the item bill for CasRevenue: the
 * receiving account and the check number on one row.
 */
#include "cash/CasRevenue.h"

#include "basedata/DBLookupCombo.h"
#include "basedata/DBMemo.h"
#include "cash/CashOps.h"
#include "framework/TradeHelpers.h"
#include "platform/DBControls.h"
#include "shell/FormRegistry.h"

#include <QGridLayout>

namespace sp {
namespace {
const FormRegistrar<TfrmCasRevenue> kRegistrar(QStringLiteral("TfrmCasRevenue"));
}

TfrmCasRevenue::TfrmCasRevenue(QWidget* parent)
    : TfrmCasItemBill(parent, cash::kRevenue, QStringLiteral("其他收款"))
{
    QGridLayout* g = headerGrid();
    // The account spans two grid columns, so the check number sits in the third.
    g->addWidget(trade::labelled(QStringLiteral("收款帐户"), dblAccount, pnlHeader), 0, 0, 1, 2);
    g->addWidget(trade::labelled(QStringLiteral("票   号"), dbeCheckNO, pnlHeader), 0, 2);
    finishHeader(1);
    // The operator is captioned as cashier, the person canPost requires on every revenue.
    trade::setOperatorCaption(this, QStringLiteral("出 纳 员"));
}

} // namespace sp
