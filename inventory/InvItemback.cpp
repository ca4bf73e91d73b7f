/*
 * Registers the return bill window by class name and builds it as the material base's return
 * variant, titled 退料单.
 */
#include "inventory/InvItemback.h"

#include "shell/CommonFun.h"
#include "shell/FormRegistry.h"

namespace sp {
namespace {
const FormRegistrar<TfrmInvItemback> kReg(QStringLiteral("TfrmInvItemback"));
}

TfrmInvItemback::TfrmInvItemback(QWidget* parent) : TfrmInvItemBase(true, parent)
{
    setWindowTitle(QStringLiteral("退料单"));
}

} // namespace sp
