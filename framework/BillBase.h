#pragma once
#include "accountdb/BillKinds.h"
#include "accountdb/BillService.h"
#include "framework/Base.h"
#include "framework/Pickers.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QToolBar;
class QToolButton;

namespace sp {
class DataSet;
class DataSource;
class DBEdit;
class DBGrid;
class Field;
class IniFile;
class TfrmSearch;
namespace report {
class TPRClass;
class TPRExecute;
class ReportDataSource;
} // namespace report

// The bill editor every bill kind stands on: one header row and its lines.
// The header query QMaster shows the bills of the date window (the last
// gListDays days) and every unconfirmed bill; the lines of the current bill
// are held in QDetail until the bill is saved. Save, delete, confirm and
// un-confirm go through the bill service (BillService.h), each one
// transaction; this window only asks and tells.
//
// A concrete bill sets BillName, MasterTable and MasterSql, places its header
// controls on pnlHeader and its line columns on QDetail, calls FormCreate()
// and overrides the hooks CalcAmount, AfterCheck, CanPost and InitRights.
class TfrmBillBase : public TfrmBase {
    Q_OBJECT
public:
    explicit TfrmBillBase(QWidget* parent = nullptr);
    ~TfrmBillBase() override;

    // --- set by the concrete bill before FormCreate() ---------------------------
    QString BillName;    // "PurOrder"
    QString MasterTable; // "PurOrderMas"
    QString MasterSql;   // "select * from PurOrderMas"
    // The designed order of the line columns; columns not named follow in
    // the order of the line query. A user's stored layout goes before it.
    QStringList DefaultColumns;

    // --- state ---------------------------------------------------------------------
    int NextSeq = 1;
    qint64 LastBillID = 0;
    QString ColumnLayoutAction; // "1" keep the grid layout at close, "2" restore the designed one
    QString CurrentTemplate;
    QString BatchNoMode;
    bool ImportMode = false;
    QString DeletedBillID;
    QString CheckCaption = QStringLiteral("审核");
    QString UncheckCaption = QStringLiteral("反审");
    bool CanSeeCost = false;
    // The user may not see this kind's prices (purchase or sales price
    // right): its price columns (framework/PriceColumns.h) are hidden from
    // the lines, the amount panel, the header, the column dialog and print.
    bool PricesHidden = false;
    bool CanNew = true, CanModify = true, CanDelete = true, CanBrowse = true, CanPrint = true,
         CanCheck = true, CanUncheck = true, CanFinish = true;
    int ApprovalLevels = 1;
    int CostPriceType = 0;

    BillKind kind() const { return BillKind{BillName}; }
    BillUser user() const;

    // --- components -----------------------------------------------------------------
    DataSet *QMaster, *QDetail, *QBasItem, *QUnit, *QStore, *QEmployee, *QOperator, *QCtlSubmit, *QSubmitUser,
        *QReportFile;
    DataSource *dsMaster, *dsDetail, *dsCtlSubmit;
    DBGrid* DBGrid1;
    QToolBar* ToolBar;
    QWidget* pnlTop;
    QWidget* pnlHeader; // the concrete bill's header controls
    QWidget* pnlBottom;
    QLabel *lblBillCaption, *lblSubmit, *lblFinish, *lblVerify;
    DBEdit *dNo, *dbtDate, *dbeCreator;
    QComboBox* dbcOperator;
    QLabel* lblSubmitUser[4];
    DBEdit* dbeChecker[4];
    DBEdit* dbtSubmitDate[4];
    QLabel *pnlInfo, *dbtAmount;
    QWidget* pnlAmount;
    QMenu *pmuDetail, *pmPrint, *mnuTemplates;
    QToolButton* btnPrint;
    QAction *acNew, *acModify, *acDelete, *acCancel, *acSave, *acFirst, *acPrior, *acNext, *acLast, *acList,
        *acAddLine, *acDelLine, *acImport, *acSubmit, *acFinish, *acFind, *acPrint, *acExit, *acRefresh;
    QAction *pmAdd, *pmInsert, *pmDelete, *pmSet, *pmRestore;
    QAction *pmPreview, *pmCurrent, *pmAddModule, *pmEditModule, *pmChangeMdlName, *pmDeleteModule;
    std::unique_ptr<report::TPRClass> PRClass1;
    report::TPRExecute* PRExecute1;

    // --- hooks of the concrete bill ----------------------------------------------
    virtual void CalcAmount() {}
    // Runs inside the confirm or un-confirm transaction after the flag was
    // flipped; throwing rolls both back.
    virtual void AfterCheck(Database& db, qint64 id, bool checked);
    // What the confirm runs after the flag: AfterCheck by default. A bill
    // that only calls its procedure hands the call itself over, so the bill
    // service can send a stock booking with the confirm in one round trip.
    virtual AfterCheckFn afterCheckFn();
    // Required-field checks before a save and before a confirm.
    virtual bool CanPost() { return true; }
    virtual void InitRights();

