#pragma once
#include "framework/BillBase.h"

class QGridLayout;

namespace sp {
class DBLookupCombo;
class DBMemo;

// What the expense ("费用支出") and the other revenue ("其他收款") share: one
// line per income or expense item (chosen in the account picker by a double
// click on the item column while the bill is edited), the total of the lines
// as the bill's amount, the voucher number, the person in charge or cashier
// and the cash or bank account. Confirming runs pCheckCasExpense or
// pCheckCasRevenue.
class TfrmCasItemBill : public TfrmBillBase {
    Q_OBJECT
public:
    DataSet *QItems, *QAccount;
    DBLookupCombo* dblAccount;
    DBEdit* dbeCheckNO;
    DBMemo* dbmRemarks;

    void CalcAmount() override;
    void AfterCheck(Database& db, qint64 id, bool checked) override;
    bool CanPost() override;
    // The item of the current line from the account picker (the double click
    // on the item column while the bill is edited).
    void chooseLineItem();
    // Re-reads the money accounts ("<编辑>" of the account box did so).
    void fillAccounts();

protected:
    TfrmCasItemBill(QWidget* parent, const QString& billName, const QString& caption);
    // The bill's own header controls go to this grid, from row 0.
    QGridLayout* headerGrid() const { return m_grid; }
    void finishHeader(int row);
    void formClose() override;

private:
    void defineLines();
    QGridLayout* m_grid = nullptr;
};

} // namespace sp
