/*
 * Builds the settings window with two tabs: the single company row bound to edit boxes, and a
 * parameter grid with its own new, delete and save buttons. At construction the company row is put
 * in edit mode, or appended when the table is empty, so the window opens ready for typing. Most
 * button handlers run through a wrapper that turns Abort, data-set and database errors into
 * messages and then refreshes the buttons. Data-source state and data changes also refresh the
 * buttons. Every successful post of either data set reloads the company name and list days into
 * the session.
 */
#include "basedata/SysCompanyInfo.h"

#include "basedata/PaneBuilder.h"
#include "platform/DBControls.h"
#include "platform/DBGrid.h"
#include "platform/DataSet.h"
#include "shell/CommonFun.h"
#include "shell/DataModule.h"
#include "shell/FormRegistry.h"
#include "shell/Session.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace sp {
namespace {
static FormRegistrar<TfrmSysCompanyInfo> reg(QStringLiteral("TfrmSysCompanyInfo"));
} // namespace

TfrmSysCompanyInfo::TfrmSysCompanyInfo(QWidget* parent) : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmSysCompanyInfo"));
    setWindowTitle(QStringLiteral("设置"));
    resize(760, 520);

    QCompany = new DataSet(dm().adoERP, this);
    QCompany->setObjectName(QStringLiteral("QCompany"));
    QCompany->setSql(QStringLiteral("select * from admCompany order by fID"));
    QCompany->setUpdateTable(QStringLiteral("admCompany"), {QStringLiteral("fID")});
    dsCompany = new DataSource(this);
    dsCompany->setDataSet(QCompany);
    QParam = new DataSet(dm().adoERP, this);
    QParam->setObjectName(QStringLiteral("QParam"));
    QParam->setSql(QStringLiteral("select * from admParam order by fCode"));
    QParam->setUpdateTable(QStringLiteral("admParam"), {QStringLiteral("fID")});
    // Only the parameter columns get display labels, for the grid's headers.
    for (auto [name, label] :
         {std::pair{"fCode", "编号"}, {"fName", "名称"}, {"fValue", "当前值"}, {"fMemo", "备注"}})
        QParam->defineField(QString::fromLatin1(name)).setDisplayLabel(QString::fromUtf8(label));
    dsParam = new DataSource(this);
    dsParam->setDataSet(QParam);

    pgcSetting = new QTabWidget(this);
    pgcSetting->setObjectName(QStringLiteral("pgcSetting"));
    auto* tsCompany = new QWidget(pgcSetting);
    tsCompany->setObjectName(QStringLiteral("tsCompany"));
    auto* tsParam = new QWidget(pgcSetting);
    tsParam->setObjectName(QStringLiteral("tsParam"));
    pgcSetting->addTab(tsCompany, QStringLiteral("公司信息"));
    pgcSetting->addTab(tsParam, QStringLiteral("软件设置"));

    PaneBuilder b(tsCompany, dsCompany, 84, 460);
    edtCompanyName = b.edit(QStringLiteral("fCompanyName"), QStringLiteral("公司名称"),
                            QStringLiteral("edtCompanyName"), 0, 0, 50);
    edtEnglishName = b.edit(QStringLiteral("fEnglishName"), QStringLiteral("英文名称"),
                            QStringLiteral("edtEnglishName"), 0, 1, 100);
    edtAddress =
        b.edit(QStringLiteral("fAddress"), QStringLiteral("地址"), QStringLiteral("edtAddress"), 0, 2);
    edtTel = b.edit(QStringLiteral("fTel"), QStringLiteral("电话"), QStringLiteral("edtTel"), 0, 3);
    edtPostCode =
        b.edit(QStringLiteral("fPostCode"), QStringLiteral("邮编"), QStringLiteral("edtPostCode"), 0, 4);
    edtLawMan =
        b.edit(QStringLiteral("fLawMan"), QStringLiteral("法人代表"), QStringLiteral("edtLawMan"), 0, 5);
    edtTaxAccout =
        b.edit(QStringLiteral("fTaxAccout"), QStringLiteral("税号"), QStringLiteral("edtTaxAccout"), 0, 6);
    edtBank = b.edit(QStringLiteral("fBank"), QStringLiteral("开户银行"), QStringLiteral("edtBank"), 0, 7);
    edtBankAccount = b.edit(QStringLiteral("fBankAccount"), QStringLiteral("银行帐号"),
                            QStringLiteral("edtBankAccount"), 0, 8);
    edtHomePage =
        b.edit(QStringLiteral("fHomePage"), QStringLiteral("网址"), QStringLiteral("edtHomePage"), 0, 9, 200);

    auto* pbox = new QVBoxLayout(tsParam);
    auto* prow = new QHBoxLayout;
    // Auto-default is turned off so a focused button does not become the default button.
    auto button = [this](const char* name, const char* caption) {
        auto* btn = new QPushButton(QString::fromUtf8(caption), this);
        btn->setObjectName(QString::fromLatin1(name));
        btn->setAutoDefault(false);
        return btn;
    };
    btnParamNew = button("btnParamNew", "新增");
    btnParamDelete = button("btnParamDelete", "删除");
    btnParamSave = button("btnParamSave", "保存");
    for (QPushButton* p : {btnParamNew, btnParamDelete, btnParamSave})
        prow->addWidget(p);
    prow->addStretch(1);
    grdParam = new DBGrid(tsParam);
    grdParam->setObjectName(QStringLiteral("grdParam"));
    grdParam->setDataSet(QParam);
    grdParam->model()->setColumns({QStringLiteral("fCode"), QStringLiteral("fName"), QStringLiteral("fValue"),
                                   QStringLiteral("fMemo")});
    // Errors raised inside the grid are shown as tips.
    connect(grdParam, &DBGrid::errorOccurred, this, [](const QString& m) { ShowTip(m); });
    pbox->addLayout(prow);
    pbox->addWidget(grdParam, 1);

    auto* row = new QHBoxLayout;
    btnEdit = button("btnEdit", "编辑(&E)");
    btnSave = button("btnSave", "保存(&S)");
    btnCancel = button("btnCancel", "取消(&C)");
    btnExit = button("btnExit", "退出(&X)");
    row->addStretch(1);
    for (QPushButton* p : {btnEdit, btnSave, btnCancel, btnExit})
        row->addWidget(p);
    auto* box = new QVBoxLayout(this);
    box->addWidget(pgcSetting, 1);
    box->addLayout(row);

    // Wraps a member handler so that Abort is swallowed silently, a DataSetError shows a tip and a
    // DbError shows a modal error box. The buttons are refreshed whether or not the handler threw;
    // exceptions of other types pass through without that refresh.
    auto guarded = [this](auto fn) {
        return [this, fn] {
            try {
                (this->*fn)();
            } catch (const Abort&) {
            } catch (const DataSetError& e) {
                ShowTip(e.message());
            } catch (const DbError& e) {
                MessageDlgCn(e.message(), QStringLiteral("错误"), DlgKind::Error, 1, {DlgButton::Ok});
            }
            updateButtons();
        };
    };
    connect(btnEdit, &QPushButton::clicked, this, guarded(&TfrmSysCompanyInfo::btnEditClick));
    // Save is not wrapped because post already catches and reports each failure itself.
    connect(btnSave, &QPushButton::clicked, this, [this] {
        btnSaveClick();
        updateButtons();
    });
    connect(btnCancel, &QPushButton::clicked, this, guarded(&TfrmSysCompanyInfo::btnCancelClick));
    connect(btnExit, &QPushButton::clicked, this, guarded(&TfrmSysCompanyInfo::btnExitClick));
    connect(btnParamNew, &QPushButton::clicked, this, guarded(&TfrmSysCompanyInfo::btnParamNewClick));
    connect(btnParamDelete, &QPushButton::clicked, this, guarded(&TfrmSysCompanyInfo::btnParamDeleteClick));
    // The parameter row is posted on its own, leaving the company row as it is.
    connect(btnParamSave, &QPushButton::clicked, this, [this] {
        post(QParam);
        updateButtons();
    });
    // Starting or ending an edit in either data set, and any change to parameter data,
    // re-evaluates which buttons are enabled.
    connect(dsCompany, &DataSource::stateChange, this, &TfrmSysCompanyInfo::updateButtons);
    connect(dsParam, &DataSource::stateChange, this, &TfrmSysCompanyInfo::updateButtons);
    connect(dsParam, &DataSource::dataChange, this, &TfrmSysCompanyInfo::updateButtons);

    // Every new parameter row is stamped with the user code Admin.
    QParam->onNewRecord = [](DataSet& ds) {
        ds.setValue(QStringLiteral("fUserCode"), QStringLiteral("Admin"));
    };
    // The login reads the name as fName, the print templates as fCompanyName: one name, both columns.
    QCompany->beforePost = [](DataSet& ds) {
        // Returning true lets the post continue after the copy.
        ds.setValue(QStringLiteral("fName"), ds.value(QStringLiteral("fCompanyName")));
        return true;
    };
    // The session is refreshed only after a post succeeds, so it never holds values that were not
    // saved.
    QCompany->afterPost = [this](DataSet&) { refreshSession(); };
    QParam->afterPost = [this](DataSet&) { refreshSession(); };

    QCompany->open();
    if (QCompany->isEmpty()) {
        // A database without company information gets its one row here.
        QCompany->append();
        // fID is the update key, so the new row is given 1 before it is first posted.
        QCompany->setValue(QStringLiteral("fID"), 1);
    } else {
        // An existing row is put straight into edit mode; with several rows, this is the first one
        // by fID.
        QCompany->edit();
    }
    QParam->open();
    updateButtons();
}

