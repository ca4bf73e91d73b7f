/*
 * Provides helpers shared by the bill and list forms: partner and operator drop-downs whose extra
 * last entry opens a picker or the employee form, a refresh of an open list after a bill is saved,
 * ending a bill, labelled control cells, header grid columns and a batch bar-code lookup. The
 * combo wirers chain onto the callbacks already on a Field or DataSet instead of replacing them.
 * Their slots catch Abort, DataSetError and DbError, so a failure ends as a tip rather than
 * leaving the slot.
 */
#include "framework/TradeHelpers.h"

#include "framework/BaseList.h"
#include "framework/BillBase.h"
#include "framework/DBLookupCombo.h"
#include "framework/Pickers.h"
#include "platform/DBGrid.h"
#include "platform/DataSet.h"
#include "platform/DataSetModel.h"
#include "platform/PagedGridData.h"
#include "shell/CommonFun.h"
#include "shell/DataModule.h"
#include "shell/FormRegistry.h"
#include "shell/Session.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>

namespace sp::trade {

// Adds one (fID, textField) entry per partner record and then the "<选择>" entry with
// kChoosePartner; an inactive dataset gives just that last entry.
void fillPartnerCombo(DBLookupCombo* combo, DataSet* partners, const QString& textField)
{
    QList<QPair<QVariant, QString>> entries;
    if (partners->isActive())
        for (int r = 0; r < partners->recordCount(); ++r)
            entries.append(
                {partners->valueAt(r, QStringLiteral("fID")), partners->valueAt(r, textField).toString()});
    entries.append({QVariant(kChoosePartner), QStringLiteral("<选择>")});
    combo->setEntries(entries);
}

void wirePartnerCombos(TfrmBillBase* form, PartnerKind kind, DataSet* partners, DBLookupCombo* code,
                       DBLookupCombo* name, QWidget* focusAfter)
{
    // The "<选择>" row is no partner: the field refuses it silently and the
    // drop-down shows the partner it had.
    Field& cp = form->QMaster->defineField(QStringLiteral("fCpID"));
    // The previous validator is kept and called after the sentinel check, so other rules on fCpID
    // still apply.
    auto previous = cp.onValidate;
    cp.onValidate = [previous](Field& f, const QVariant& v) {
        // A null value passes, so the partner can still be cleared; Abort rejects the sentinel and
        // is caught without a message in the slot below.
        if (!v.isNull() && v.toInt() == kChoosePartner)
            throw Abort();
        if (previous)
            previous(f, v);
    };
    const auto choose = [form, kind, partners, code, name](DBLookupCombo* combo, int index) {
        // Only the "<选择>" entry is handled here; choosing a real partner is left to the combo's
        // own binding.
        if (combo->itemData(index).isNull() || combo->itemData(index).toInt() != kChoosePartner)
            return;
        if (!form->editing())
            return;
        const bool provider = kind == PartnerKind::Provider;
        PartnerPicker* picker = provider ? providerPicker() : customerPicker();
        if (!picker) {
            ShowTip(provider ? QStringLiteral("供应商选择窗口没有安装")
                             : QStringLiteral("客户选择窗口没有安装"));
            return;
        }
        const int id = picker->pick(form);
        // An id of 0 or less means nothing was picked; edit mode is checked again because the
        // picker has run in between.
        if (id <= 0 || !form->editing())
            return;
        // The partners are reloaded and both combos refilled before fCpID is set, so the new
        // partner is already in the lists when the value is written.
        partners->close();
        partners->open();
        fillPartnerCombo(code, partners, QStringLiteral("fCode"));
        fillPartnerCombo(name, partners, QStringLiteral("fName"));
        form->QMaster->refreshLookups();
        form->QMaster->setValue(QStringLiteral("fCpID"), id);
    };
    for (DBLookupCombo* combo : {code, name}) {
        combo->setEditOnly(true);
        // After any outcome, including a refusal, focus moves to focusAfter when it is visible.
        QObject::connect(combo, &QComboBox::activated, form, [form, combo, choose, focusAfter](int index) {
            try {
                choose(combo, index);
            } catch (const Abort&) {
            } catch (const DataSetError& e) {
                ShowTip(e.message());
            } catch (const DbError& e) {
                ShowTip(e.message());
            }
            if (focusAfter && focusAfter->isVisible())
                focusAfter->setFocus();
        });
    }
}

namespace {

// Lists the operator names with their IDs and then "<编辑>" with a null key, which the activated
// slot below reads as the request to edit employees.
void fillOperators(TfrmBillBase* form)
{
    QComboBox* box = form->dbcOperator;
    box->clear();
    if (form->QOperator->isActive())
        for (int r = 0; r < form->QOperator->recordCount(); ++r)
            box->addItem(form->QOperator->valueAt(r, QStringLiteral("fName")).toString(),
                         form->QOperator->valueAt(r, QStringLiteral("fID")));
    box->addItem(QStringLiteral("<编辑>"), QVariant());
}

} // namespace

void wireOperatorCombo(TfrmBillBase* form)
{
    // The base writes whatever row is chosen, "<编辑>" included (an empty
    // operator); this handler takes its place.
    QObject::disconnect(form->dbcOperator, &QComboBox::activated, form, nullptr);
    QObject::connect(form->dbcOperator, &QComboBox::activated, form, [form](int index) {
        try {
            const QVariant key = form->dbcOperator->itemData(index);
            // An invalid or null key is the "<编辑>" row, not an operator.
            if (!key.isValid() || key.isNull()) {
                if (isFormClassRegistered(QStringLiteral("TfrmBasEmployee")))
                    ShowModalFormOf(QStringLiteral("TfrmBasEmployee"), form);
                else
                    ShowTip(QStringLiteral("员工资料窗口没有安装"));
                // Both queries are reopened and the list rebuilt even when the employee form is
                // not installed, and the bill's own operator is then shown again in the combo.
                form->QOperator->close();
                form->QOperator->open();
                form->QEmployee->close();
                form->QEmployee->open();
                fillOperators(form);
                form->dsMasterStateChange(); // shows the bill's operator again
                return;
            }
            // Outside edit mode a choice does not write fOperatorID.
            if (form->editing())
                form->QMaster->setValue(QStringLiteral("fOperatorID"), key);
        } catch (const Abort&) {
        } catch (const DataSetError& e) {
            ShowTip(e.message());
        } catch (const DbError& e) {
            ShowTip(e.message());
        }
    });
}

// Relabels every label of pnlBottom whose text is exactly "经办人"; once renamed, a second call finds
// none to change.
void setOperatorCaption(TfrmBillBase* form, const QString& caption)
{
    for (QLabel* l : form->pnlBottom->findChildren<QLabel*>())
        if (l->text() == QStringLiteral("经办人"))
            l->setText(caption);
}

// Returns the first visible TfrmBaseList whose object name equals "frmList" + billName ignoring
// case, for example billName "Sale" matches "frmlistsale", or nullptr when no such list is
// visible.
TfrmBaseList* openListOf(const QString& billName)
{
    const QString name = QStringLiteral("frmList") + billName;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* list = qobject_cast<TfrmBaseList*>(w);
            list && list->objectName().compare(name, Qt::CaseInsensitive) == 0 && list->isVisible())
            return list;
    return nullptr;
}

