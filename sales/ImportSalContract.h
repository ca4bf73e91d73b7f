#pragma once
#include "framework/BaseImports.h"

namespace sp {

// "复制合同": the contracts of one customer with their lines, to copy one of
// them into a new contract (the copy itself is sales::copyContract).
class TfrmImportSalContract : public TfrmBaseImports {
    Q_OBJECT
public:
    explicit TfrmImportSalContract(QWidget* parent = nullptr);

    // The customer whose contracts are offered; opens the queries.
    void setCustomer(qint64 customerId);

    // Shows the dialog for the customer; the key of the chosen contract, or
    // 0 when the user cancelled.
    static qint64 choose(QWidget* parent, qint64 customerId);
};

} // namespace sp
