/*
 * Builds the employee window. A department tree on the left filters a grid of BasEmployee rows,
 * and a tab control below edits the current row across basic, other and award pages. Two hidden
 * item pages list the BasItem_Emp links of types PUR and INV, reloaded with each scroll. Saving is
 * checked by basedata::employeeRefusal and date validation, fills fAss and fDeptCode, and after
 * the first save of a new employee writes the hash of the empty password. Deletion and password
 * reset go through basedata helpers, and neither select in this file includes the password column.
 */
#include "basedata/BasEmployee.h"

#include "accountdb/Password.h"
#include "accountdb/Schema.h"
#include "basedata/BaseDataOps.h"
#include "basedata/DBComboBox.h"
#include "basedata/PaneBuilder.h"
#include "framework/DBTreeView.h"
#include "framework/Pickers.h"
#include "platform/DBControls.h"
#include "platform/DBGrid.h"
#include "platform/DataSet.h"
#include "platform/Pinyin.h"
#include "shell/CommonFun.h"
#include "shell/DataModule.h"
#include "shell/FormRegistry.h"
#include "shell/Session.h"

#include <QAction>
#include <QDate>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace sp {
namespace {

static FormRegistrar<TfrmBasEmployee> reg(QStringLiteral("TfrmBasEmployee"));

// Every column of the employee table but the password, which this window
// neither shows, prints nor writes back.
QString employeeColumns()
{
    // Computed once on first call and kept in a function-local static, in the schema's column
    // order. For example, columns fID, fCode, fPassword, fName give "fID, fCode, fName".
    static const QString cols = [] {
        QStringList names;
        for (const auto& t : accountdb::schema::tables())
            if (t.name == QLatin1String("BasEmployee"))
                for (const auto& c : t.columns)
                    if (c.name != QLatin1String("fPassword"))
                        names << c.name;
        return names.join(QStringLiteral(", "));
    }();
    return cols;
}

// Department choices are rows whose fFlag is not 'X', labelled with code and name joined by a
// space, in code order; fID is the stored value.
const char* const kDeptSql =
    "select fID, fCode || ' ' || fName as fName from BasDept where fFlag <> 'X' order by fCode";

} // namespace

// Lists employees of the chosen department and of its direct children only, so the same id is
// bound to both placeholders; deeper levels are not included.
QString TfrmBasEmployee::deptListSql()
{
    return QStringLiteral("select %1 from BasEmployee where fFlag <> 'X' and fDeptID in "
                          "(select fID from BasDept where fID = ? or fParentID = ?) order by fCode")
        .arg(employeeColumns());
}