TfrmSysCompanyInfo::~TfrmSysCompanyInfo() = default;

void TfrmSysCompanyInfo::updateButtons()
{
    // For example, with the company row being edited and no parameter row being edited: Edit is
    // off, Save is on, Cancel is on and parameter Save is off.
    const bool editing = QCompany->isEditing();
    btnEdit->setEnabled(!editing);
    btnSave->setEnabled(editing || QParam->isEditing());
    btnCancel->setEnabled(editing);
    // Delete needs a parameter row to act on.
    btnParamDelete->setEnabled(QParam->isActive() && !QParam->isEmpty());
    btnParamSave->setEnabled(QParam->isEditing());
}

bool TfrmSysCompanyInfo::post(DataSet* ds)
{
    // A data set that is not being edited counts as saved.
    if (!ds->isEditing())
        return true;
    try {
        ds->post();
    } catch (const Abort&) {
        return false;
    } catch (const DataSetError& e) {
        ShowTip(e.message());
        return false;
    } catch (const DbError& e) {
        WriteLog(QStringLiteral("保存失败: ") + e.message());
        // A unique-key violation is reported as a duplicate code, and every other database error
        // as a plain save failure; both are also written to the log.
        ShowTip(e.kind() == DbError::UniqueViolation ? QStringLiteral("编号不能重复,请重新输入!")
                                                     : QStringLiteral("保存失败"));
        return false;
    }
    // Success is judged by the data set having left edit mode, so a post that returns without
    // throwing but stays in edit mode still counts as a failure.
    return !ds->isEditing();
}