    // --- creation and actions ---------------------------------------------------
    void FormCreate();
    void acNewExecute();
    void acModifyExecute();
    void acDeleteExecute();
    // Saves header and lines; false when nothing was saved (the user was told).
    bool acSaveExecute();
    void acCancelExecute();
    void acFirstExecute();
    void acPriorExecute();
    void acNextExecute();
    void acLastExecute();
    void acFindExecute();
    void acRefreshExecute();
    void acSubmitExecute();
    virtual void acFinishExecute() {}
    virtual void acImportExecute();
    void acListExecute();
    // The approval labels: level 1 click, levels 2 to 4 double click.
    void approvalLabelClicked(int level);
    // Keeps the actions and labels in step with the header; a bill with
    // states of its own (closed orders) adds to it.
    virtual void dsMasterStateChange();
    // Why the confirm button cannot be used now (its tooltip); empty when it can.
    QString submitRefusal(bool hasRow, bool hasNo, bool editing, bool confirmed, bool finished) const;
    bool editing() const;
    bool confirmed() const;

    // --- lines ------------------------------------------------------------------------
    void acAddLineExecute();
    void pmInsertClick();
    void acDelLineExecute();
    void DBGrid1DblClick();
    void DBGrid1CellClick();
    void DBGrid1ColEnter();
    void DBGrid1TitleClick(Field* field);
    void pmSetClick();
    void pmRestoreClick();
    // Appends one line per picked row (items chosen in the picker).
    void addPickedItems(const QList<PickedItem>& rows);
    // Candidate lines: lines an import offers that the user has not (yet)
    // chosen to keep. They live in the window only, with fSel = 0 ("选择"),
    // numbered after the last line the window holds; the save sends only the
    // lines kept (fSel not 0), so a candidate never reaches the database.
    // Appends `lines` (column -> value; fID and fSeq are the window's) as
    // candidates; the bill must be edited and its line table have fSel.
    void addCandidateLines(const QList<QVariantMap>& lines);
    // Whether the line at `row` of QDetail is a candidate (fSel 0).
    bool isCandidate(int row) const;
    // The values of a line column over the kept lines, for the totals.
    QList<QVariant> keptValues(const QString& column) const;
    void applyColumnRules();
    // Whether `column` (of the header or the lines) is kept from this user.
    bool priceHidden(const QString& column) const;
    void applyStoredColumns();
    void storeColumnLayout();

    // --- printing -------------------------------------------------------------------
    void acPrintExecute();
    void pmPreviewClick();
    void DefaultModule(const QString& caption);
    void PrintModule(const QString& caption);
    void pmAddModuleClick(bool newTemplate);
    void pmChangeMdlNameClick();
    void pmDeleteModuleClick();
    void buildTemplateMenus();
    // The window caption, or the bill type's name when the window has none.
    QString billCaption() const;
    // The kind's default template (company, caption, header fields, the
    // kind's line columns fitted to the paper, sums, footer).
    QByteArray defaultTemplate();
    // Prints or previews the saved bill in view as the command line does.
    void printBill(bool preview);
    // The bill kind as the print sees it (a kind unknown to the bill kinds
    // is named by its window).
    billkinds::KindInfo printKind() const;
    // The template-name question; tests answer it.
    using NamePrompt = std::function<std::optional<QString>(const QString& current)>;
    static void setNamePrompt(NamePrompt prompt);
    // The search dialog of Find; tests answer it.
    using SearchHook = std::function<bool(TfrmSearch& dlg)>;
    static void setSearchHook(SearchHook hook);
    // The batch picker of items under type 134; none is built in.
    std::function<std::optional<QString>(qint64 itemId)> batchPicker;

    // The where clause in use (with its bound values) and the count of
    // headers in view, for the position label.
    const QString& masterWhere() const { return m_where; }

protected:
    void formShow() override;
    void formClose() override;
    bool formCloseQuery() override;
    // Runs a command: refusals of the service and the database are shown,
    // the window stays usable.
    void runCommand(const std::function<void()>& fn);
    // The bill as the save sends it: the header and the kept lines, without
    // the candidates. A bill with a save of its own builds on this.
    BillData billToSave();
    // The save itself, one transaction: the bill service's. A bill whose
    // save decides more (the sales contract's number) replaces it.
    virtual SaveResult saveToDatabase(Database& db, const BillData& bill);

private:
    void buildActions();
    void buildPanels();
    void openLookups();
    void openMaster(const QString& where, const QVariantList& params);
    void reopenAt(qint64 id);
    void QMasterAfterScroll();
    void QMasterNewRecord();
    void QDetailNewRecord();
    bool QDetailBeforePost();
    bool QDetailBeforeEdit();
    void refreshApprovals();
    BillData collectBill();
    QList<QString> detailColumns() const { return m_detailColumns; }
    bool detailHas(const QString& column) const;
    bool masterHas(const QString& column) const;
    std::optional<QString> askName(const QString& current);
    void withSourcesBound(const std::function<void()>& fn);

    QString m_where;
    QVariantList m_whereParams;
    QString m_openArg;
    QStringList m_detailColumns;
    QStringList m_masterColumns;
    QStringList m_numericDetailColumns; // float columns of the line table, as declared
    QString m_settingsPath;
    std::unique_ptr<IniFile> m_settings;
    bool m_manyLinesHinted = false;
    bool m_printChecked = false;
    // Line columns hidden for the price right, with the visibility the
    // layout gave them, which is what a stored layout keeps.
    QMap<QString, bool> m_priceLocked;
    void hidePriceControls();
    QStringList m_gridOrder; // every line column, shown or not, in grid order
    TfrmSearch* m_search = nullptr;
    std::unique_ptr<report::ReportDataSource> m_masterSource, m_detailSource;
};

} // namespace sp