// The item datasets exist before buildPages wires them to grids. The department list and the item
// lists are loaded only after FormCreate.
TfrmBasEmployee::TfrmBasEmployee(QWidget* parent) : TfrmInfoBase(parent)
{
    setObjectName(QStringLiteral("frmBasEmployee"));
    setWindowTitle(QStringLiteral("员工资料"));
    resize(900, 600);

    auto* split = new QSplitter(Qt::Horizontal, ClientArea);
    split->setObjectName(QStringLiteral("Splitter1"));
    kvTree = new TkvDBTreeView(split);
    kvTree->setObjectName(QStringLiteral("kvTree"));
    kvTree->DataSource = QBaseInfo;
    kvTree->DataName = QStringLiteral("vBasDeptTree");
    auto* right = new QSplitter(Qt::Vertical, split);
    right->setObjectName(QStringLiteral("Splitter2"));
    grdEmployee = new DBGrid(right);
    grdEmployee->setObjectName(QStringLiteral("grdEmployee"));
    pgcEmployee = new QTabWidget(right);
    pgcEmployee->setObjectName(QStringLiteral("pgcEmployee"));
    right->addWidget(grdEmployee);
    right->addWidget(pgcEmployee);
    right->setSizes({200, 380});
    split->addWidget(kvTree);
    split->addWidget(right);
    split->setStretchFactor(1, 1);
    split->setSizes({200, 700});
    auto* box = new QVBoxLayout(ClientArea);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(split);

    // The reset action goes on the main toolbar just before exit and runs through runCommand like
    // the other commands.
    acResetPassword = new QAction(QStringLiteral("重置密码"), this);
    acResetPassword->setObjectName(QStringLiteral("acResetPassword"));
    connect(acResetPassword, &QAction::triggered, this,
            [this] { runCommand([this] { acResetPasswordExecute(); }); });
    ToolBar->insertAction(acExit, acResetPassword);

    QPurItem = new DataSet(dm().adoERP, this);
    QPurItem->setObjectName(QStringLiteral("QPurItem"));
    QInvItem = new DataSet(dm().adoERP, this);
    QInvItem->setObjectName(QStringLiteral("QInvItem"));
    buildPages();

    // Display labels for the six grid columns; each name and caption pair is converted as Latin-1
    // and UTF-8 respectively.
    for (auto [name, label] : {std::pair{"fCode", "员工编号"},
                               {"fName", "员工名称"},
                               {"fPosition", "职务"},
                               {"fTel", "电话"},
                               {"fMobile", "手机"},
                               {"fNotes", "备注"}})
        QBaseInfo->defineField(QString::fromLatin1(name)).setDisplayLabel(QString::fromUtf8(label));
    QBaseInfo->setSql(QStringLiteral("select %1 from BasEmployee where fFlag <> 'X' order by fCode")
                          .arg(employeeColumns()));
    QBaseInfo->setUpdateTable(QStringLiteral("BasEmployee"), {QStringLiteral("fID")});
    // A new employee goes into the department picked in the tree; m_deptId stays 0 until a node is
    // chosen, and then fDeptID is left unset. fStatus and fIsUser start at 1.
    QBaseInfo->onNewRecord = [this](DataSet& ds) {
        if (m_deptId > 0)
            ds.setValue(QStringLiteral("fDeptID"), m_deptId);
        ds.setValue(QStringLiteral("fStatus"), 1);
        ds.setValue(QStringLiteral("fIsUser"), 1);
    };
    // Each move to another employee reloads both item lists for that employee's fID.
    QBaseInfo->afterScroll = [this](DataSet&) {
        openItemList(QPurItem, QStringLiteral("PUR"));
        openItemList(QInvItem, QStringLiteral("INV"));
    };
    grdEmployee->setDataSet(QBaseInfo);
    grdEmployee->model()->setColumns({QStringLiteral("fCode"), QStringLiteral("fName"),
                                      QStringLiteral("fPosition"), QStringLiteral("fTel"),
                                      QStringLiteral("fMobile"), QStringLiteral("fNotes")});
    // The grid is read-only; the employee is edited on the tab pages.
    grdEmployee->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);

    // The tree is built before its change signal is connected, so any change emitted while
    // building does not reach kvTreeChange.
    kvTree->BuildTree();
    connect(kvTree, &TkvDBTreeView::OnChange, this, [this] { runCommand([this] { kvTreeChange(); }); });
    TableName = QStringLiteral("BasEmployee");
    FormCreate();
    // The department combo stores fID and shows the code-and-name label from kDeptSql.
    dblDept->fillFromRows(dm().adoERP.rows(QString::fromLatin1(kDeptSql)));
    // First load of the item lists for the row current after FormCreate; afterScroll handles later
    // moves.
    openItemList(QPurItem, QStringLiteral("PUR"));
    openItemList(QInvItem, QStringLiteral("INV"));
}

TfrmBasEmployee::~TfrmBasEmployee() = default;

