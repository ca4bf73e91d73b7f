#pragma once
#include "framework/InfoBase.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;

namespace sp {

class DBCheckBox;
class DBEdit;
class DBGrid;
class TkvDBTreeView;

// Items ("货品资料"): the item-type tree above the list of the selected type's
// items, and the item's fields, prices and picture. Saving, copying and
// removing go through the item functions of ItemOps.h; the window asks and
// tells.
class TfrmBasItem : public TfrmInfoBase {
    Q_OBJECT
public:
    explicit TfrmBasItem(QWidget* parent = nullptr);
    ~TfrmBasItem() override;

    TkvDBTreeView* kvTree;
    DBGrid* grdItem;
    QTabWidget* pgcItem;
    DBEdit *edtCode, *edtName, *edtSpec, *edtAss, *edtBarCode, *edtTaxRate, *edtQtyMin, *edtQtyMax, *edtNotes;
    DBCheckBox* chkStatus;
    QComboBox *cbxType, *cbxStore, *cbxUnit;
    DataSet* QPrice;
    DBGrid* grdPrice;
    QAction* acCopy = nullptr;
    QAction *acPriceNew = nullptr, *acPriceCancel = nullptr, *acPriceDelete = nullptr, *acPriceSave = nullptr;
    QLabel* imgItem;
    QPushButton *btnImageSelect, *btnImageDelete, *btnImageSave;

    void acNewExecute() override;
    void acDeleteExecute() override;
    void acCopyExecute();
    void dsBaseInfoStateChange() override;
    // The list of the selected type's items (errors keep the previous list).
    void kvTreeChange();
    // Picture commands; the file names come from the dialogs.
    void loadPicture(const QString& fileName);
    void deletePicture();
    bool savePicture(const QString& fileName);

protected:
    bool QBaseInfoBeforePost() override;

private:
    void buildPage();
    void reopenPrices();
    void showPicture();
    QVariantMap currentRecord() const;
    QString selectedTypeCode() const;
    void refreshCombos();
    int m_typeId = 0;
};

} // namespace sp
