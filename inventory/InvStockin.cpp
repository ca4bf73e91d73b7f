/*
 * Registers the stock-in window and builds it on InvStockin, with the 入库部门 department box, a
 * partner list of selected BasCp columns ordered by code, and no <编辑> storekeeper row.
 */
#include "inventory/InvStockin.h"

#include "shell/FormRegistry.h"

namespace sp {
namespace {
const FormRegistrar<TfrmInvStockin> kReg(QStringLiteral("TfrmInvStockin"));
}

TfrmInvStockin::TfrmInvStockin(QWidget* parent)
    : TfrmInvStockBase(
          QStringLiteral("InvStockin"), QStringLiteral("入库部门"),
          QStringLiteral("select fID, fName, fCode, fAddress, fPostCode, fTel, fRelation from BasCp\n"
                         "order by fCode"),
          false, parent)
{
    setWindowTitle(QStringLiteral("入库单"));
}

} // namespace sp