void TfrmBasEmployee::buildPages()
{
    auto page = [this](const char* name, const char* caption) {
        auto* w = new QWidget(pgcEmployee);
        w->setObjectName(QString::fromLatin1(name));
        pgcEmployee->addTab(w, QString::fromUtf8(caption));
        return w;
    };
    // The tab order fixes the indices hidden below: tsPurItem is 3 and tsInvItem is 4.
    tsBase = page("tsBase", "基本资料");
    tsOther = page("tsOther", "其他资料");
    tsAward = page("tsAward", "奖惩情况");
    tsPurItem = page("tsPurItem", "采购货品");
    tsInvItem = page("tsInvItem", "仓管货品");
    // The item pages are kept for installations that assign buyers and
    // storekeepers to items; they are not shown.
    pgcEmployee->setTabVisible(3, false);
    pgcEmployee->setTabVisible(4, false);

    PaneBuilder b(tsBase, dsBaseInfo);
    edtCode = b.edit(QStringLiteral("fCode"), QStringLiteral("员工代码"), QStringLiteral("edtCode"), 0, 0, 50,
                     true);
    edtName = b.edit(QStringLiteral("fName"), QStringLiteral("员工名称"), QStringLiteral("edtName"), 1, 0, 50,
                     true);
    edtAss = b.edit(QStringLiteral("fAss"), QStringLiteral("助记码"), QStringLiteral("edtAss"), 0, 1);
    dblDept = b.combo(QStringLiteral("fDeptID"), QStringLiteral("所属部门"), QStringLiteral("dblDept"), 1, 1,
                      {}, true);
    cboSex = b.combo(QStringLiteral("fSex"), QStringLiteral("性别"), QStringLiteral("cboSex"), 0, 2,
                     {QStringLiteral("男"), QStringLiteral("女")}, true);
    edtPosition =
        b.edit(QStringLiteral("fPosition"), QStringLiteral("职务"), QStringLiteral("edtPosition"), 1, 2);
    edtTel = b.edit(QStringLiteral("fTel"), QStringLiteral("家庭电话"), QStringLiteral("edtTel"), 0, 3);
    edtMobile = b.edit(QStringLiteral("fMobile"), QStringLiteral("手机"), QStringLiteral("edtMobile"), 1, 3);
    edtSubTel = b.edit(QStringLiteral("fSubTel"), QStringLiteral("分机"), QStringLiteral("edtSubTel"), 0, 4);
    edtEmail =
        b.edit(QStringLiteral("fEmail"), QStringLiteral("E-mail"), QStringLiteral("edtEmail"), 1, 4, 100);
    edtInTime =
        b.edit(QStringLiteral("fInTime"), QStringLiteral("入职日期"), QStringLiteral("edtInTime"), 0, 5, 10);
    edtContractBeg = b.edit(QStringLiteral("fDateContractBeg"), QStringLiteral("转正日期"),
                            QStringLiteral("edtContractBeg"), 1, 5, 10);
    chkStatus = b.check(QStringLiteral("fStatus"), QStringLiteral("在职"), QStringLiteral("chkStatus"), 0, 6);
    chkIsUser =
        b.check(QStringLiteral("fIsUser"), QStringLiteral("操作员"), QStringLiteral("chkIsUser"), 1, 6);
    chkIsManager =
        b.check(QStringLiteral("fIsManager"), QStringLiteral("主管"), QStringLiteral("chkIsManager"), 0, 7);
    chkViewCstPrice = b.check(QStringLiteral("fViewCstPrice"), QStringLiteral("可查看成本价"),
                              QStringLiteral("chkViewCstPrice"), 1, 7);
    edtNotes = b.edit(QStringLiteral("fNotes"), QStringLiteral("备注"), QStringLiteral("edtNotes"), 0, 8, 200,
                      false, 2);
    // The date fields are plain text edits; the placeholder shows the format QBaseInfoBeforePost
    // checks.
    for (DBEdit* d : {edtInTime, edtContractBeg})
        d->setPlaceholderText(QStringLiteral("yyyy-mm-dd"));

    PaneBuilder o(tsOther, dsBaseInfo);
    edtBirthday = o.edit(QStringLiteral("fBirthday"), QStringLiteral("出生日期"),
                         QStringLiteral("edtBirthday"), 0, 0, 10);
    edtIDCardNo = o.edit(QStringLiteral("fIDCardNo"), QStringLiteral("身份证号"),
                         QStringLiteral("edtIDCardNo"), 1, 0, 30);
    cboDegree = o.combo(QStringLiteral("fDegree"), QStringLiteral("学历"), QStringLiteral("cboDegree"), 0, 1,
                        {QStringLiteral("初中"), QStringLiteral("高中"), QStringLiteral("大专"),
                         QStringLiteral("本科"), QStringLiteral("博士"), QStringLiteral("硕士")});
    cboMarriage =
        o.combo(QStringLiteral("fMarriage"), QStringLiteral("婚姻状况"), QStringLiteral("cboMarriage"), 1, 1,
                {QStringLiteral("未婚"), QStringLiteral("已婚")});
    edtCollege =
        o.edit(QStringLiteral("fCollege"), QStringLiteral("毕业院校"), QStringLiteral("edtCollege"), 0, 2);
    edtSpecial =
        o.edit(QStringLiteral("fSpecial"), QStringLiteral("专业"), QStringLiteral("edtSpecial"), 1, 2);
    edtAddress = o.edit(QStringLiteral("fAddress"), QStringLiteral("现住址"), QStringLiteral("edtAddress"), 0,
                        3, 50, false, 2);
    edtBirthAddress = o.edit(QStringLiteral("fBirthAddress"), QStringLiteral("户籍地址"),
                             QStringLiteral("edtBirthAddress"), 0, 4, 50, false, 2);
    edtOutTime = o.edit(QStringLiteral("fOutTime"), QStringLiteral("离职日期"), QStringLiteral("edtOutTime"),
                        0, 5, 10);
    edtContractEnd = o.edit(QStringLiteral("fDateContractEnd"), QStringLiteral("合同到期"),
                            QStringLiteral("edtContractEnd"), 1, 5, 10);
    for (DBEdit* d : {edtBirthday, edtOutTime, edtContractEnd})
        d->setPlaceholderText(QStringLiteral("yyyy-mm-dd"));

    PaneBuilder a(tsAward, dsBaseInfo, 72, 420);
    edtAward =
        a.edit(QStringLiteral("fAward"), QStringLiteral("奖励"), QStringLiteral("edtAward"), 0, 0, 500);
    edtPunish =
        a.edit(QStringLiteral("fPunish"), QStringLiteral("处罚"), QStringLiteral("edtPunish"), 0, 1, 500);

    // Sets up one item page with a read-only grid over the list and display labels. Rows are
    // written back to BasItem_Emp keyed by item, employee and type together.
    auto itemGrid = [this](QWidget* pageWidget, DataSet* list, const char* name, const QString& empType) {
        auto* g = new DBGrid(pageWidget);
        g->setObjectName(QString::fromLatin1(name));
        auto* l = new QVBoxLayout(pageWidget);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(g);
        list->defineField(QStringLiteral("fCode")).setDisplayLabel(QStringLiteral("货品编号"));
        list->defineField(QStringLiteral("fName")).setDisplayLabel(QStringLiteral("货品名称"));
        list->defineField(QStringLiteral("fSpec")).setDisplayLabel(QStringLiteral("规格型号"));
        list->setUpdateTable(
            QStringLiteral("BasItem_Emp"),
            {QStringLiteral("fItemID"), QStringLiteral("fEmployeeID"), QStringLiteral("fEmpType")});
        g->setDataSet(list);
        g->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // A double click on the item code while the employee is edited adds items.
        connect(g->view(), &QTableView::doubleClicked, this, [this, g, list, empType](const QModelIndex&) {
            Field* f = g->currentField();
            if (f && f->name() == QLatin1String("fCode") && QBaseInfo->isEditing())
                runCommand([&] { addItemsFromPicker(list, empType); });
        });
        return g;
    };
    grdPurItem = itemGrid(tsPurItem, QPurItem, "grdPurItem", QStringLiteral("PUR"));
    grdInvItem = itemGrid(tsInvItem, QInvItem, "grdInvItem", QStringLiteral("INV"));
}

