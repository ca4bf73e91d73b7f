/*
 * Registers the provider picker under its class name and builds the partner picker over the kind
 * that partners::providers() returns.
 */
#include "basedata/SelectProvider.h"

#include "shell/FormRegistry.h"

namespace sp {
namespace {
const FormRegistrar<TfrmSelectProvider> kRegistrar(QStringLiteral("TfrmSelectProvider"));
} // namespace

TfrmSelectProvider::TfrmSelectProvider(QWidget* parent) : TfrmSelectPartner(partners::providers(), parent) {}

} // namespace sp
