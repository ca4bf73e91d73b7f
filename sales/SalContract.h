#pragma once
#include "framework/BillBase.h"

#include <QHash>

class QLabel;
class QPushButton;
class QScrollArea;

namespace sp {
class DBLookupCombo;
class DBMemo;
class DictCombo;

// The sales contract ("销售合同"): goods agreed with a customer, with a
// structured contract number ("ZX-" type, customer type, year, month,
// sequence), eleven clause texts, pick lists remembered per drop-down box
// and a copy of an earlier contract. Confirming runs pCheckSalContract.
class TfrmSalContract : public TfrmBillBase {
    Q_OBJECT
public:
    explicit TfrmSalContract(QWidget* parent = nullptr);

    // Made after the base's FormCreate(), which already reports state changes.
    DataSet *QCustomer = nullptr, *QDept = nullptr;
    DBLookupCombo *dblCpCode = nullptr, *dblCpName = nullptr, *dblDept = nullptr;
    DBEdit *dbeContractNo = nullptr, *dbeShipDate = nullptr, *dbePayDays = nullptr;
    DBMemo *dbmRemarks = nullptr, *dbmSPlace = nullptr, *dbmSDemand = nullptr;
    DictCombo *dbcType = nullptr, *dbcConType = nullptr;
    QLabel* lblOrderNo = nullptr;
    QPushButton *btnItems = nullptr, *btnRemember = nullptr, *btnBom = nullptr;
    QWidget* pnlItems = nullptr; // the clauses, hidden until "合同文本"
    QAction* acCopy = nullptr;

    void CalcAmount() override;
    void AfterCheck(Database& db, qint64 id, bool checked) override;
    bool CanPost() override;
    void dsMasterStateChange() override;

    // "合同文本": shows the clauses in place of the lines, or back.
    void btnItemsClick();
    bool showsClauses() const;
    // "记忆": every drop-down's text into its dictionary.
    void rememberClick();
    // The type box closed: the contract number, when the contract may get one.
    void conTypeCloseUp();
    // "合同复制": asks for a contract of the customer (contractPicker) and
    // fills this unsaved contract from it.
    void acCopyExecute();
    // The import action copies a contract too.
    void acImportExecute() override;
    // "物料清单": lines for the components of a bill of materials, their
    // quantities times the current line's quantity when that is not 0.
    void btnBomClick();
    // Fills the edited contract from the stored contract `sourceId`; nothing
    // is written until the save.
    bool copyFrom(qint64 sourceId);
    // The chooser of the copy's source: the key of the chosen contract, or
    // 0. The copy dialog ("复制合同") unless replaced.
    std::function<qint64(TfrmSalContract& form, qint64 customerId)> contractPicker;
    // The drop-down boxes of the window (each with its own dictionary).
    QList<DictCombo*> dictBoxes() const;
    // The contract number shown was made by this window and not saved yet.
    bool numberMadeHere() const { return m_numberMade; }

    static TfrmSalContract* current();

protected:
    void formClose() override;
    SaveResult saveToDatabase(Database& db, const BillData& bill) override;

private:
    void buildHeader();
    void buildClauses();
    void defineLines();
    void customerChanged();
    void officeChanged();
    void itemChanged();
    void recalcLine();
    void calcLineFields(DataSet& ds);
    void fillBoxes();
    void showOrderNo();
    bool m_recalculating = false;
    bool m_numberMade = false;
    qint64 m_qtyOf = -1; // the contract whose quantities m_qty holds
    QHash<int, QPair<double, double>> m_qty;
};

} // namespace sp