// Reopens one list for the current employee and one type; with no current row the id is 0. The key
// columns are hidden again after every open.
void TfrmBasEmployee::openItemList(DataSet* list, const QString& empType)
{
    const qint64 id = QBaseInfo->isActive() && !QBaseInfo->isEmpty()
                          ? QBaseInfo->field(QStringLiteral("fID")).asInteger()
                          : 0;
    list->close();
    list->setSql(QStringLiteral("select e.fItemID, e.fEmployeeID, e.fEmpType, i.fCode, i.fName, i.fSpec "
                                "from BasItem_Emp e left join BasItem i on i.fID = e.fItemID "
                                "where e.fEmpType = ? and e.fEmployeeID = ? order by i.fCode"),
                 {empType, id});
    list->open();
    for (const char* hidden : {"fItemID", "fEmployeeID", "fEmpType"})
        list->field(QString::fromLatin1(hidden)).setVisible(false);
}

// Returns quietly when no picker is available or the user cancels it. The saved-employee check
// comes after the picker, so an unsaved employee sees the picker before the message. Items already
// in the list by fItemID are skipped. Each new one is appended and posted on its own, copying
// code, name and spec for display.
void TfrmBasEmployee::addItemsFromPicker(DataSet* list, const QString& empType)
{
    ItemPicker* picker = itemPicker();
    if (!picker)
        return;
    QList<PickedItem> rows;
    if (!picker->pick(this, rows))
        return;
    const qint64 id = QBaseInfo->field(QStringLiteral("fID")).asInteger();
    if (id <= 0) {
        ShowTip(QStringLiteral("请先保存员工资料"));
        return;
    }
    for (const PickedItem& item : rows) {
        if (list->locate(QStringLiteral("fItemID"), item.fID))
            continue;
        list->append();
        list->setValue(QStringLiteral("fItemID"), item.fID);
        list->setValue(QStringLiteral("fEmployeeID"), id);
        list->setValue(QStringLiteral("fEmpType"), empType);
        list->setValue(QStringLiteral("fCode"), item.fCode);
        list->setValue(QStringLiteral("fName"), item.fName);
        list->setValue(QStringLiteral("fSpec"), item.fSpec);
        list->post();
    }
}

