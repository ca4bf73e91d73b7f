#pragma once
#include "framework/BillBase.h"

namespace sp {
class DBLookupCombo;
class DBMemo;

// The purchase invoice ("采购发票"): a provider's invoice over goods received.
// Choosing the provider offers the lines of its confirmed receipts not yet
// invoiced as candidates ("选择" unticked) that live in the window until the
// save; the save keeps the ticked and typed lines. Confirming makes the
// amount the provider's payable and raises the receipt lines' invoiced
// quantity (spPurApm).
class TfrmPurApm : public TfrmBillBase {
    Q_OBJECT
public:
    explicit TfrmPurApm(QWidget* parent = nullptr);

    DataSet* QProvider;
    DBLookupCombo *dblCpCode, *dblCpName, *dblIType;
    DBEdit *dbeABal, *dbeInvoiceNo;
    DBMemo* dbmRemarks;

    void CalcAmount() override;
    void AfterCheck(Database& db, qint64 id, bool checked) override;
    bool CanPost() override;

    // The provider's receipt lines not yet invoiced as candidates of this
    // bill: the unticked candidates the window holds are replaced, lines the
    // bill holds are not offered again; nothing is written.
    void importOpenLines();
    static QString invoiceTypeText(const QString& type);

protected:
    void formClose() override;

private:
    void buildHeader();
    void defineLines();
    void providerChanged();
    void itemChanged();
    void recalc(int what);
    bool m_recalculating = false;
};

} // namespace sp
