#pragma once
#include "framework/BillBase.h"

class QComboBox;

namespace sp {

class DBLookupCombo;
class TfrmBaseList;
class DBMemo;

// What the stock-in and stock-out bills share: the header with department,
// partner and remarks, the line columns, the line rules (item, bar code in
// the batch column, amount), the storekeeper check and the booking on
// confirm. The stock itself is tested and booked by the bill's procedure
// inside the confirm transaction; the window does no stock test of its own
// and shows what the procedure refused.
class TfrmInvStockBase : public TfrmBillBase {
    Q_OBJECT
public:
    // bill "InvStockin" or "InvStockout"; deptCaption "入库部门" or "出库部门";
    // partnerSql the select of the partner list.
    // operatorEditRow: the storekeeper drop-down ends in "<编辑>".
    TfrmInvStockBase(const QString& bill, const QString& deptCaption, const QString& partnerSql,
                     bool operatorEditRow, QWidget* parent);

    DataSet *QDept, *QCp;
    DBLookupCombo* dblDept;
    QComboBox* dblCp;
    DBMemo* dbmRemarks;

    void CalcAmount() override;
    void AfterCheck(Database& db, qint64 id, bool checked) override;
    // The kind's procedure as a call the bill service recognises; a window
    // below that overrides AfterCheck overrides this as well.
    AfterCheckFn afterCheckFn() override;
    bool CanPost() override;

    // The rules of a changed line (the grid's validation handlers).
    void QDetailfItemIDChange();
    void QDetailfBatchNoChange();
    void QDetailAmountChange();
    // The partner drop-down's "<选择>" row and the list reload.
    void dblCpChoose(int index);
    void loadPartners();
    // The list window of this bill, when one is open.
    TfrmBaseList* openList() const;

protected:
    void formShow() override;
    void formClose() override;
    // The operator drop-down's "<编辑>" row; stock-in has none.
    virtual void operatorEdit() {}
    void dbcOperatorChoose(int index);
    void loadOperators();

private:
    void refreshPartnerChoice();
    QString m_partnerSql;
    bool m_operatorEditRow;
    bool m_inItemRule = false;
};

} // namespace sp
