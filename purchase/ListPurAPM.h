#pragma once
#include "framework/BaseList.h"

namespace sp {

// The list of purchase invoices ("采购发票列表"): the invoices of the date
// window with provider, invoice number and type, and their lines with the
// receipt each invoices.
class TfrmListPurAPM : public TfrmBaseList {
    Q_OBJECT
public:
    explicit TfrmListPurAPM(QWidget* parent = nullptr);

    DataSet* QProvider;

protected:
    void aqMasterCalcFields(DataSet& ds) override;
};

} // namespace sp
