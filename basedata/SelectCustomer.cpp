/*
 * Customer picker: the shared partner picker built with the customer kind, registered by class
 * name.
 */
#include "basedata/SelectCustomer.h"

#include "shell/FormRegistry.h"

namespace sp {
namespace {
const FormRegistrar<TfrmSelectCustomer> kRegistrar(QStringLiteral("TfrmSelectCustomer"));
} // namespace

TfrmSelectCustomer::TfrmSelectCustomer(QWidget* parent) : TfrmSelectPartner(partners::customers(), parent) {}

} // namespace sp