// A node without an fID does nothing. Pending edits must be saved through CheckSaved; if they are
// not, the old department stays. m_deptId is stored before reopening so new rows default to it.
// Picking department 7 binds 7 to both placeholders, listing employees of 7 and of departments
// whose parent is 7.
void TfrmBasEmployee::kvTreeChange()
{
    const QString id = kvTree->GetNodeValue(QStringLiteral("fID"));
    if (id.isEmpty())
        return;
    if (QBaseInfo->isEditing() && !CheckSaved())
        return;
    m_deptId = id.toLongLong();
    QBaseInfo->close();
    QBaseInfo->setSql(deptListSql(), {m_deptId, m_deptId});
    QBaseInfo->open();
    openItemList(QPurItem, QStringLiteral("PUR"));
    openItemList(QInvItem, QStringLiteral("INV"));
}

// After the base starts a new row, the first tab is shown and the code edit focused, since the
// required code field is on that tab.
void TfrmBasEmployee::acNewExecute()
{
    TfrmInfoBase::acNewExecute();
    pgcEmployee->setCurrentIndex(0);
    edtCode->setFocus();
}

// The row is removed by basedata::removeEmployee rather than through the dataset. Reopening then
// reruns the SQL last set, so the chosen department filter stays.
void TfrmBasEmployee::acDeleteExecute()
{
    if (!QBaseInfo->isActive() || QBaseInfo->isEmpty())
        return;
    if (!AskYesNo(QStringLiteral("您确定要删除当前记录吗?")))
        return;
    basedata::removeEmployee(dm().adoERP, QBaseInfo->field(QStringLiteral("fID")).asInteger());
    QBaseInfo->close();
    QBaseInfo->open();
}

// Only for an administrator, on a current row not being edited. The confirmation names the
// employee by code and name, and the acting user's id and name are passed to
// resetEmployeePassword.
void TfrmBasEmployee::acResetPasswordExecute()
{
    if (!session().gIsAdmin || !QBaseInfo->isActive() || QBaseInfo->isEmpty() || QBaseInfo->isEditing())
        return;
    const QString who = QBaseInfo->field(QStringLiteral("fCode")).asString() + QLatin1Char(' ') +
                        QBaseInfo->field(QStringLiteral("fName")).asString();
    if (!AskYesNo(QStringLiteral("您确定要将 %1 的密码重置为空吗?").arg(who)))
        return;
    basedata::resetEmployeePassword(dm().adoERP, QBaseInfo->field(QStringLiteral("fID")).asInteger(),
                                    session().gUserID, session().gUserName);
    ShowTip(QStringLiteral("密码已重置为空"));
}

