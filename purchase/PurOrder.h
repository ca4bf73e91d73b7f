#pragma once
#include "framework/BillBase.h"

class QLabel;

namespace sp {
class DBLookupCombo;
class DBMemo;

// The purchase order ("采购订单"): goods ordered from a provider at
// tax-inclusive prices, with the provider's payables balance at the time the
// provider was chosen. Confirming runs spPurOrder; a confirmed order can be
// closed ("结单") and is then neither un-confirmed nor closed again.
class TfrmPurOrder : public TfrmBillBase {
    Q_OBJECT
public:
    explicit TfrmPurOrder(QWidget* parent = nullptr);

    DataSet* QProvider;
    DBLookupCombo *dblCpCode, *dblCpName;
    DBEdit *dbeRelation, *dbeTel, *dbeMobile, *dbeFax, *dbeABal;
    DBMemo* dbmRemarks;

    void CalcAmount() override;
    void AfterCheck(Database& db, qint64 id, bool checked) override;
    bool CanPost() override;
    void acFinishExecute() override;
    void dsMasterStateChange() override;
    bool finished() const;

    // The window open now, if any.
    static TfrmPurOrder* current();

protected:
    void formClose() override;

private:
    void buildHeader();
    void defineLines();
    void providerChanged();
    void itemChanged();
    void recalcLine();
    void calcLineFields(DataSet& ds);
    bool m_recalculating = false;
};

} // namespace sp
