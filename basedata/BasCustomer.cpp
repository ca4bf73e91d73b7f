/*
 * Registers the customer window under its class name; its constructor adds nothing to
 * TfrmPartnerBase fed with the customer definition.
 */
#include "basedata/BasCustomer.h"

#include "shell/FormRegistry.h"

namespace sp {
namespace {
const FormRegistrar<TfrmBasCustomer> kRegistrar(QStringLiteral("TfrmBasCustomer"));
} // namespace

TfrmBasCustomer::TfrmBasCustomer(QWidget* parent) : TfrmPartnerBase(partners::customers(), parent) {}

} // namespace sp
