#pragma once
#include "framework/BillBase.h"

namespace sp {
class DBLookupCombo;
class DBMemo;

// The sales order ("销售订单"): goods a customer orders at tax-inclusive
// prices, with the customer's receivables balance at the time the customer
// was chosen and the number of the contract it fulfils. Confirming runs
// spSalOrder; a confirmed order can be closed ("结单").
class TfrmSalOrder : public TfrmBillBase {
    Q_OBJECT
public:
    explicit TfrmSalOrder(QWidget* parent = nullptr);

    DataSet* QCustomer;
    DBLookupCombo *dblCpCode, *dblCpName;
    DBEdit *dbeRelation, *dbeTel, *dbeShipDate, *dbeContractNo, *dbeABal;
    DBMemo* dbmRemarks;

    void CalcAmount() override;
    void AfterCheck(Database& db, qint64 id, bool checked) override;
    bool CanPost() override;
    void acFinishExecute() override;
    void dsMasterStateChange() override;
    bool finished() const;

    // The window open now, if any.
    static TfrmSalOrder* current();

protected:
    void formClose() override;

private:
    void buildHeader();
    void defineLines();
    void customerChanged();
    void itemChanged();
    void recalcLine(bool netPriceChanged);
    void calcLineFields(DataSet& ds);
    bool m_recalculating = false;
};

} // namespace sp
