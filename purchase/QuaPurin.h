#pragma once
#include "framework/BillBase.h"

namespace sp {
class DBLookupCombo;
class DBMemo;

// The inspection report ("报检单"): how much of a delivery passed. A report
// a receipt produced (mode "Q") books what passed when confirmed; one typed
// by hand records the inspection only (pCheckQuaPurin).
class TfrmQuaPurin : public TfrmBillBase {
    Q_OBJECT
public:
    explicit TfrmQuaPurin(QWidget* parent = nullptr);

    DataSet* QDept;
    DBLookupCombo* dblDept;
    DBEdit* dbeSrcNo;
    DBMemo* dbmRemarks;

    void CalcAmount() override;
    void AfterCheck(Database& db, qint64 id, bool checked) override;
    bool CanPost() override;

    static TfrmQuaPurin* current();

protected:
    void formClose() override;

private:
    void buildHeader();
    void defineLines();
    void itemChanged();
    void batchChanged();
    void recalc();
    bool m_recalculating = false;
};

} // namespace sp