void TfrmBasEmployee::dsBaseInfoStateChange()
{
    TfrmInfoBase::dsBaseInfoStateChange();
    const bool editing = QBaseInfo->isEditing();
    // The department is chosen only while the employee is edited.
    if (dblDept)
        dblDept->setEnabled(editing);
    // Reset is offered only to an administrator, with a row shown and not edited; the null checks
    // cover calls before the widgets exist.
    if (acResetPassword)
        acResetPassword->setEnabled(session().gIsAdmin && !editing && QBaseInfo->isActive() &&
                                    !QBaseInfo->isEmpty());
}

bool TfrmBasEmployee::QBaseInfoBeforePost()
{
    // The Insert state is recorded before the base check so QBaseInfoAfterPost can tell a new
    // employee from an edited one.
    m_inserting = QBaseInfo->state() == DataSet::Insert;
    if (!TfrmInfoBase::QBaseInfoBeforePost())
        return false;
    basedata::EmployeeInput in;
    in.id = QBaseInfo->value(QStringLiteral("fID"));
    in.code = QBaseInfo->field(QStringLiteral("fCode")).asString();
    in.name = QBaseInfo->field(QStringLiteral("fName")).asString();
    in.deptId = QBaseInfo->value(QStringLiteral("fDeptID"));
    in.sex = QBaseInfo->field(QStringLiteral("fSex")).asString();
    // employeeRefusal gets the id, code, name, department and sex; a non-empty result is the
    // message shown and the post is stopped.
    const QString refusal = basedata::employeeRefusal(dm().adoERP, in);
    if (!refusal.isEmpty()) {
        ShowTip(refusal);
        return false;
    }
    // Dates are typed as text; only real dates are stored, so lists and
    // reports can compare them.
    for (const char* name : {"fBirthday", "fInTime", "fOutTime", "fDateContractBeg", "fDateContractEnd"}) {
        // Empty fields pass; any other text must parse as yyyy-MM-dd with a month and day in
        // range, or the whole save is refused.
        const QString text = QBaseInfo->field(QString::fromLatin1(name)).asString().trimmed();
        if (!text.isEmpty() && !QDate::fromString(text, QStringLiteral("yyyy-MM-dd")).isValid()) {
            ShowTip(QStringLiteral("日期格式不正确，请按 yyyy-mm-dd 输入！"));
            return false;
        }
    }
    // The mnemonic the user left empty comes from the name.
    if (QBaseInfo->field(QStringLiteral("fAss")).asString().trimmed().isEmpty())
        QBaseInfo->setValue(QStringLiteral("fAss"), pinyin::initials(in.name));
    // fDeptCode is copied from BasDept on every save, so it follows the department chosen in
    // fDeptID.
    QBaseInfo->setValue(QStringLiteral("fDeptCode"),
                        GetSqlValue(QStringLiteral("select fCode from BasDept where fID = ?"), {in.deptId}));
    return true;
}

// Runs only for a row that was inserted. fPassword = '' limits the update to a password still
// stored as the empty string, so an existing hash is not replaced. m_inserting is cleared
// afterwards.
void TfrmBasEmployee::QBaseInfoAfterPost()
{
    TfrmInfoBase::QBaseInfoAfterPost();
    if (m_inserting && !QBaseInfo->isEmpty()) {
        // A new user signs in with the empty password, stored as a hash like every other.
        ExecSql(QStringLiteral("update BasEmployee set fPassword = ? where fID = ? and fPassword = ''"),
                {sp::hashPassword(QString()), QBaseInfo->field(QStringLiteral("fID")).asInteger()});
    }
    m_inserting = false;
}

} // namespace sp