void TfrmSysCompanyInfo::refreshSession()
{
    // fName is read because beforePost keeps it equal to fCompanyName.
    session().gCompanyName = GetSqlValue(QStringLiteral("select fName from admCompany"));
    // The ListDays parameter is the only one copied into the session.
    session().gListDays = GetSqlValue(QStringLiteral("select fValue from admParam where fCode = 'ListDays'"));
}

void TfrmSysCompanyInfo::btnEditClick()
{
    // An empty table already got its row through append at construction, so only a browsing row is
    // put back into edit mode.
    if (QCompany->state() == DataSet::Browse && !QCompany->isEmpty())
        QCompany->edit();
}

bool TfrmSysCompanyInfo::btnSaveClick()
{
    // Both posts run even when the first one fails, so the parameter row is still attempted; the
    // result is true only if both succeed.
    const bool company = post(QCompany);
    const bool params = post(QParam);
    return company && params;
}

void TfrmSysCompanyInfo::btnCancelClick()
{
    if (!QCompany->isEditing())
        return;
    // The company edit is dropped only after the user confirms.
    if (AskYesNo(QStringLiteral("您确定要取消修改吗?")))
        QCompany->cancel();
}

void TfrmSysCompanyInfo::btnExitClick()
{
    // A failed save keeps the window open with the unsaved row in place.
    if (btnSaveClick())
        close();
}

void TfrmSysCompanyInfo::btnParamNewClick()
{
    // Focus moves to the grid so the new row can be typed into right away.
    QParam->append();
    grdParam->view()->setFocus();
}

void TfrmSysCompanyInfo::btnParamDeleteClick()
{
    if (!QParam->isActive() || QParam->isEmpty())
        return;
    // A parameter row that was never posted is dropped without asking; a saved row is deleted only
    // after confirmation.
    if (QParam->isEditing() && QParam->state() == DataSet::Insert) {
        QParam->cancel();
        return;
    }
    if (AskYesNo(QStringLiteral("您确定要删除当前记录吗?")))
        QParam->remove();
}

// Returning false keeps the window open.
bool TfrmSysCompanyInfo::formCloseQuery()
{
    // The company row stays in edit mode; only a real change is asked about.
    if (QCompany->isEditing() && QCompany->modified()) {
        // Answering yes saves both data sets, and a failed save stops the close; answering no
        // drops only the company edit.
        if (AskYesNo(QStringLiteral("是否保存当前的修改？"))) {
            if (!btnSaveClick())
                return false;
        } else {
            QCompany->cancel();
        }
    }
    // A parameter row being typed is saved or kept, never dropped unasked.
    if (QParam->isEditing() && !post(QParam))
        return false;
    return true;
}

} // namespace sp
