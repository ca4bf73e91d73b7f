#pragma once
#include "framework/BillBase.h"

namespace sp {
class DBLookupCombo;
class DBMemo;

// The purchase receipt ("采购入库单"): goods arriving from a provider, drawn
// from the open lines of the provider's confirmed orders. Choosing the
// provider offers those lines as candidates ("选择" unticked) that live in the
// window until the save; the save keeps the ticked and typed lines. The mode
// ("入库方式") decides what the confirm does: "1" books the lines into stock,
// "0" produces a stock-in bill, "Q" an inspection report (spPurOrderin).
class TfrmPurOrderin : public TfrmBillBase {
    Q_OBJECT
public:
    explicit TfrmPurOrderin(QWidget* parent = nullptr);

    DataSet *QProvider, *QDept;
    DBLookupCombo *dblCpCode, *dblCpName, *dblDept, *dblIOType;
    DBEdit *dbeABal, *dbeSourceNo;
    DBMemo* dbmRemarks;

    void CalcAmount() override;
    void AfterCheck(Database& db, qint64 id, bool checked) override;
    bool CanPost() override;

    // The provider's open order lines as candidates of this bill: the
    // unticked candidates the window holds are replaced, lines the bill
    // holds are not offered again; nothing is written.
    void importOpenLines();
    // The receipt mode last saved on this computer ("PurIOType", default "1").
    QString rememberedIOType() const;
    static QString ioTypeText(const QString& mode);

    static TfrmPurOrderin* current();

protected:
    void formClose() override;

private:
    void buildHeader();
    void defineLines();
    void providerChanged();
    void itemChanged();
    void batchChanged();
    void recalc(int what);
    void calcLineFields(DataSet& ds);
    void rememberIOType();
    bool m_recalculating = false;
};

} // namespace sp
