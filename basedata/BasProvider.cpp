/*
 * Registers the provider window, a TfrmPartnerBase built from partners::providers().
 */
#include "basedata/BasProvider.h"

#include "shell/FormRegistry.h"

namespace sp {
namespace {
const FormRegistrar<TfrmBasProvider> kRegistrar(QStringLiteral("TfrmBasProvider"));
} // namespace

TfrmBasProvider::TfrmBasProvider(QWidget* parent) : TfrmPartnerBase(partners::providers(), parent) {}

} // namespace sp
