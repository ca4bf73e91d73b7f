#pragma once
#include "framework/BillBase.h"
#include "platform/Decimal.h"

class QLabel;
class QPushButton;

namespace sp {
class DBCheckBox;
class DBLookupCombo;
class DBMemo;

// The purchase request ("请购单"): a department asks for goods, each line
// with the stock of its item at the time it was chosen. With the
// bill-of-materials switch on, the lines are the components of a parent item
// for a batch: each line keeps its quantity per unit of the batch, and
// leaving the batch field sets every quantity to that times the batch.
class TfrmPurPlan : public TfrmBillBase {
    Q_OBJECT
public:
    explicit TfrmPurPlan(QWidget* parent = nullptr);

    DataSet *QDept, *QBomParent;
    DBLookupCombo* dblDept;
    DBCheckBox* dbcIsbom;
    QLabel *lblBomItem, *lblQty;
    DBEdit *dbeBomCode, *dbeBomName, *dbeQty;
    QPushButton* btnBom;
    DBMemo* dbmRemarks;

    bool CanPost() override;
    void acFinishExecute() override;
    void dsMasterStateChange() override;
    bool finished() const;
    // Leaving the batch-quantity field.
    void dbeQtyExit();
    // ".." and a double click on the parent code: the bill-of-materials import.
    void btnBomClick();
    // The batch the line quantities stand for now.
    Decimal appliedBatch() const { return m_appliedBatch; }

    static TfrmPurPlan* current();

protected:
    void formClose() override;

private:
    void buildHeader();
    void defineLines();
    void itemChanged();
    void showBomControls();
    void applyBatch();
    Decimal m_appliedBatch;
    bool m_wasEditing = false;
};

} // namespace sp
