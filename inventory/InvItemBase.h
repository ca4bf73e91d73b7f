#pragma once
#include "framework/BomExplosion.h"
#include "inventory/InvStockBase.h"

class QCheckBox;
class QLabel;
class QToolButton;

namespace sp {

class DBCheckBox;
class DBEdit;
class DBLookupCombo;

// What the material issue and return bills share: department, storekeeper,
// the person taking or bringing the material (vStorageManager), and the
// lines a product's bill of materials gives for a production batch. BOM
// lines are lines of the window like any other until the bill is saved.
class TfrmInvItemBase : public TfrmInvStockBase {
    Q_OBJECT
public:
    // back: the return bill.
    TfrmInvItemBase(bool back, QWidget* parent);

    DBLookupCombo* dblWHM = nullptr; // 领料人 / 退料人 on fWHMID
    DBCheckBox* dbcIsbom = nullptr;  // 调用物料清单(BOM)
    QLabel *lblProduct = nullptr, *lblBatch = nullptr;
    QToolButton* btnBom = nullptr; // ".."
    DBEdit* dbeBatch = nullptr;    // 批  量, the header's fQty

    bool CanPost() override;

    // Chooses the product in the BOM import and appends its parts (those
    // chosen, or all).
    void importBom();
    // Appends `parts` as lines for the header's batch.
    void addBomLines(const QList<bom::Component>& parts);
    // The batch box was left: every BOM line's quantity for the batch.
    void applyBatch();

protected:
    void dsMasterStateChange() override;
    // A double click on the product opens the BOM import as ".." does.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadPeople();
    bool m_back;
};

} // namespace sp
