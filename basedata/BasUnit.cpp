/*
 * Shows a grid of unit names beside a form pane for name and notes. Saving first asks
 * items::checkUnit and deleting first asks items::unitDeleteRefusal. A non-empty text from either
 * is shown with ShowTip and stops the action; otherwise the TfrmInfoBase behaviour runs. Column
 * visibility, labels and edit bindings are set after FormCreate, when the fields are iterated.
 */
#include "basedata/BasUnit.h"

#include "basedata/ItemOps.h"
#include "platform/DBControls.h"
#include "platform/DBGrid.h"
#include "platform/DataSet.h"
#include "shell/CommonFun.h"
#include "shell/FormRegistry.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QTimer>

namespace sp {
namespace {
const FormRegistrar<TfrmBasUnit> kReg(QStringLiteral("TfrmBasUnit"));
}

TfrmBasUnit::TfrmBasUnit(QWidget* parent) : TfrmInfoBase(parent)
{
    setWindowTitle(QStringLiteral("计量单位"));
    grdUnit = new DBGrid(ClientArea);
    grdUnit->setObjectName(QStringLiteral("grdUnit"));
    edtName = new DBEdit(ClientArea);
    edtName->setObjectName(QStringLiteral("edtName"));
    edtNotes = new DBEdit(ClientArea);
    edtNotes->setObjectName(QStringLiteral("edtNotes"));
    auto* pane = new QWidget(ClientArea);
    auto* form = new QFormLayout(pane);
    form->addRow(QStringLiteral("单位名称"), edtName);
    form->addRow(QStringLiteral("备注"), edtNotes);
    auto* box = new QHBoxLayout(ClientArea);
    box->addWidget(grdUnit, 1);
    box->addWidget(pane, 2);

    QBaseInfo->setSql(QStringLiteral("select * from BasUnit order by fID"));
    QBaseInfo->setUpdateTable(QStringLiteral("BasUnit"), {QStringLiteral("fID")});
    TableName = QStringLiteral("BasUnit");
    // Focus is set through a zero-delay single shot, so it happens after the insert's own
    // processing returns. With edtName as context, the call is dropped if the edit has been
    // destroyed by then.
    QBaseInfo->afterInsert = [this](DataSet&) {
        QTimer::singleShot(0, edtName, [this] { edtName->setFocus(); });
    };
    FormCreate();
    // Every field except fName is hidden, so the grid shows one column; fNotes is still edited
    // through edtNotes.
    for (Field* f : QBaseInfo->fields())
        f->setVisible(f->name() == QLatin1String("fName"));
    // setReadOnly(false) makes fName writable for edtName.
    QBaseInfo->field(QStringLiteral("fName")).setDisplayLabel(QStringLiteral("单位名称")).setReadOnly(false);
    grdUnit->setDataSet(QBaseInfo);
    grdUnit->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    edtName->bind(dsBaseInfo, QStringLiteral("fName"));
    edtNotes->bind(dsBaseInfo, QStringLiteral("fNotes"));
}

bool TfrmBasUnit::QBaseInfoBeforePost()
{
    // On insert the key is passed as a null QVariant, so checkUnit gets no key for a row not yet
    // saved. On edit it gets the current fID.
    const QString refusal = items::checkUnit(
        QBaseInfo->database(),
        QBaseInfo->state() == DataSet::Insert ? QVariant() : QBaseInfo->value(QStringLiteral("fID")),
        QBaseInfo->value(QStringLiteral("fName")).toString());
    if (!refusal.isEmpty()) {
        ShowTip(refusal);
        return false;
    }
    // The unit check runs before the base class checks, the reverse of the order in
    // TfrmBasTransit.
    return TfrmInfoBase::QBaseInfoBeforePost();
}

void TfrmBasUnit::acDeleteExecute()
{
    // If the dataset is closed or empty, nothing can be deleted and no query is made.
    if (!QBaseInfo->isActive() || QBaseInfo->isEmpty())
        return;
    const QString refusal =
        items::unitDeleteRefusal(QBaseInfo->database(), QBaseInfo->value(QStringLiteral("fID")).toInt());
    if (!refusal.isEmpty()) {
        ShowTip(refusal);
        return;
    }
    TfrmInfoBase::acDeleteExecute();
}

} // namespace sp
