#pragma once
#include "framework/BillBase.h"

class QComboBox;
class QGridLayout;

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
    // A line column in grid order: "sCode", "sName", "sSpec" (the item),
    // "sStore", "sStoreIn" (fStoreID, fStoreInID), "sUnit1", "sUnit2" are
    // looked up; every other name is a column of the line table.
    struct Column {
        const char* name;
        const char* label;
        bool visible;
    };
    // What a warehouse bill window shows. An empty department caption or
    // partner select leaves that box out; no columns: the stock-in and
    // stock-out columns.
    struct Layout {
        QString bill;
        QString deptCaption;
        QString partnerSql;
        bool operatorEditRow = true;
        QString operatorCaption = QStringLiteral("仓管员");
        QList<Column> columns;
        // Columns chosen from a fixed list: the column name (as in
        // `columns`), the line column it writes and the select of the
        // choices (one column fName).
        struct Pick {
            const char* name;
            const char* key;
            QString sql;
        };
        QList<Pick> picks;
    };
    explicit TfrmInvStockBase(const Layout& layout, QWidget* parent);
    // bill "InvStockin" or "InvStockout"; deptCaption "入库部门" or "出库部门";
    // partnerSql the select of the partner list.
    // operatorEditRow: the storekeeper drop-down ends in "<编辑>".
    TfrmInvStockBase(const QString& bill, const QString& deptCaption, const QString& partnerSql,
                     bool operatorEditRow, QWidget* parent);

    DataSet *QDept, *QCp;
    DBLookupCombo* dblDept = nullptr;
    QComboBox* dblCp = nullptr;
    DBMemo* dbmRemarks;
    // The header's grid: department and partner in row 0, remarks in row 1;
    // a bill adds its own boxes from row 2.
    QGridLayout* headerGrid = nullptr;

    void CalcAmount() override;
    void AfterCheck(Database& db, qint64 id, bool checked) override;
    // The kind's procedure as a call the bill service recognises; a window
    // below that overrides AfterCheck overrides this as well.
    AfterCheckFn afterCheckFn() override;
    bool CanPost() override;

    // The rules of a changed line (the grid's validation handlers).
    void QDetailfItemIDChange();
    void QDetailfBatchNoChange();
    virtual void QDetailAmountChange();
    // The partner drop-down's "<选择>" row and the list reload.
    void dblCpChoose(int index);
    void loadPartners();
    // The list window of this bill, when one is open.
    TfrmBaseList* openList() const;

protected:
    // After an item's unit, tax rate, store and cost price were filled in.
    virtual void afterItemFill() {}
    void formShow() override;
    void formClose() override;
    // The operator drop-down's "<编辑>" row: the employee window, then the
    // list again. Stock-in has no such row.
    virtual void operatorEdit();
    void dbcOperatorChoose(int index);
    void loadOperators();

    void loadDepartments(const QString& sql);

private:
    void build(const Layout& layout);
    void refreshPartnerChoice();
    QString m_partnerSql;
    bool m_operatorEditRow;
    bool m_inItemRule = false;
};

} // namespace sp