void refreshListAfterBill(const QString& billName, qint64 billId)
{
    TfrmBaseList* list = openListOf(billName);
    if (!list)
        return;
    try {
        // The lines show what was saved; the header query, when it was run,
        // is run again and stands on the bill just shown.
        if (list->aqDetail->isActive())
            list->aqDetail->refresh(dm().adoERP);
        // The header query is run again only if it was open, and the bill is located only when
        // billId is not 0.
        if (list->aqMaster->isActive()) {
            list->aqMaster->close();
            list->aqMaster->open();
            if (billId)
                list->aqMaster->locate(QStringLiteral("fID"), billId);
        }
    } catch (const DbError& e) {
        WriteLog(QStringLiteral("列表刷新失败: ") + e.message());
    } catch (const DataSetError& e) {
        WriteLog(QStringLiteral("列表刷新失败: ") + e.message());
    }
}

void finishCurrentBill(TfrmBillBase* form)
{
    DataSet* m = form->QMaster;
    // Returns silently unless the header is open with a row, the form is not editing, the bill is
    // confirmed and the form allows finishing.
    if (!m->isActive() || m->isEmpty() || form->editing() || !form->confirmed() || !form->CanFinish)
        return;
    // A bill whose fFinishFlag is already set is left alone without a question.
    if (m->value(QStringLiteral("fFinishFlag")).toInt() != 0)
        return;
    if (!AskYesNo(QStringLiteral("你确定要终止执行当前单据吗?")))
        return;
    const qint64 id = m->value(QStringLiteral("fID")).toLongLong();
    dm().adoTemp().finish(); // a held read snapshot would block the write on SQLite
    dm().QTemp().finish();
    try {
        // fVersion is passed along with the bill id, kind and user.
        trade::finishBill(dm().adoERP, form->kind(), id, m->value(QStringLiteral("fVersion")).toLongLong(),
                          form->user());
    } catch (const BillError& e) {
        ShowTip(QStringLiteral("操作失败！\n") + e.message());
    } catch (const DbError& e) {
        WriteLog(QStringLiteral("结单失败: ") + e.message());
        ShowTip(QStringLiteral("操作失败！\n") + e.message());
    }
    // The form is refreshed after success and after failure alike.
    form->acRefreshExecute();
}

