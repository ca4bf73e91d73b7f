#pragma once
#include <QDialog>
#include <memory>

class QDateEdit;
class QPushButton;

namespace sp {

class DataSet;
class DBGrid;
class TkvDBTreeView;
namespace report {
class TPRExecute;
class ReportDataSource;
} // namespace report

// The single-item stock inquiry ("查询"): the items of a type with their stock
// rows, and for the chosen row the movements of the period with the running
// balance (RptItemStoreIO). Stays on top; the tool bar shows it without
// blocking, a bill editor sets LocateItemID and shows it modally.
class TfrmSearchItem : public QDialog {
    Q_OBJECT
    // Set by whoever opens the inquiry for one item (a bill line).
    Q_PROPERTY(QString LocateItemID MEMBER LocateItemID)
public:
    explicit TfrmSearchItem(QWidget* parent = nullptr);
    ~TfrmSearchItem() override;

    QString LocateItemID;

    TkvDBTreeView* kvTree;
    DBGrid* grdItem;
    DBGrid* grdDet;
    QDateEdit *dtpBeg, *dtpEnd;
    QPushButton *btnUpdate, *btnPrint, *btnNewTemplate, *btnOk, *btnCancel;
    DataSet* QBasItem;
    DataSet* QItemDet;
    DataSet* QReportFile;
    report::TPRExecute* PRExecute1;

    // Lists the items of the type (their stock rows, or the default store).
    void listType(int typeId);
    // The movements of the current row's item and store in the period.
    void showMovements();
    // Recomputes the stock rows from the booked movements and lists again.
    void updateStock();
    void print(bool preview);
    // Stores the default template when there is none; false when one exists.
    bool newTemplate();

protected:
    void showEvent(QShowEvent* e) override;

private:
    int m_typeId = 0;
    std::unique_ptr<report::ReportDataSource> m_master, m_detail;
};

} // namespace sp
