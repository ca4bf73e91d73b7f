#pragma once
#include "framework/Base.h"

class QPushButton;
class QTabWidget;

namespace sp {
class DataSet;
class DataSource;
class DBEdit;
class DBGrid;

// Company information (the one admCompany row) and the system parameters
// (admParam). The company row opens in edit mode; the parameters are edited
// in their grid.
class TfrmSysCompanyInfo : public TfrmBase {
    Q_OBJECT
public:
    explicit TfrmSysCompanyInfo(QWidget* parent = nullptr);
    ~TfrmSysCompanyInfo() override;

    DataSet *QCompany, *QParam;
    DataSource *dsCompany, *dsParam;
    QTabWidget* pgcSetting;
    DBEdit *edtCompanyName, *edtEnglishName, *edtAddress, *edtTel, *edtPostCode, *edtLawMan, *edtTaxAccout,
        *edtBank, *edtBankAccount, *edtHomePage;
    DBGrid* grdParam;
    QPushButton *btnEdit, *btnSave, *btnCancel, *btnExit;
    QPushButton *btnParamNew, *btnParamDelete, *btnParamSave;

    void btnEditClick();
    // Posts the company row and the parameter row being edited; false when
    // one of them stayed unsaved (the user was told why).
    bool btnSaveClick();
    void btnCancelClick();
    void btnExitClick();
    void btnParamNewClick();
    void btnParamDeleteClick();
    void updateButtons();

protected:
    bool formCloseQuery() override;

private:
    bool post(DataSet* ds);
    // The session keeps what the rest of the client reads at login.
    void refreshSession();
};

} // namespace sp
