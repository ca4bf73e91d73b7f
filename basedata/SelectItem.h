#pragma once
#include "framework/Pickers.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace sp {

class DataSet;
class DBGrid;

// The item picker ("货品") of the bill editors: one row per stock row of each
// live item (an item without stock once, with its default store). Searches
// run on every change of the boxes and read one page of rows; further pages
// come as the list is scrolled to its end.
class TfrmSelectItem : public QDialog, public ItemPicker {
    Q_OBJECT
public:
    explicit TfrmSelectItem(QWidget* parent = nullptr);
    ~TfrmSelectItem() override;

    QComboBox* cbxType;
    QLineEdit *edtCode, *edtName, *edtSpec;
    QPushButton *btnSearch, *btnClear, *btnOk, *btnCancel, *btnMaintain;
    QLabel* lblHint;
    DataSet* QItem;
    DBGrid* grdItem;

    // Rows read per page.
    static constexpr int kPageRows = 200;

    void setSearchText(const QString& code, const QString& name, const QString& spec) override;
    bool pick(QWidget* parent, QList<PickedItem>& rows) override;

    void search();
    void clearSearch();
    // Reads the next page when the full result is larger than what is shown.
    void readMore();
    QList<PickedItem> selectedItems() const;
    bool hasMore() const { return m_more; }

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void done(int r) override;

private:
    void fillTypes();
    void runQuery(int rows);
    void okClicked();
    bool m_more = false;
    int m_rows = kPageRows;
    bool m_closing = false;
};

} // namespace sp