// Puts the caption and the control side by side in a zero-margin box marked with kLabelledCell;
// the control is moved into the box and takes the spare width, and the label is handed back
// through label when it is not null.
QWidget* labelled(const QString& caption, QWidget* control, QWidget* parent, QLabel** label)
{
    auto* box = new QWidget(parent);
    box->setProperty(kLabelledCell, true);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* l = new QLabel(caption, box);
    row->addWidget(l);
    control->setParent(box);
    row->addWidget(control, 1);
    if (label)
        *label = l;
    return box;
}

void layoutHeaderGrid(TfrmBaseList* list, const QList<HeaderColumn>& columns)
{
    QStringList order;
    for (const HeaderColumn& c : columns) {
        const QString name = QString::fromLatin1(c.field);
        // The fields are defined with their labels now, before the query is opened.
        list->aqMaster->defineField(name).setDisplayLabel(QString::fromUtf8(c.label));
        order << name;
    }
    auto previous = list->aqMaster->afterOpen;
    // Chains after any earlier afterOpen; on each open the grid shows, in the given order, only
    // the listed fields the query returned that are visible.
    list->aqMaster->afterOpen = [list, previous, order](DataSet& ds) {
        if (previous)
            previous(ds);
        QStringList shown;
        for (const QString& n : order)
            if (Field* f = ds.findField(n); f && f->visible())
                shown << n;
        list->DBGrid1->model()->setColumns(shown);
        // A sum footer is added only when fAmount exists and is among the shown columns.
        if (ds.findField(QStringLiteral("fAmount")) && shown.contains(QStringLiteral("fAmount")))
            list->DBGrid1->setFooter(QStringLiteral("fAmount"), DataSetModel::Sum);
    };
}

qint64 itemOfBatchBarCode(const DataSet& items, const QString& batchNo)
{
    // Returns 0 for a blank batch number, an inactive dataset or one without fBarCode, and also
    // when no row has the batch's bar code; otherwise the fID of the row that find returns.
    if (batchNo.trimmed().isEmpty() || !items.isActive() || !items.findField(QStringLiteral("fBarCode")))
        return 0;
    const int row = items.find(QStringLiteral("fBarCode"), BatchBarCode(batchNo));
    return row < 0 ? 0 : items.valueAt(row, QStringLiteral("fID")).toLongLong();
}

} // namespace sp::trade
