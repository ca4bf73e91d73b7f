#pragma once
#include "framework/BillBase.h"

class QComboBox;

namespace sp {
class DBLookupCombo;
class DBMemo;

// What the receipt ("收款单") and the payment ("付款单") share: a partner
// chosen by name or code, its balance when chosen (fABal), the amount of this
// time, the payment method offered from its dictionary, the person in
// charge, an optional cash or bank account and remarks. Lines are not entered
// here. Confirming runs spCasReceipt or spCasPayment.
class TfrmCasPartnerBill : public TfrmBillBase {
    Q_OBJECT
public:
    DataSet *QPartner, *QAccount;
    DBLookupCombo *dblCpCode, *dblCpName, *dblAccount;
    DBEdit *dbeABal, *dbeAmount;
    QComboBox* cbxPayType;
    DBMemo* dbmRemarks;

    void CalcAmount() override;
    void AfterCheck(Database& db, qint64 id, bool checked) override;
    bool CanPost() override;
    void dsMasterStateChange() override;
    // Fills the payment-method box from the bill's dictionary.
    void fillPayTypes();
    // Re-reads the money accounts ("<编辑>" of the account box did so).
    void fillAccounts();

protected:
    TfrmCasPartnerBill(QWidget* parent, const QString& billName, const QString& caption);
    void formClose() override;

private:
    void buildHeader();
    void defineLines();
    void partnerChanged();
    bool m_provider;
    bool m_wasEditing = false;
};

} // namespace sp
