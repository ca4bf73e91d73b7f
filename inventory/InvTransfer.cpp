/*
 * Builds the transfer window on InvTransfer with no department or partner box, its own column
 * order with issuing and receiving stores, and the bottom operator relabelled 出 库 人. The
 * constructor puts a receiver box into the header grid's free row 0, fills it from the operator
 * names already read, and hooks the issuing store to a cost price refresh. Posting needs only the
 * issuing person.
 */
#include "inventory/InvTransfer.h"

#include "framework/DBLookupCombo.h"
#include "inventory/WarehouseRules.h"
#include "platform/DataSet.h"
#include "shell/CommonFun.h"
#include "shell/FormRegistry.h"

#include <QGridLayout>
#include <QLabel>

namespace sp {
namespace {
const FormRegistrar<TfrmInvTransfer> kReg(QStringLiteral("TfrmInvTransfer"));
}

TfrmInvTransfer::TfrmInvTransfer(QWidget* parent)
    : TfrmInvStockBase(Layout{QStringLiteral("InvTransfer"),
                              {},
                              {},
                              false,
                              QStringLiteral("出 库 人"),
                              {{"fInput", "输入代码", true},
                               {"sCode", "货品编码", true},
                               {"sName", "货品名称", true},
                               {"sSpec", "规格型号", true},
                               {"sStore", "转出仓库", true},
                               {"sStoreIn", "转入仓库", true},
                               {"fBatchNo", "批号", false},
                               {"fQty", "数量", true},
                               {"sUnit1", "单位", true},
                               {"fPriceCost", "成本价", false},
                               {"fAmount", "金额", false},
                               {"fMemo", "备注", true}}},
                       parent)
{
    setWindowTitle(QStringLiteral("调拨单"));
    // Row 0, column 0 is free because the empty department caption and partner select left both
    // boxes out.
    headerGrid->addWidget(new QLabel(QStringLiteral("入 库 人"), pnlHeader), 0, 0);
    dblReceiver = new DBLookupCombo(pnlHeader);
    dblReceiver->setObjectName(QStringLiteral("dblReceiver"));
    dblReceiver->setEditOnly(true);
    headerGrid->addWidget(dblReceiver, 0, 1);
    QList<QPair<QVariant, QString>> people;
    // Uses the operator set as loadOperators left it during construction; when that set is not
    // active, the receiver box has no entries.
    if (QOperator->isActive())
        for (int r = 0; r < QOperator->recordCount(); ++r)
            people.append({QOperator->valueAt(r, QStringLiteral("fID")),
                           QOperator->valueAt(r, QStringLiteral("fName")).toString()});
    dblReceiver->setEntries(people);
    dblReceiver->bind(dsMaster, QStringLiteral("fReceiverID"));

    // Only the issuing store's field gets this handler; a change of sStoreIn's fStoreInID leaves
    // the price alone.
    QDetail->field(QStringLiteral("fStoreID")).onChange = [this](Field&) { QDetailfStoreIDChange(); };
}

// Only a non-zero fOperatorID passes; the receiver is not tested, and the base's storekeeper rule
// does not run.
bool TfrmInvTransfer::CanPost()
{
    if (QMaster->value(QStringLiteral("fOperatorID")).toLongLong() != 0)
        return true;
    ShowTip(QStringLiteral("出库人不能为空！"));
    return false;
}

void TfrmInvTransfer::QDetailfStoreIDChange()
{
    const qint64 item = QDetail->value(QStringLiteral("fItemID")).toLongLong();
    // A line without an item has no cost price to look up, for example when the store is chosen
    // before the item.
    if (!QDetail->isEditing() || item == 0)
        return;
    // The cost price rule reads the item's stock; a price that cannot be read
    // leaves the one the line has.
    if (const std::optional<double> price = TryGetCostPrice(item, CostPriceType))
        QDetail->setValue(QStringLiteral("fPriceCost"), *price);
}

} // namespace sp
