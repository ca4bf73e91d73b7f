/*
 * Registers the issue bill window and builds the material base's non-return variant, titled 领料单.
 */
#include "inventory/InvItemtake.h"

#include "shell/FormRegistry.h"

namespace sp {
namespace {
const FormRegistrar<TfrmInvItemtake> kReg(QStringLiteral("TfrmInvItemtake"));
}

TfrmInvItemtake::TfrmInvItemtake(QWidget* parent) : TfrmInvItemBase(false, parent)
{
    setWindowTitle(QStringLiteral("领料单"));
}

} // namespace sp
