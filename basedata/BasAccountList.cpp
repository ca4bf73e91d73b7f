/*
 * Provides a shared maintenance form for BasAccount rows of two kinds, set up by a Def; BasAccount
 * and BasAccountFee supply its captions, kinds and messages. The constructor places a grid above
 * an edit pane bound to QBaseInfo, limits the query to the two kinds, fills new records with
 * defaults, and calls FormCreate last. Saving checks name, kind and code uniqueness before the
 * post and reports each saved row afterwards. Deletion goes through the basedata checks and
 * deleteAccount rather than through the data set, and then refreshes.
 */
#include "basedata/BasAccountList.h"

#include "basedata/BaseDataOps.h"
#include "basedata/DBComboBox.h"
#include "basedata/PaneBuilder.h"
#include "platform/DBControls.h"
#include "platform/DBGrid.h"
#include "platform/DataSet.h"
#include "shell/CommonFun.h"
#include "shell/DataModule.h"
#include "shell/Session.h"

#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

namespace sp {

TfrmBasAccountList::TfrmBasAccountList(const Def& def, QWidget* parent) : TfrmInfoBase(parent), m_def(def)
{
    setObjectName(def.formName);
    setWindowTitle(def.caption);
    resize(760, 520);
    auto* split = new QSplitter(Qt::Vertical, ClientArea);
    grdAccount = new DBGrid(split);
    grdAccount->setObjectName(QStringLiteral("grdAccount"));
    auto* pane = new QWidget(split);
    pane->setObjectName(QStringLiteral("pnlEdit"));
    pane->setMinimumHeight(150);
    split->addWidget(grdAccount);
    split->addWidget(pane);
    split->setSizes({300, 180});
    auto* box = new QVBoxLayout(ClientArea);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(split);

    PaneBuilder b(pane, dsBaseInfo);
    edtName = b.edit(QStringLiteral("fName"), def.nameLabel, QStringLiteral("edtName"), 0, 0, 50, true);
    cboType =
        b.combo(QStringLiteral("fType"), def.kindLabel, QStringLiteral("cboType"), 1, 0, def.kinds, true);
    edtCode = b.edit(QStringLiteral("fCode"), QStringLiteral("编号"), QStringLiteral("edtCode"), 0, 1);
    edtSBalance = b.edit(QStringLiteral("fSBalance"), QStringLiteral("期初余额"),
                         QStringLiteral("edtSBalance"), 1, 1, 20);
    // The notes field's label depends on showAccountNo; the grid column defined below uses the
    // same choice.
    edtNotes =
        b.edit(QStringLiteral("fNotes"), def.showAccountNo ? QStringLiteral("帐号") : QStringLiteral("备注"),
               QStringLiteral("edtNotes"), 0, 2, 200, false, 2);

    QBaseInfo->defineField(QStringLiteral("fCode")).setDisplayLabel(QStringLiteral("编号"));
    QBaseInfo->defineField(QStringLiteral("fName")).setDisplayLabel(def.nameLabel);
    QBaseInfo->defineField(QStringLiteral("fType")).setDisplayLabel(def.kindLabel);
    QBaseInfo->defineField(QStringLiteral("fSBalance"))
        .setDisplayLabel(QStringLiteral("期初余额"))
        .setDisplayFormat(QStringLiteral("#,##0.00"));
    QBaseInfo->defineField(QStringLiteral("fNotes"))
        .setDisplayLabel(def.showAccountNo ? QStringLiteral("帐号") : QStringLiteral("备注"));
    // Only rows of the two kinds are loaded. kinds.value returns an empty string for a missing
    // kind, so a Def with fewer than two kinds still binds both parameters.
    QBaseInfo->setSql(
        QStringLiteral("select * from BasAccount where fType = ? or fType = ? order by fCode, fID"),
        {def.kinds.value(0), def.kinds.value(1)});
    QBaseInfo->setUpdateTable(QStringLiteral("BasAccount"), {QStringLiteral("fID")});
    // fTypeGroup is written only when the Def gives one, so account rows get none and fee rows get
    // "N".
    QBaseInfo->onNewRecord = [this](DataSet& ds) {
        ds.setValue(QStringLiteral("fType"), m_def.defaultKind);
        if (!m_def.typeGroup.isEmpty())
            ds.setValue(QStringLiteral("fTypeGroup"), m_def.typeGroup);
        ds.setValue(QStringLiteral("fParentID"), 0);
        ds.setValue(QStringLiteral("fStatus"), 1);
        ds.setValue(QStringLiteral("fSBalance"), 0);
    };
    grdAccount->setDataSet(QBaseInfo);
    grdAccount->model()->setColumns({QStringLiteral("fCode"), QStringLiteral("fName"),
                                     QStringLiteral("fType"), QStringLiteral("fSBalance"),
                                     QStringLiteral("fNotes")});
    // The grid is read-only; editing happens through the pane below it.
    grdAccount->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The key is the server's: no TableName.
    FormCreate();
}

void TfrmBasAccountList::acNewExecute()
{
    TfrmInfoBase::acNewExecute();
    edtName->setFocus();
}

bool TfrmBasAccountList::QBaseInfoBeforePost()
{
    // The base class's checks run first, and any failure stops the post before the checks of this
    // form.
    if (!TfrmInfoBase::QBaseInfoBeforePost())
        return false;
    if (QBaseInfo->field(QStringLiteral("fName")).asString().trimmed().isEmpty()) {
        ShowTip(m_def.msgNameEmpty);
        return false;
    }
    if (QBaseInfo->field(QStringLiteral("fType")).asString().trimmed().isEmpty()) {
        ShowTip(m_def.msgKindEmpty);
        return false;
    }
    // A code is optional here, but where one is given it is the chart's and unique.
    const QString code = QBaseInfo->field(QStringLiteral("fCode")).asString();
    const QVariant id = QBaseInfo->value(QStringLiteral("fID"));
    // A new record has a null fID and is compared as 0, so every existing row with that code
    // counts as a clash.
    if (!code.isEmpty() && SqlHasRows(QStringLiteral("select 1 from BasAccount where fCode = ? and fID <> ?"),
                                      {code, id.isNull() ? QVariant(qint64(0)) : id})) {
        ShowTip(QStringLiteral("编号不能重复,请重新输入!"));
        return false;
    }
    return true;
}

void TfrmBasAccountList::QBaseInfoAfterPost()
{
    TfrmInfoBase::QBaseInfoAfterPost();
    // m_deleting is set only around the refresh in acDeleteExecute, and while it is set no save is
    // reported; an empty data set has no row to report.
    if (m_deleting || QBaseInfo->isEmpty())
        return;
    // The row just saved, not whichever is current later.
    basedata::accountSaved(dm().adoERP, QBaseInfo->field(QStringLiteral("fID")).asInteger(),
                           session().gUserID);
}

void TfrmBasAccountList::acDeleteExecute()
{
    // Nothing is deleted while a record is being edited or when there is no row.
    if (!QBaseInfo->isActive() || QBaseInfo->isEmpty() || QBaseInfo->isEditing())
        return;
    const qint64 id = QBaseInfo->field(QStringLiteral("fID")).asInteger();
    // Existing movements block deletion, a balance needs explicit confirmation, and a free account
    // gets the ordinary confirmation.
    switch (basedata::accountDeleteCheck(dm().adoERP, id)) {
    case basedata::AccountDeleteCheck::HasMovements:
        ShowTip(QStringLiteral("已有收支记录，不能删除"));
        return;
    case basedata::AccountDeleteCheck::HasBalance:
        if (!AskYesNo(QStringLiteral("已有余额,仍要删除吗?")))
            return;
        break;
    case basedata::AccountDeleteCheck::Free:
        if (!AskYesNo(QStringLiteral("您确定要删除当前记录吗?")))
            return;
        break;
    }
    try {
        basedata::deleteAccount(dm().adoERP, id, session().gUserID);
    } catch (const DbError& e) {
        // A refused delete shows its message; any other DbError goes to QBaseInfoDeleteError. In
        // both cases the data set is not refreshed.
        if (e.kind() == DbError::Refused)
            ShowTip(e.message());
        else
            QBaseInfoDeleteError(e);
        return;
    }
    // The flag covers only the reload, so QBaseInfoAfterPost reports no save while the rows are
    // refreshed.
    m_deleting = true;
    QBaseInfo->refresh();
    m_deleting = false;
}

} // namespace sp
