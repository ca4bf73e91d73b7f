/*
 * Implements the bill list form: a line view in a grouping grid (aqDetail, one group per bill via
 * the built fMas key) and a header grid (aqMaster) that appears once the header query is searched
 * or sorted. FormCreate reads rights, settings and the date window, then opens the lines; the date
 * boxes, the number box, title clicks and the search dialog rebuild ListWhere and ListParams and
 * reopen one of the two queries. Every user command goes through runCommand, which turns the known
 * errors into tips or dialogs. Column widths and grouping persist in the bill's ini file, and
 * price columns are hidden per the user's price rights.
 */
#include "framework/BaseList.h"

#include <algorithm>

#include "accountdb/Procedures.h"
#include "framework/PriceColumns.h"
#include "framework/Rights.h"
#include "framework/Search.h"
#include "platform/DBControls.h"
#include "platform/DBGrid.h"
#include "platform/DataSet.h"
#include "platform/Dialect.h"
#include "platform/GroupGrid.h"
#include "platform/GroupGridExport.h"
#include "platform/PagedGridData.h"
#include "shell/CommonFun.h"
#include "shell/DataModule.h"
#include "shell/FormRegistry.h"
#include "shell/InstallDir.h"
#include "shell/Session.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

namespace sp {
namespace {

// Function-local static shared by every list form; when set, btnExportClick takes the path from it
// instead of the file dialog.
TfrmBaseList::SaveFileHook& saveFileHook()
{
    static TfrmBaseList::SaveFileHook h;
    return h;
}

// Shared by every list form; when set, btnSearchClick calls it with the search dialog instead of
// showing it, and uses its return as the accept result.
TfrmBaseList::SearchHook& searchHook()
{
    static TfrmBaseList::SearchHook h;
    return h;
}

// Passed to ReopenDetail by FormCreate, which ignores its order argument, so this text otherwise
// reaches only the error log.
const QString kOpenOrder = QStringLiteral(" order by m.fDate desc, d.fSeq");
// After a date is picked: bills still to confirm first, then the newest.
const QString kPickedLineOrder = QStringLiteral(" order by m.fCheckFlag, m.fDate desc, m.fID, d.fSeq");
// Serves both as the header query's ListOrder and, from character 10 on, as the order handed to
// the search filter: " order by " is 10 characters, so mid(10) yields "fCheckFlag, fDate desc".
const QString kPickedMasterOrder = QStringLiteral(" order by fCheckFlag, fDate desc");

// Pairs a line-view column name with the caption it gets in the grid.
struct LineLabel {
    const char* field;
    const char* label;
};
// Only columns listed here get a caption; aqDetailAfterOpen hides every column whose name is not
// found.
const LineLabel kLineLabels[] = {
    {"fMas", "单号"},   {"fCode", "品号"},    {"fName", "品名"},  {"fSpec", "规格"},   {"fUnit", "单位"},
    {"fStore", "仓库"}, {"fQty", "数量"},     {"fPrice", "单价"}, {"fAmount", "金额"}, {"fMemo", "备注"},
    {"fNo", "单据号"},  {"fDate", "日期"},    {"fC", "客户"},     {"fP", "供应商"},    {"fItem", "项目"},
    {"fDesc", "摘要"},  {"fPay", "本次付款"},
};

// Matches case-insensitively, so "FQTY" and "fQty" get the same label; returns an empty string for
// an unknown column.
QString lineLabel(const QString& field)
{
    for (const LineLabel& l : kLineLabels)
        if (field.compare(QLatin1String(l.field), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(l.label);
    return {};
}

// Paints the header grid's rows in the colour the list gives them.
class RowColourDelegate : public QStyledItemDelegate {
public:
    // The callback gets the view row and returns the text colour, or an invalid colour to keep the
    // default.
    RowColourDelegate(std::function<QColor(int)> colour, QObject* parent)
        : QStyledItemDelegate(parent), m_colour(std::move(colour))
    {
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Setting HighlightedText too keeps the colour on a selected row instead of the
        // selection's text colour.
        const QColor c = m_colour(index.row());
        if (c.isValid()) {
            option->palette.setColor(QPalette::Text, c);
            option->palette.setColor(QPalette::HighlightedText, c);
        }
    }

private:
    std::function<QColor(int)> m_colour;
};

} // namespace

// --- price rights ----------------------------------------------------------------

PriceRights& priceRights()
{
    // One set of price rights for the whole program; formShow and FormCreate overwrite it with a
    // fresh read each time.
    static PriceRights r;
    return r;
}

PriceRights loadPriceRights(Database& db, const QString& userCode, bool isAdmin)
{
    PriceRights r;
    // An administrator sees both purchase and sale prices without asking the database.
    if (isAdmin) {
        r.viewPur = r.viewSal = true;
        return r;
    }
    // A user the table does not know sees no prices.
    const QList<QVariantList> rows = db.rows(
        QStringLiteral("select fViewPurPrice, fViewSalPrice from BasEmployee where fCode = ?"), {userCode});
    if (!rows.isEmpty()) {
        // Any non-zero flag grants the right; only the first matching employee row counts.
        r.viewPur = rows.first().at(0).toInt() != 0;
        r.viewSal = rows.first().at(1).toInt() != 0;
    }
    return r;
}

bool hidesPrices(const QString& formName, const PriceRights& rights, bool isAdmin)
{
    if (isAdmin)
        return false;
    // Strips "frmList" before "frm", since "frm" is a prefix of "frmList": "frmListPurOrder"
    // becomes "PurOrder", upper-cased to "PURORDER", which starts with "PUR" and so hides prices
    // unless viewPur.
    QString stem = formName;
    if (stem.startsWith(QLatin1String("frmList"), Qt::CaseInsensitive))
        stem = stem.mid(7);
    else if (stem.startsWith(QLatin1String("frm"), Qt::CaseInsensitive))
        stem = stem.mid(3);
    stem = stem.toUpper();
    if (stem.startsWith(QLatin1String("PUR")))
        return !rights.viewPur;
    if (stem.startsWith(QLatin1String("SAL")))
        return !rights.viewSal;
    // Forms whose stem starts with neither PUR nor SAL never hide prices.
    return false;
}

bool isPriceField(const QString& fieldName)
{
    // A substring match, so "fPrice", "fTaxAmount" and "fMoneyRec" all count as price fields.
    static const QRegularExpression re(QStringLiteral("price|amount|money"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(fieldName).hasMatch();
}

// --- creation ------------------------------------------------------------------------

void TfrmBaseList::setSaveFileHook(SaveFileHook hook)
{
    saveFileHook() = std::move(hook);
}

void TfrmBaseList::setSearchHook(SearchHook hook)
{
    searchHook() = std::move(hook);
}

TfrmBaseList::TfrmBaseList(QWidget* parent) : TfrmBase(parent)
{
    // Has no Qt parent; the destructor deletes it.
    aqDetail = new PagedGridData;
    // A bill's key and line number tell lines apart.
    aqDetail->setKeyColumns({QStringLiteral("fID"), QStringLiteral("fSeq")});
    aqMaster = new DataSet(dm().adoERP, this);
    aqMaster->setObjectName(QStringLiteral("aqMaster"));
    dsMaster = new DataSource(this);
    dsMaster->setObjectName(QStringLiteral("dsMaster"));
    dsMaster->setAutoEdit(false);
    dsMaster->setDataSet(aqMaster);
    QOperator = new DataSet(dm().adoERP, this);
    QOperator->setObjectName(QStringLiteral("QOperator"));
    QEmployee = new DataSet(dm().adoERP, this);
    QEmployee->setObjectName(QStringLiteral("QEmployee"));
    QStore = new DataSet(dm().adoERP, this);
    QStore->setObjectName(QStringLiteral("QStore"));
    buildUi();

    // The status column shown in the header grid, filled per record by aqMasterCalcFields from
    // fCheckFlag.
    aqMaster->addCalcField(QStringLiteral("sSubmit"), FieldType::String)
        .setDisplayLabel(QStringLiteral("状态"));
    aqMaster->onCalcFields = [this](DataSet& ds) { aqMasterCalcFields(ds); };
    // Price columns are hidden each time the header query opens, since its fields are recreated on
    // open.
    aqMaster->afterOpen = [this](DataSet&) { applyPriceRights(); };
    aqDetail->afterOpen = [this] { aqDetailAfterOpen(); };
    aqDetail->beforeClose = [this] { aqDetailBeforeClose(); };
    connect(dsMaster, &DataSource::stateChange, this, &TfrmBaseList::dsMasterStateChange);
    // Both signals refresh the button states, so they follow both the header's state and its
    // current record.
    connect(dsMaster, &DataSource::dataChange, this, &TfrmBaseList::dsMasterStateChange);
}

TfrmBaseList::~TfrmBaseList()
{
    // The grid's model points into the rows; let it go first.
    dxDBGrid->setPagedData(nullptr);
    // Clearing the callbacks first keeps the delete from calling SaveLayout or the column setup on
    // a form that is being destroyed.
    aqDetail->beforeClose = nullptr;
    aqDetail->afterOpen = nullptr;
    delete aqDetail;
}

void TfrmBaseList::buildUi()
{
    // Maximised only where it is a window of its own: setting the state
    // makes the native window at once, and a list docked in a tab after that
    // never repaints its own background (the bill it was opened from shows
    // through its header).
    if (parentWidget())
        setWindowState(windowState() | Qt::WindowMaximized);
    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Each action is added to the form as well as the tool bar so its shortcut works anywhere in
    // the form; its tool button is named "tbt" plus the action name; a trigger runs the handler
    // through runCommand.
    auto make = [this](const char* name, const char* caption, const char* hint, void (TfrmBaseList::*fn)()) {
        auto* a = new QAction(QString::fromUtf8(caption), this);
        a->setObjectName(QString::fromLatin1(name));
        if (hint)
            a->setToolTip(QString::fromUtf8(hint));
        addAction(a);
        ToolBar->addAction(a);
        ToolBar->widgetForAction(a)->setObjectName(QStringLiteral("tbt") + QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this, fn] { runCommand([this, fn] { (this->*fn)(); }); });
        return a;
    };
    btnNew = make("btnNew", "新增", nullptr, &TfrmBaseList::btnNewClick);
    btnEdit = make("btnEdit", "编辑", "修改,审核,反审单据", &TfrmBaseList::btnEditClick);
    ToolBar->addSeparator();
    btnFirst = make("btnFirst", "首张", nullptr, &TfrmBaseList::btnFirstClick);
    btnPrior = make("btnPrior", "前张", nullptr, &TfrmBaseList::btnPriorClick);
    btnNext = make("btnNext", "后张", nullptr, &TfrmBaseList::btnNextClick);
    btnLast = make("btnLast", "末张", nullptr, &TfrmBaseList::btnLastClick);
    ToolBar->addSeparator();
    acList = make("acList", "列表", nullptr, &TfrmBaseList::acListExecute);
    acList->setCheckable(true);
    acList->setChecked(true);
    acRefresh = make("acRefresh", "刷新", nullptr, &TfrmBaseList::acRefreshExecute);
    acRefresh->setShortcut(QKeySequence(Qt::Key_F6));
    // F6 fires only while focus is inside this form, so lists open in other tabs do not all
    // refresh.
    acRefresh->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    btnSearch = make("btnSearch", "查询", "查询,过滤单据", &TfrmBaseList::btnSearchClick);
    btnExport = make("btnExport", "导出", nullptr, &TfrmBaseList::btnExportClick);
    ToolBar->addSeparator();
    btnClose = make("btnClose", "关闭", "关闭当前窗口", &TfrmBaseList::btnCloseClick);

    lblName = new QLabel(this);
    lblName->setObjectName(QStringLiteral("lblName"));
    QFont f = lblName->font();
    f.setPointSize(24);
    f.setBold(true);
    lblName->setFont(f);

    auto* lblDate = new QLabel(QStringLiteral("单据日期"), this);
    lblDate->setObjectName(QStringLiteral("lblDate"));
    auto makeDate = [this](const char* name) {
        auto* d = new DateBox(this);
        d->setObjectName(QString::fromLatin1(name));
        return d;
    };
    dbdBegDate = makeDate("dbdBegDate");
    auto* lblTo = new QLabel(QStringLiteral("至"), this);
    lblTo->setObjectName(QStringLiteral("lblTo"));
    dbdEndDate = makeDate("dbdEndDate");
    auto* lblNo = new QLabel(QStringLiteral("单号"), this);
    lblNo->setObjectName(QStringLiteral("lblNo"));
    edtNo = new QLineEdit(this);
    edtNo->setObjectName(QStringLiteral("edtNo"));
    edtNo->installEventFilter(this);
    // A date typed (on Enter or leaving the box) or picked applies at once.
    connect(dbdBegDate, &DateBox::dateApplied, this, [this] { runCommand([this] { dbdBegDateCloseUp(); }); });
    connect(dbdEndDate, &DateBox::dateApplied, this, [this] { runCommand([this] { dbdEndDateCloseUp(); }); });
    // Enter in the start date moves on to the end date.
    connect(dbdBegDate, &DateBox::returnPressed, this, [this] { dbdEndDate->setFocus(); });

    auto* head = new QHBoxLayout;
    head->setContentsMargins(8, 4, 8, 4);
    head->addWidget(lblName);
    head->addStretch(1);
    head->addWidget(lblDate);
    head->addWidget(dbdBegDate);
    head->addWidget(lblTo);
    head->addWidget(dbdEndDate);
    head->addSpacing(16);
    head->addWidget(lblNo);
    head->addWidget(edtNo);

    // The grid that shows the line view grouped by bill.
    dxDBGrid = new GroupGrid(this);
    dxDBGrid->setObjectName(QStringLiteral("dxDBGrid"));
    // A double click opens the bill, also on a bill's group row.
    dxDBGrid->view()->setExpandsOnDoubleClick(false);
    connect(dxDBGrid, &GroupGrid::doubleClicked, this,
            [this] { runCommand([this] { dxDBGridDblClick(); }); });

    DBGrid1 = new DBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setDataSet(aqMaster);
    // The header grid only displays; editing happens in the bill form opened from it.
    DBGrid1->model()->setReadOnly(true);
    DBGrid1->view()->setItemDelegate(
        new RowColourDelegate([this](int row) { return DBGrid1RowColour(row); }, DBGrid1->view()));
    connect(DBGrid1, &DBGrid::titleClicked, this,
            [this](Field* field) { runCommand([this, field] { DBGrid1TitleClick(field); }); });
    // A double click on a header row opens the current bill through the same rights check as the
    // edit button.
    connect(DBGrid1->view(), &QTableView::doubleClicked, this,
            [this] { runCommand([this] { btnEditClick(); }); });
    // The header grid shares the list area and comes up when the header
    // query is searched or sorted.
    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->setObjectName(QStringLiteral("pnlList"));
    m_splitter->addWidget(dxDBGrid);
    m_splitter->addWidget(DBGrid1);
    m_splitter->setStretchFactor(0, 3);
    m_splitter->setStretchFactor(1, 2);
    // Stays hidden until openMaster or a search first opens the header query.
    DBGrid1->hide();

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(ToolBar);
    box->addLayout(head);
    box->addWidget(m_splitter, 1);
}

// Abort is swallowed silently, data set errors and a missing form class become a tip, database
// errors an error dialog; any other exception leaves this function.
void TfrmBaseList::runCommand(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const Abort&) {
    } catch (const DataSetError& e) {
        ShowTip(e.message());
    } catch (const DbError& e) {
        MessageDlgCn(e.message(), QStringLiteral("错误"), DlgKind::Error, 1, {DlgButton::Ok});
    } catch (const FormClassNotFound& e) {
        ShowTip(e.message());
    }
}

QString TfrmBaseList::standardLineSql(const QString& billName)
{
    // A bill name "X" reads tables XMas (headers, alias m) and XDet (lines, alias d).
    const QString stem = checkedIdentifier(billName);
    // fMas is bill number, ISO date and partner name joined by single blanks; a missing number
    // becomes empty, so such a key starts with a blank.
    return QStringLiteral("select coalesce(m.fNo, '') || ' ' || ") +
           dialect::dateText(QStringLiteral("m.fDate"), dialect::DateStyle::Iso) +
           QStringLiteral(
               " || ' ' || coalesce(c.fName, ' ') as fMas, i.fCode, i.fName, i.fSpec, u.fName as fUnit, "
               "d.* from ") +
           stem + QStringLiteral("Mas m left join ") + stem +
           QStringLiteral(
               "Det d on m.fID = d.fID left join BasCp c on m.fCpID = c.fID "
               "left join BasItem i on d.fItemID = i.fID left join BasUnit u on i.fUnitID = u.fID ");
}

QPair<QDate, QDate> TfrmBaseList::defaultDateWindow(const QString& loginDate, const QString& listDays)
{
    // Only the first ten characters of the login date are read, as yyyy-MM-dd; an unreadable date
    // falls back to today.
    QDate end = QDate::fromString(loginDate.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!end.isValid())
        end = QDate::currentDate();
    bool ok = false;
    int days = listDays.trimmed().toInt(&ok);
    // A non-numeric or negative day count falls back to kDefaultListDays; with "30" the window
    // runs from 30 days before the end date to the end date.
    if (!ok || days < 0)
        days = kDefaultListDays;
    return {end.addDays(-days), end};
}

QString TfrmBaseList::settingsPath(const QString& billName)
{
    // For bill name "X" the file is config/frmX.ini under the install directory.
    return installPath(QStringLiteral("config/frm") + billName + QStringLiteral(".ini"));
}

bool TfrmBaseList::listFirst(const QString& billName)
{
    IniFile ini;
    ini.load(settingsPath(billName));
    // The same flag acListExecute writes and formShow reads into the list button.
    return iniBool(ini.value(QStringLiteral("单据显示"), QStringLiteral("列表显示")), false);
}

QString TfrmBaseList::ownBillsCondition(const QString& alias)
{
    const Session& s = session();
    // An empty result means no restriction: for administrators, when the Precision parameter is
    // not "是", and for employees allowed to view others' bills.
    if (s.gIsAdmin)
        return {};
    if (GetSqlValue(QStringLiteral("select fValue from admParam where fCode = 'Precision'")) !=
        QStringLiteral("是"))
        return {};
    if (GetSqlBool(QStringLiteral("select fViewOthersBill from BasEmployee where fID = ?"), {s.gUserID}))
        return {};
    // The procedure is run on every call, just before the condition that reads TempUser is used.
    accountdb::callProcedure(dm().adoERP, QStringLiteral("pGetUsersAffiliated"),
                             {{QStringLiteral("@UserID"), s.gUserID}});
    // The alias is a prefix with its dot, such as "m." for the line view or empty for the header
    // query.
    return alias + QStringLiteral("fOperatorID in (select fUserID from TempUser)");
}

QString TfrmBaseList::dateCondition(const QString& alias) const
{
    // Compares ISO date text, where text order is date order; callers bind the begin date, then
    // the end date, both as yyyy-MM-dd strings.
    const QString d = dialect::dateText(alias + QStringLiteral("fDate"), dialect::DateStyle::Iso);
    return d + QStringLiteral(" >= ? and ") + d + QStringLiteral(" <= ?");
}

void TfrmBaseList::FormCreate()
{
    lblName->setText(QLatin1Char(' ') + windowTitle());
    // A derived form may set its own LineSql before this; only when it has none is the standard
    // one built from BillName.
    if (LineSql.isEmpty() && !BillName.isEmpty())
        LineSql = standardLineSql(BillName);
    ListWhere.clear();
    // Until the rights are read, prices count as not to be shown.
    m_hidePrices = hidesPrices(QStringLiteral("frmList") + BillName, PriceRights{}, session().gIsAdmin);
    // Any failure from here on is written to the log with the line query and its condition, and
    // the form stays open with whatever loaded.
    try {
        QOperator->setSql(QStringLiteral("select * from BasEmployee order by fCode"));
        QOperator->open();
        QEmployee->setSql(QStringLiteral("select * from BasEmployee order by fCode"));
        QEmployee->open();
        // Closed first so a repeated FormCreate can set new SQL on it.
        QStore->close();
        QStore->setSql(QStringLiteral("select * from BasStore where fFlag <> 'X' order by fCode"));
        QStore->open();

        BillIniPath = settingsPath(BillName);
        BillIni.load(BillIniPath);
        // The real rights replace the provisional setting made above.
        priceRights() = loadPriceRights(dm().adoERP, session().gUserCode, session().gIsAdmin);
        m_hidePrices = hidesPrices(QStringLiteral("frmList") + BillName, priceRights(), session().gIsAdmin);

        const auto window = defaultDateWindow(session().gLoginDate, session().gListDays);
        dbdBegDate->setDate(window.first);
        dbdEndDate->setDate(window.second);

        ReopenDetail(kOpenOrder);
    } catch (const std::exception& e) {
        const QString msg = dynamic_cast<const DbError*>(&e) ? static_cast<const DbError&>(e).message()
                                                             : QString::fromUtf8(e.what());
        WriteLog(msg + LineSql + ListWhere + kOpenOrder);
    }
}

void TfrmBaseList::ReopenDetail(const QString& order)
{
    // Unconfirmed bills are listed whatever their date.
    ListWhere = QStringLiteral(" where ((") + dateCondition(QStringLiteral("m.")) +
                QStringLiteral(") or coalesce(m.fCheckFlag, 0) = 0)");
    // The two values bind the two "?" of dateCondition, in this order.
    ListParams = {dbdBegDate->date().toString(QStringLiteral("yyyy-MM-dd")),
                  dbdEndDate->date().toString(QStringLiteral("yyyy-MM-dd"))};
    const QString own = ownBillsCondition(QStringLiteral("m."));
    if (!own.isEmpty())
        ListWhere += QStringLiteral(" and ") + own;
    if (aqDetail->isActive())
        aqDetail->close();
    // The grid orders the lines itself (by bill, then by the bill's key and
    // line number); an order inside the select would only be sorted again.
    Q_UNUSED(order);
    // Groups by the bill key, whose text starts with the bill number.
    aqDetail->setArrangement({QStringLiteral("fMas")}, {});
    // Opening fires aqDetailAfterOpen, which sets up the columns and hands the data to the grid.
    aqDetail->open(dm().adoERP, LineSql + ListWhere, ListParams);
}

void TfrmBaseList::formShow()
{
    TfrmBase::formShow();
    try {
        acList->setChecked(
            iniBool(BillIni.value(QStringLiteral("单据显示"), QStringLiteral("列表显示")), false));
        // Rights are reread on every show, so a change made while the form was hidden takes
        // effect.
        LoadRights();
        setWindowTitle(lblName->text());
        priceRights() = loadPriceRights(dm().adoERP, session().gUserCode, session().gIsAdmin);
        const bool hide =
            hidesPrices(QStringLiteral("frmList") + BillName, priceRights(), session().gIsAdmin);
        // Columns are rebuilt only when the hide setting actually changed, which keeps the user's
        // column layout otherwise.
        if (hide != m_hidePrices) {
            m_hidePrices = hide;
            applyPriceRights();
            if (aqDetail->isActive())
                aqDetailAfterOpen();
        }
        setToolTip({});
    } catch (const std::exception& e) {
        const QString msg = dynamic_cast<const DbError*>(&e) ? static_cast<const DbError&>(e).message()
                                                             : QString::fromUtf8(e.what());
        WriteLog(msg + QStringLiteral(" show"));
    }
}

void TfrmBaseList::LoadRights()
{
    const Session& s = session();
    const std::optional<FormRights> r =
        loadFormRights(dm().adoERP, s.gUserID, s.gIsAdmin, QStringLiteral("frm") + BillName);
    // Without a rights row a user may only look.
    RightAdd = r && r->add;
    RightEdit = r && r->edit;
    RightSearch = r && r->search;
    // Called directly so the buttons follow the new rights at once.
    dsMasterStateChange();
}

void TfrmBaseList::dsMasterStateChange()
{
    btnNew->setEnabled(RightAdd);
    btnEdit->setEnabled(RightEdit);
    btnSearch->setEnabled(RightSearch);
    edtNo->setEnabled(RightSearch);
    // Export works on the line view, so it needs that query open, not the header query.
    btnExport->setEnabled(aqDetail->isActive());
    // The navigation buttons move through the header query and need at least one record in it.
    const bool rows = aqMaster->isActive() && !aqMaster->isEmpty();
    btnFirst->setEnabled(rows);
    btnPrior->setEnabled(rows);
    btnNext->setEnabled(rows);
    btnLast->setEnabled(rows);
}

void TfrmBaseList::applyPriceRights()
{
    if (!aqMaster->isActive())
        return;
    // Fields are only ever hidden here; a visible field keeps its state when prices are allowed.
    for (Field* f : aqMaster->fields())
        if (m_hidePrices && (isPriceField(f->name()) || isPriceColumn(BillName, f->name())))
            f->setVisible(false);
    // Rebinds the header grid after the visibility change and keeps it read-only.
    DBGrid1->setDataSet(aqMaster);
    DBGrid1->model()->setReadOnly(true);
}

// --- the line view -------------------------------------------------------------------

void TfrmBaseList::aqDetailAfterOpen()
{
    try {
        GroupGridModel* m = dxDBGrid->model();
        // Column properties are rebuilt from nothing on each open, since the columns can change
        // with the query.
        m->clearColumnProps();
        for (const QString& name : aqDetail->columnNames()) {
            GroupGridModel::ColumnProps p;
            p.label = lineLabel(name);
            p.visible = !p.label.isEmpty() &&
                        !(m_hidePrices && (isPriceField(name) || isPriceColumn(BillName, name)));
            const int c = aqDetail->columnIndex(name);
            // Numeric columns show two decimals and get a sum in the footer.
            if (aqDetail->columnType(c) == GridData::ColType::Number) {
                p.format = QStringLiteral("0.00");
                p.sum = true;
            }
            m->setColumnProps(name, p);
            bool ok = false;
            // A width saved as "<column>宽度" in the dxDBGrid section wins when it is a positive
            // number; otherwise the width is fitted to the label and the data.
            const int w = BillIni.value(QStringLiteral("dxDBGrid"), name + QStringLiteral("宽度")).toInt(&ok);
            dxDBGrid->setColumnWidth(name, ok && w > 0 ? w : fittedLineWidth(name, p.label));
        }
        // Handed over only after all column properties are set, grouped by the bill key.
        dxDBGrid->setPagedData(aqDetail, {QStringLiteral("fMas")});
        dsMasterStateChange();
    } catch (const std::exception& e) {
        WriteLog(QString::fromUtf8(e.what()) + QStringLiteral(" show"));
    }
}

int TfrmBaseList::fittedLineWidth(const QString& name, const QString& label) const
{
    // Until the user sets a width, codes and names are shown whole.
    const int c = aqDetail->columnIndex(name);
    const bool number = aqDetail->columnType(c) == GridData::ColType::Number;
    QStringList texts;
    // Samples at most the first 200 rows, so a long list does not slow the fit.
    const int rows = std::min(aqDetail->rowCount(), 200);
    for (int r = 0; r < rows; ++r)
        texts << (number ? QString::number(aqDetail->number(r, c), 'f', 2) : aqDetail->text(r, c));
    return fitColumnWidth(dxDBGrid->fontMetrics(), dxDBGrid->fontMetrics(), label, texts);
}

void TfrmBaseList::aqDetailBeforeClose()
{
    SaveLayout();
}

void TfrmBaseList::SaveLayout()
{
    // Without the line view there are no columns to save, and the grid's widths would not match
    // any query.
    if (!aqDetail->isActive())
        return;
    try {
        // Clears the grouping rows kept for this form's caption in the database; the layout itself
        // goes to the ini file.
        ExecSql(QStringLiteral("delete from admSetting where fForm = ? and fProperty = 'GroupIndex'"),
                {lblName->text()});
        const QStringList groups = dxDBGrid->groupColumns();
        for (const QString& name : aqDetail->columnNames()) {
            BillIni.setValue(QStringLiteral("dxDBGrid"), name + QStringLiteral("宽度"),
                             QString::number(dxDBGrid->columnWidth(name)));
            // -1 marks a column that is not grouped; otherwise its position among the group
            // columns.
            int gi = -1;
            for (int i = 0; i < groups.size(); ++i)
                if (groups.at(i).compare(name, Qt::CaseInsensitive) == 0)
                    gi = i;
            BillIni.setValue(QStringLiteral("dxDBGrid"), name + QStringLiteral("GroupIndex"),
                             QString::number(gi));
        }
        QDir().mkpath(QFileInfo(BillIniPath).absolutePath());
        // A failed save is only logged; the form still closes.
        if (!BillIni.save(BillIniPath))
            WriteLog(QStringLiteral("无法保存 ") + BillIniPath);
    } catch (const DbError& e) {
        WriteLog(e.message());
    } catch (const std::exception& e) {
        WriteLog(QString::fromUtf8(e.what()));
    }
}

void TfrmBaseList::formClose()
{
    // SaveLayout can also run from btnCloseClick and from closing the line view, so it may run
    // more than once per close; each run rewrites the same keys.
    SaveLayout();
    TfrmBase::formClose();
}

// --- the header query ------------------------------------------------------------------

void TfrmBaseList::aqMasterCalcFields(DataSet& ds)
{
    // fCheckFlag true shows "已审核", anything else "未审核".
    ds[QStringLiteral("sSubmit")].setValue(
        ds[QStringLiteral("fCheckFlag")].asBoolean() ? QStringLiteral("已审核") : QStringLiteral("未审核"));
}

QColor TfrmBaseList::DBGrid1RowColour(int row) const
{
    // Any row outside the open header query, or a query without fCheckFlag, keeps the default
    // colour.
    if (!aqMaster->isActive() || row < 0 || row >= aqMaster->recordCount() ||
        !aqMaster->findField(QStringLiteral("fCheckFlag")))
        return {};
    // Unconfirmed bills (fCheckFlag 0) are drawn red.
    return aqMaster->valueAt(row, QStringLiteral("fCheckFlag")).toInt() != 0 ? QColor() : QColor(Qt::red);
}

void TfrmBaseList::openMaster(const QString& sql, const QVariantList& params)
{
    // Closing and clearing the search filter first keeps a filter from an earlier search off this
    // query.
    aqMaster->close();
    aqMaster->setSqlFilter({});
    aqMaster->setSql(sql, params);
    aqMaster->open();
    DBGrid1->show();
    dsMasterStateChange();
}

void TfrmBaseList::edtNoKeyPress()
{
    if (!RightSearch)
        return;
    // Typed text goes in as a bound pattern: a quote or % is just a character.
    ListWhere = QStringLiteral(" where %1 like ?").arg(checkedIdentifier(NumberSearchColumn)) +
                QLatin1String(dialect::kLikeEscape);
    ListParams = {dialect::likeContains(edtNo->text().trimmed())};
    const QString own = ownBillsCondition(QString());
    if (!own.isEmpty())
        ListWhere += QStringLiteral(" and ") + own;
    // ListOrder is empty until a date has been applied, and then the header order OpenDataSet set.
    openMaster(MasterSql + ListWhere + ListOrder, ListParams);
}

void TfrmBaseList::DBGrid1TitleClick(Field* field)
{
    // Only data fields with plain identifier names may sort, since the name is put into the SQL
    // text.
    if (!field || !field->isData() || !isIdentifier(field->name()))
        return;
    // Unlike the line view, this keeps only the date window: unconfirmed bills outside it are not
    // listed.
    ListWhere = QStringLiteral(" where (") + dateCondition(QString()) + QLatin1Char(')');
    ListParams = {dbdBegDate->date().toString(QStringLiteral("yyyy-MM-dd")),
                  dbdEndDate->date().toString(QStringLiteral("yyyy-MM-dd"))};
    const QString own = ownBillsCondition(QString());
    if (!own.isEmpty())
        ListWhere += QStringLiteral(" and ") + own;
    // Each click sorts descending by the clicked field, replacing any number search or search
    // filter.
    openMaster(MasterSql + ListWhere + QStringLiteral(" order by ") + field->name() + QStringLiteral(" desc"),
               ListParams);
}

void TfrmBaseList::btnSearchClick()
{
    if (!RightSearch)
        return;
    // The dialog offers the header query's fields: open it empty when it
    // has not run yet.
    if (!aqMaster->isActive()) {
        // The empty query gives the dialog the header's field list without loading records.
        aqMaster->setSqlFilter({});
        aqMaster->setSql(MasterSql + QStringLiteral(" where 1 = 0"));
        aqMaster->open();
    }
    if (!m_search) {
        m_search = new TfrmSearch(this);
        m_search->setObjectName(QStringLiteral("frmSearch"));
    }
    m_search->SearchDataSet = aqMaster;
    // Cancelling, or accepting with no condition, leaves the header query as it was.
    const bool ok = searchHook() ? searchHook()(*m_search) : m_search->exec() == QDialog::Accepted;
    if (!ok || m_search->SearchSql.trimmed().isEmpty())
        return;
    const QString own = ownBillsCondition(QString());
    aqMaster->close();
    // The own-bills condition sits in the SQL, while the search's condition and bound values go in
    // as the filter, with the header order only when a date has been applied.
    aqMaster->setSql(own.isEmpty() ? MasterSql : MasterSql + QStringLiteral(" where ") + own);
    aqMaster->setSqlFilter(m_search->SearchSql, m_search->SearchParams,
                           ListOrder.isEmpty() ? QString() : kPickedMasterOrder.mid(10));
    aqMaster->open();
    DBGrid1->show();
    dsMasterStateChange();
}

void TfrmBaseList::btnFirstClick()
{
    if (aqMaster->isActive())
        aqMaster->first();
}

void TfrmBaseList::btnPriorClick()
{
    if (aqMaster->isActive())
        aqMaster->prior();
}

void TfrmBaseList::btnNextClick()
{
    if (aqMaster->isActive())
        aqMaster->next();
}

void TfrmBaseList::btnLastClick()
{
    if (aqMaster->isActive())
        aqMaster->last();
}

// --- dates, refresh, list switch -----------------------------------------------------

void TfrmBaseList::OpenDataSet()
{
    // The scope guard restores the cursor even when reopening throws.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    // The header query cannot name the line view's alias.
    ListOrder = kPickedMasterOrder;
    ReopenDetail(kPickedLineOrder);
}

void TfrmBaseList::dbdBegDateCloseUp()
{
    // Only the start date is kept in the ini file; the end date is not.
    BillIni.setValue(QStringLiteral("显示设置"), QStringLiteral("起始时间"),
                     dbdBegDate->date().toString(QStringLiteral("yyyy-MM-dd")));
    QDir().mkpath(QFileInfo(BillIniPath).absolutePath());
    BillIni.save(BillIniPath);
    OpenDataSet();
    // Focus moves to the header grid after the reload.
    DBGrid1->view()->setFocus();
}

void TfrmBaseList::dbdEndDateCloseUp()
{
    OpenDataSet();
    DBGrid1->view()->setFocus();
}

void TfrmBaseList::acRefreshExecute()
{
    // Each query refreshes only when open, so a refresh never opens one.
    if (aqDetail->isActive())
        aqDetail->refresh(dm().adoERP);
    if (aqMaster->isActive())
        aqMaster->refresh();
}

void TfrmBaseList::acListExecute()
{
    // The action toggled its own check mark.
    BillIni.setValue(QStringLiteral("单据显示"), QStringLiteral("列表显示"),
                     acList->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    QDir().mkpath(QFileInfo(BillIniPath).absolutePath());
    // A failed save is shown to the user here, unlike in SaveLayout.
    if (!BillIni.save(BillIniPath))
        ShowTip(QStringLiteral("无法保存设置文件 %1").arg(BillIniPath));
}

void TfrmBaseList::btnCloseClick()
{
    SaveLayout();
    close();
}

// --- opening a bill ------------------------------------------------------------------

void TfrmBaseList::openBill(const QString& billNo)
{
    const QString form = QStringLiteral("frm") + BillName;
    // The tab caption comes from the bill type table, or the list's own caption when the form is
    // not listed there.
    QString caption = GetSqlValue(QStringLiteral("select fName from admBillType where fForm = ?"), {form});
    if (caption.isEmpty())
        caption = lblName->text().trimmed();
    OpenFormInTab(form, caption, billNo);
}

void TfrmBaseList::btnNewClick()
{
    if (!RightAdd)
        return;
    // "New" is the bill number the bill form receives for a new bill.
    openBill(QStringLiteral("New"));
}

void TfrmBaseList::btnEditClick()
{
    if (!RightEdit)
        return;
    // With header records shown, the current header record decides; a blank number opens nothing
    // and does not fall back to the line view.
    if (aqMaster->isActive() && !aqMaster->isEmpty()) {
        const QString no = aqMaster->value(QStringLiteral("fNo")).toString().trimmed();
        if (!no.isEmpty())
            openBill(no);
        return;
    }
    dxDBGridDblClick();
}

QString TfrmBaseList::billNoOfGroupKey(const QString& groupKey)
{
    // The key is number, date and partner with a blank between them; the
    // blank itself is no part of the number.
    const int blank = int(groupKey.indexOf(QLatin1Char(' ')));
    return (blank < 0 ? groupKey : groupKey.left(blank)).trimmed();
}

QString TfrmBaseList::billNoOfLine(int dataRow, const QString& focusedField) const
{
    if (dataRow < 0 || !aqDetail->isActive() || dataRow >= aqDetail->rowCount())
        return {};
    // When the focused column is fNo, its own value is the number; otherwise the number is cut
    // from the fMas key.
    if (focusedField.compare(QLatin1String("fNo"), Qt::CaseInsensitive) == 0) {
        const int c = aqDetail->columnIndex(QStringLiteral("fNo"));
        if (c >= 0)
            return aqDetail->text(dataRow, c).trimmed();
    }
    const int mas = aqDetail->columnIndex(QStringLiteral("fMas"));
    return mas < 0 ? QString() : billNoOfGroupKey(aqDetail->text(dataRow, mas));
}

void TfrmBaseList::dxDBGridDblClick()
{
    if (!RightEdit)
        return;
    const QModelIndex index = dxDBGrid->currentIndex();
    if (!index.isValid())
        return;
    GroupGridModel* m = dxDBGrid->model();
    QString no;
    switch (m->kindOf(index)) {
    case GroupGridModel::DataRow:
        // A line opens the bill it belongs to.
        no = billNoOfLine(m->dataRow(index), dxDBGrid->currentField());
        break;
    case GroupGridModel::GroupRow: {
        const QString field = m->groupField(index);
        const QString value = m->groupValue(index).toString();
        if (field.compare(QLatin1String("fMas"), Qt::CaseInsensitive) == 0)
            no = billNoOfGroupKey(value);
        else if (field.compare(QLatin1String("fNo"), Qt::CaseInsensitive) == 0)
            no = value.trimmed();
        else
            dxDBGrid->view()->setExpanded(index, !dxDBGrid->view()->isExpanded(index));
        break;
    }
    // The sums row opens nothing.
    case GroupGridModel::FooterRow:
        break;
    }
    if (!no.isEmpty())
        openBill(no);
}

// --- export --------------------------------------------------------------------------

void TfrmBaseList::btnExportClick()
{
    if (!aqDetail->isActive())
        return;
    const QString title = lblName->text().trimmed();
    QString suggested = title.isEmpty() ? QStringLiteral("单据列表") : title;
    // Replaces the characters Windows forbids in file names, so a caption "A/B" suggests
    // "A_B.xlsx".
    suggested.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|]")), QStringLiteral("_"));
    suggested += QStringLiteral(".xlsx");
    QString path;
    if (saveFileHook()) {
        path = saveFileHook()(suggested);
    } else {
        path = QFileDialog::getSaveFileName(this, QStringLiteral("导出"), QDir::home().filePath(suggested),
                                            QStringLiteral("Excel文件 (*.xlsx)"));
    }
    if (path.isEmpty())
        return;
    // A name typed without the extension gets ".xlsx" added.
    if (!path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        path += QStringLiteral(".xlsx");

    QProgressDialog progress(QStringLiteral("正在导出..."), QStringLiteral("取消"), 0, 1000, this);
    progress.setWindowTitle(QStringLiteral("导出"));
    progress.setWindowModality(Qt::WindowModal);
    // The progress dialog appears only if the export runs longer than 800 ms.
    progress.setMinimumDuration(800);
    GridExportOptions options;
    options.title = title;
    options.subtitle = dbdBegDate->date().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("至") +
                       dbdEndDate->date().toString(QStringLiteral("yyyy-MM-dd"));
    options.progress = [&progress](qint64 done, qint64 total) {
        // Scales progress to 0..1000: 250 of 1000 rows gives 250; a total of 0 shows as done.
        progress.setValue(total > 0 ? int(done * 1000 / total) : 1000);
        QCoreApplication::processEvents();
        // Returning false asks the export to stop when the user cancels.
        return !progress.wasCanceled();
    };
    QString error;
    const GridExportResult r = exportGroupGridXlsx(*dxDBGrid->model(), path, options, &error);
    progress.reset();
    // Any result other than Failed or Written gets no message.
    if (r == GridExportResult::Failed)
        ShowTip(error);
    else if (r == GridExportResult::Written)
        MessageDlgCn(QStringLiteral("已导出到 %1").arg(QDir::toNativeSeparators(path)),
                     QStringLiteral("提示"), DlgKind::Information, 1, {DlgButton::Ok});
}

// --- keys ------------------------------------------------------------------------------

bool TfrmBaseList::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        // Enter in the number box runs the number search and is consumed; every other key goes on
        // to the base class.
        if (enter && watched == edtNo) {
            runCommand([this] { edtNoKeyPress(); });
            return true;
        }
    }
    return TfrmBase::eventFilter(watched, event);
}

} // namespace sp
