#pragma once
#include "framework/Base.h"
#include "platform/DateBox.h"
#include "shell/IniFile.h"

#include <QDate>
#include <QVariant>
#include <functional>

class QAction;
class QLabel;
class QLineEdit;
class QSplitter;
class QToolBar;

namespace sp {

class Database;
class DataSet;
class DataSource;
class DBGrid;
class Field;
class PagedGridData;
class GroupGrid;
class TfrmSearch;

// What the signed-in user may see of prices, read at the opening of a list
// and kept for the whole program (the bill windows read it too).
struct PriceRights {
    bool viewPur = false;
    bool viewSal = false;
};
PriceRights& priceRights();
PriceRights loadPriceRights(Database& db, const QString& userCode, bool isAdmin);
// Whether the list or bill of this form ("frmListPurOrder", "frmPurOrder")
// must hide its prices and amounts from a user with these rights.
bool hidesPrices(const QString& formName, const PriceRights& rights, bool isAdmin);
// Fields that show a price or an amount of money.
bool isPriceField(const QString& fieldName);

// The list window of a bill kind: the lines of the bills of a date window
// (and of every bill not yet confirmed) grouped by bill, a search by number,
// by condition and a sort over the headers, the bill window opened by its form
// name with the chosen bill's number, and the lines exported to a spreadsheet.
//
// A concrete list sets BillName, LineSql (standardLineSql gives the usual
// one) and MasterSql, opens its own look-ups, then calls FormCreate().
class TfrmBaseList : public TfrmBase {
    Q_OBJECT
public:
    explicit TfrmBaseList(QWidget* parent = nullptr);
    ~TfrmBaseList() override;

    // --- configuration -----------------------------------------------------
    QString BillName;
    QString LineSql;
    QString MasterSql;

    // --- state ---------------------------------------------------------------
    IniFile BillIni;
    QString BillIniPath;
    bool RightAdd = true, RightEdit = true, RightSearch = true;
    // The where clause last used for the line view or the header query, and
    // its bound values; typed text only ever reaches SQL through ListParams.
    QString ListWhere;
    QVariantList ListParams;
    // Appended to the header query; empty until a date is picked.
    QString ListOrder;
    // The column the number box searches ("fNo"; the sales contracts
    // are found by their contract number).
    QString NumberSearchColumn = QStringLiteral("fNo");

    // --- components ----------------------------------------------------------
    // The lines stay in the database; the grid reads what it shows.
    PagedGridData* aqDetail;
    GroupGrid* dxDBGrid;
    DataSet* aqMaster;
    DataSource* dsMaster;
    DBGrid* DBGrid1;
    DataSet* QOperator;
    DataSet* QEmployee;
    DataSet* QStore;
    DateBox* dbdBegDate;
    DateBox* dbdEndDate;
    QLineEdit* edtNo;
    QLabel* lblName;
    QToolBar* ToolBar;
    QAction *btnNew, *btnEdit, *btnFirst, *btnPrior, *btnNext, *btnLast, *acList, *acRefresh, *btnSearch,
        *btnExport, *btnClose;

    // The line select every bill kind uses: the group key fMas (number, date
    // and partner name, a blank between them), item code, name and
    // specification, unit name and all line columns; no where or order.
    static QString standardLineSql(const QString& billName);
    // The date window of a list opened on the login date: gListDays back
    // (60 days when it is empty or no number) up to the login date.
    static QPair<QDate, QDate> defaultDateWindow(const QString& loginDate, const QString& listDays);
    static constexpr int kDefaultListDays = 60;
    // The list-first switch of a bill, as the main window reads it.
    static bool listFirst(const QString& billName);
    static QString settingsPath(const QString& billName);

    virtual void LoadRights();
    // Re-runs the line view for the picked dates.
    void OpenDataSet();
    void ReopenDetail(const QString& order);

    // Tool bar.
    void btnNewClick();
    void btnEditClick();
    void btnFirstClick();
    void btnPriorClick();
    void btnNextClick();
    void btnLastClick();
    void acListExecute();
    void acRefreshExecute();
    void btnSearchClick();
    void btnExportClick();
    void btnCloseClick();

    // Grids and edits.
    void dxDBGridDblClick();
    void DBGrid1TitleClick(Field* field);
    void dbdBegDateCloseUp();
    void dbdEndDateCloseUp();
    // Enter in the number box.
    void edtNoKeyPress();
    // The bill number of a line-view row: its fNo when that column is
    // focused, otherwise the number at the head of the group key.
    QString billNoOfLine(int dataRow, const QString& focusedField) const;
    static QString billNoOfGroupKey(const QString& groupKey);

    // Saves widths and grouping of the line view to the settings file.
    void SaveLayout();

    // Tests answer the file and search dialogs through these.
    using SaveFileHook = std::function<QString(const QString& suggested)>;
    static void setSaveFileHook(SaveFileHook hook);
    using SearchHook = std::function<bool(TfrmSearch& dlg)>;
    static void setSearchHook(SearchHook hook);

    // The own-bills restriction of the bill windows: a condition on the
    // header's fOperatorID (with the alias given), or empty.
    QString ownBillsCondition(const QString& alias);
    // The colour of a header-grid row: red for bills not yet confirmed.
    virtual QColor DBGrid1RowColour(int row) const;

protected:
    void FormCreate();
    void formShow() override;
    void formClose() override;
    bool formCloseQuery() override { return true; }
    bool eventFilter(QObject* watched, QEvent* event) override;

    virtual void aqMasterCalcFields(DataSet& ds);
    virtual void aqDetailAfterOpen();
    // The width of a line-view column that has none stored: its title and values.
    int fittedLineWidth(const QString& name, const QString& label) const;
    virtual void aqDetailBeforeClose();
    void dsMasterStateChange();

private:
    void buildUi();
    void openBill(const QString& billNo);
    void openMaster(const QString& sql, const QVariantList& params);
    QString dateCondition(const QString& alias) const;
    void runCommand(const std::function<void()>& fn);
    void applyPriceRights();
    bool m_hidePrices = false;
    bool m_layoutSaved = false;
    QSplitter* m_splitter = nullptr;
    TfrmSearch* m_search = nullptr;
};

} // namespace sp
