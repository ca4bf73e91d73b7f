#pragma once
#include "framework/BillBase.h"

class QPushButton;

namespace sp {
class DBLookupCombo;
class DBMemo;

// The purchase contract ("采购合同"): goods agreed with a provider at
// tax-inclusive prices to six decimals of amount, with a free contract text.
// Confirming runs pCheckPurContract. A contract named by a confirmed purchase
// receipt is neither saved nor confirmed nor un-confirmed.
class TfrmPurContract : public TfrmBillBase {
    Q_OBJECT
public:
    explicit TfrmPurContract(QWidget* parent = nullptr);

    DataSet *QProvider, *QDept;
    DBLookupCombo *dblCpCode, *dblCpName, *dblDept;
    DBEdit *dbeCurrency, *dbeShipDate, *dbePayDays, *dbeRemarks;
    DBMemo* dbmItems;
    QPushButton* btnItems;

    void CalcAmount() override;
    void AfterCheck(Database& db, qint64 id, bool checked) override;
    bool CanPost() override;
    // "合同数据/合同文本": shows the contract text in place of the lines, or back.
    void btnItemsClick();
    bool showsText() const;

    static TfrmPurContract* current();

protected:
    void formClose() override;

private:
    void buildHeader();
    void defineLines();
    void itemChanged();
    void recalcLine();
    void calcLineFields(DataSet& ds);
    bool m_recalculating = false;
};

} // namespace sp
