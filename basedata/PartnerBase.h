#pragma once
#include "basedata/Partners.h"
#include "framework/InfoBase.h"

class QTabWidget;
class QToolBar;
class QToolButton;

namespace sp {
class DBCheckBox;
class DBEdit;
class DBGrid;
class DBLookupCombo;
class DBMemo;
class TkvDBTreeView;

// The window of one kind of partner: the type tree and the list of codes and
// names on the left, the partner's pages on the right (basic data, other
// data, notes and the partner's own item prices). The customer and the
// provider window differ only in their kind.
class TfrmPartnerBase : public TfrmInfoBase {
    Q_OBJECT
public:
    ~TfrmPartnerBase() override;

    const partners::PartnerKind& kind() const { return m_kind; }

    TkvDBTreeView* kvTree;
    DBGrid* grdList;
    QTabWidget* pgcInfo;
    DBLookupCombo *dblType, *dblArea, *dblOperator;
    QToolButton* btnArea;
    DBEdit *edtCode, *edtName, *edtFullName, *edtTel, *edtRelation, *edtMobile, *edtPosition, *edtAss;
    DBEdit *edtAddress, *edtFax, *edtPostCode, *edtTaxAccount, *edtBank, *edtBankAccount, *edtHomePage;
    DBEdit* edtEmail = nullptr; // customers only
    DBCheckBox *chkStatus, *chkIsComplex;
    DBMemo* memNotes;

    // The partner's prices, written with the partner.
    DataSet* QPrice = nullptr;
    DataSource* dsPrice = nullptr;
    DBGrid* grdPrice = nullptr;
    QToolBar* tlbPrice;
    QAction *acPriceNew, *acPriceCancel, *acPriceDelete, *acPriceSave;

    void kvTreeChange();
    void acNewExecute() override;
    void acDeleteExecute() override;
    void dsBaseInfoStateChange() override;
    void btnAreaClick();
    void acPriceNewExecute();
    void acPriceCancelExecute();
    void acPriceDeleteExecute();
    void acPriceSaveExecute();
    // Appends one price row per item chosen in the item picker.
    void pickPriceItems();
    // Re-reads the type, area and employee lists of the drop-downs.
    void loadLookups();
    // Re-reads the list for the type chosen in the tree (all types when none).
    void openList();

protected:
    TfrmPartnerBase(const partners::PartnerKind& kind, QWidget* parent);
    bool QBaseInfoBeforePost() override;
    void QBaseInfoAfterPost() override;
    void formShow() override;

private:
    void buildPages();
    void buildPrices();
    void openPrices();
    void savePrices();
    void priceCodeChanged();
    qint64 selectedTypeId() const;
    bool partnerEditing() const;
    const partners::PartnerKind& m_kind;
    qint64 m_pricesFor = -1;
    bool m_settingItem = false;
};

} // namespace sp
