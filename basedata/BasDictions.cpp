/*
 * Builds the dictionary window, with a master grid and edit pane over BasDictMas on the left and
 * an editable grid of BasDictDet entries with its own toolbar on the right. Each master scroll,
 * open, insert or cancel calls openDetail, which reloads the entries by fMasID unless an entry is
 * still being typed. updateDetailActions sets the entry actions from the state of both datasets.
 * Saving the master also posts a pending entry. A dictionary with entries cannot be deleted, and
 * names and codes must be unique among dictionaries.
 */
#include "basedata/BasDictions.h"

#include "basedata/BaseDataOps.h"
#include "basedata/PaneBuilder.h"
#include "platform/DBControls.h"
#include "platform/DBGrid.h"
#include "platform/DataSet.h"
#include "shell/CommonFun.h"
#include "shell/DataModule.h"
#include "shell/FormRegistry.h"

#include <QAction>
#include <QGroupBox>
#include <QSplitter>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace sp {
namespace {
static FormRegistrar<TfrmBasDictions> reg(QStringLiteral("TfrmBasDictions"));
} // namespace

TfrmBasDictions::TfrmBasDictions(QWidget* parent) : TfrmInfoBase(parent)
{
    setObjectName(QStringLiteral("frmBasDictions"));
    setWindowTitle(QStringLiteral("数据字典"));
    resize(860, 560);
    auto* split = new QSplitter(Qt::Horizontal, ClientArea);
    auto* left = new QSplitter(Qt::Vertical, split);
    grdDict = new DBGrid(left);
    grdDict->setObjectName(QStringLiteral("grdDict"));
    auto* pane = new QWidget(left);
    pane->setObjectName(QStringLiteral("pnlEdit"));
    pane->setMinimumHeight(120);
    left->addWidget(grdDict);
    left->addWidget(pane);
    left->setSizes({320, 130});

    auto* detail = new QGroupBox(QStringLiteral("数据明细"), split);
    detail->setObjectName(QStringLiteral("gbDetail"));
    auto* dbox = new QVBoxLayout(detail);
    tbDetail = new QToolBar(detail);
    tbDetail->setObjectName(QStringLiteral("tbDetail"));
    tbDetail->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Each toolbar action runs its member function through runCommand; fn is a pointer to a member
    // function with no arguments, called on this.
    auto make = [this](const char* name, const char* caption, auto fn) {
        auto* a = tbDetail->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this, fn] { runCommand([this, fn] { (this->*fn)(); }); });
        return a;
    };
    acDetNew = make("acDetNew", "新增", &TfrmBasDictions::acDetNewExecute);
    acDetDelete = make("acDetDelete", "删除", &TfrmBasDictions::acDetDeleteExecute);
    // Save is connected without runCommand, so a failing post is handled only by the catches
    // inside acDetSaveExecute.
    acDetSave = tbDetail->addAction(QStringLiteral("保存"));
    acDetSave->setObjectName(QStringLiteral("acDetSave"));
    connect(acDetSave, &QAction::triggered, this, [this] { acDetSaveExecute(); });
    acDetCancel = make("acDetCancel", "取消", &TfrmBasDictions::acDetCancelExecute);
    grdDetail = new DBGrid(detail);
    grdDetail->setObjectName(QStringLiteral("grdDetail"));
    dbox->addWidget(tbDetail);
    dbox->addWidget(grdDetail, 1);
    split->addWidget(left);
    split->addWidget(detail);
    split->setSizes({420, 420});
    auto* box = new QVBoxLayout(ClientArea);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(split);

    PaneBuilder b(pane, dsBaseInfo);
    edtCode =
        b.edit(QStringLiteral("fCode"), QStringLiteral("编号"), QStringLiteral("edtCode"), 0, 0, 30, true);
    edtName =
        b.edit(QStringLiteral("fName"), QStringLiteral("名称"), QStringLiteral("edtName"), 0, 1, 50, true);
    edtNotes =
        b.edit(QStringLiteral("fNotes"), QStringLiteral("备注"), QStringLiteral("edtNotes"), 0, 2, 200);

    // The entries use the same connection as the master and are written back to BasDictDet keyed
    // by fID.
    QDetail = new DataSet(dm().adoERP, this);
    QDetail->setObjectName(QStringLiteral("QDetail"));
    QDetail->defineField(QStringLiteral("fCode")).setDisplayLabel(QStringLiteral("编号"));
    QDetail->defineField(QStringLiteral("fName")).setDisplayLabel(QStringLiteral("名称"));
    QDetail->defineField(QStringLiteral("fNotes")).setDisplayLabel(QStringLiteral("备注"));
    QDetail->setUpdateTable(QStringLiteral("BasDictDet"), {QStringLiteral("fID")});
    // A new entry takes the current dictionary's fID in both fMasID and fDictMasID; fMasID is the
    // column openDetail filters on.
    QDetail->onNewRecord = [this](DataSet& ds) {
        const QVariant mas = QBaseInfo->value(QStringLiteral("fID"));
        ds.setValue(QStringLiteral("fMasID"), mas);
        ds.setValue(QStringLiteral("fDictMasID"), mas);
    };
    // After each open the three key columns are hidden and the actions are refreshed for the newly
    // loaded list.
    QDetail->afterOpen = [this](DataSet& ds) {
        for (const char* hidden : {"fID", "fMasID", "fDictMasID"})
            if (Field* f = ds.findField(QString::fromLatin1(hidden)))
                f->setVisible(false);
        updateDetailActions();
    };
    // State and row changes of the entries keep the toolbar and the grid's edit triggers in step.
    connect(QDetail, &DataSet::stateChanged, this, [this] { updateDetailActions(); });
    connect(QDetail, &DataSet::currentRowChanged, this, [this] { updateDetailActions(); });
    grdDetail->setDataSet(QDetail);
    grdDetail->model()->setColumns(
        {QStringLiteral("fCode"), QStringLiteral("fName"), QStringLiteral("fNotes")});
    connect(grdDetail, &DBGrid::errorOccurred, this, [](const QString& m) { ShowTip(m); });

    QBaseInfo->defineField(QStringLiteral("fCode")).setDisplayLabel(QStringLiteral("编号"));
    QBaseInfo->defineField(QStringLiteral("fName")).setDisplayLabel(QStringLiteral("名称"));
    QBaseInfo->defineField(QStringLiteral("fNotes")).setDisplayLabel(QStringLiteral("备注"));
    QBaseInfo->setSql(QStringLiteral("select * from BasDictMas order by fCode"));
    QBaseInfo->setUpdateTable(QStringLiteral("BasDictMas"), {QStringLiteral("fID")});
    // Moving to another dictionary, or reopening the master, reloads its entries.
    QBaseInfo->afterScroll = [this](DataSet&) { openDetail(); };
    QBaseInfo->afterOpen = [this](DataSet&) { openDetail(); };
    // A new dictionary has no entries yet; its list is empty.
    QBaseInfo->afterInsert = [this](DataSet&) { openDetail(); };
    // A pending entry is cancelled before the reload. Without this, openDetail would return early
    // while QDetail is editing and leave the old entries showing.
    QBaseInfo->afterCancel = [this](DataSet&) {
        if (QDetail->isEditing())
            QDetail->cancel();
        openDetail();
    };
    grdDict->setDataSet(QBaseInfo);
    grdDict->model()->setColumns(
        {QStringLiteral("fCode"), QStringLiteral("fName"), QStringLiteral("fNotes")});
    // The master grid is read-only; a dictionary is edited in the pane below it.
    grdDict->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // FormCreate runs with TableName set to BasDictMas; it is cleared only afterwards.
    TableName = QStringLiteral("BasDictMas");
    FormCreate();
    // Dictionaries are numbered by the server.
    TableName.clear();
    QBaseInfo->setKeyGenerator({});
    // Opens the entry list for the master row current after setup.
    openDetail();
}

// Reopens the entry list for the current dictionary. When the master is closed, empty or in
// Insert, the query runs with -1 instead of a row's fID. The list is still opened, so the grid
// keeps its columns.
void TfrmBasDictions::openDetail()
{
    if (QDetail->isEditing())
        return; // the entry being typed stays until it is saved or cancelled
    QDetail->close();
    qint64 id = -1;
    if (QBaseInfo->isActive() && QBaseInfo->state() != DataSet::Insert && !QBaseInfo->isEmpty())
        id = QBaseInfo->field(QStringLiteral("fID")).asInteger();
    QDetail->setSql(QStringLiteral("select * from BasDictDet where fMasID = ? order by fCode"), {id});
    QDetail->open();
}

// Save and cancel need a pending entry. Delete needs at least one row and nothing pending. The
// grid takes typing while the master is in Edit or an entry is pending; otherwise it is read-only.
void TfrmBasDictions::updateDetailActions()
{
    const bool editing = QDetail->isEditing();
    // Entries are added only to a dictionary that is saved and being edited.
    acDetNew->setEnabled(QBaseInfo->state() == DataSet::Edit && !editing);
    acDetSave->setEnabled(editing);
    acDetCancel->setEnabled(editing);
    acDetDelete->setEnabled(!editing && QDetail->isActive() && !QDetail->isEmpty());
    grdDetail->view()->setEditTriggers(QBaseInfo->state() == DataSet::Edit || editing
                                           ? QAbstractItemView::AllEditTriggers
                                           : QAbstractItemView::NoEditTriggers);
}

// The null checks cover state changes that arrive before the constructor has created acDetNew and
// QDetail.
void TfrmBasDictions::dsBaseInfoStateChange()
{
    TfrmInfoBase::dsBaseInfoStateChange();
    if (acDetNew && QDetail)
        updateDetailActions();
}

// The Edit check repeats the enabling rule, so a trigger in any other master state adds nothing;
// the new row's master ids come from onNewRecord.
void TfrmBasDictions::acDetNewExecute()
{
    if (QBaseInfo->state() != DataSet::Edit)
        return;
    QDetail->append();
    grdDetail->view()->setFocus();
}

// A pending entry must be saved or cancelled before any row can be deleted; the delete runs only
// after the user confirms.
void TfrmBasDictions::acDetDeleteExecute()
{
    if (!QDetail->isActive() || QDetail->isEmpty() || QDetail->isEditing())
        return;
    if (AskYesNo(QStringLiteral("您确定要删除此明细数据吗?")))
        QDetail->remove();
}

// Returns true at once when nothing is pending. Abort returns false without a message.
// DataSetError shows its own text. DbError is logged with its detail and a short message is shown.
// After a post that threw nothing, true only if QDetail actually left editing.
bool TfrmBasDictions::acDetSaveExecute()
{
    if (!QDetail->isEditing())
        return true;
    try {
        QDetail->post();
    } catch (const Abort&) {
        return false;
    } catch (const DataSetError& e) {
        ShowTip(e.message());
        return false;
    } catch (const DbError& e) {
        WriteLog(QStringLiteral("保存失败: ") + e.message());
        ShowTip(QStringLiteral("保存失败"));
        return false;
    }
    return !QDetail->isEditing();
}

void TfrmBasDictions::acDetCancelExecute()
{
    if (QDetail->isEditing())
        QDetail->cancel();
}

// Refused while the master is edited. Whether entries exist is asked of the database by the
// dictionary's fID before the base delete runs.
void TfrmBasDictions::acDeleteExecute()
{
    if (!QBaseInfo->isActive() || QBaseInfo->isEmpty() || QBaseInfo->isEditing())
        return;
    if (basedata::dictionaryHasEntries(dm().adoERP, QBaseInfo->field(QStringLiteral("fID")).asInteger())) {
        ShowTip(QStringLiteral("此分类有明细数据,不能删除"));
        return;
    }
    TfrmInfoBase::acDeleteExecute();
}

// The base check runs first, then empty code and empty name, then duplicate name, then duplicate
// code. When both a name and a code repeat, only the name message shows. fID <> ? keeps an edited
// row from matching itself.
bool TfrmBasDictions::QBaseInfoBeforePost()
{
    if (!TfrmInfoBase::QBaseInfoBeforePost())
        return false;
    const QString code = QBaseInfo->field(QStringLiteral("fCode")).asString();
    const QString name = QBaseInfo->field(QStringLiteral("fName")).asString();
    if (code.trimmed().isEmpty()) {
        ShowTip(QStringLiteral("编号不能为空，请重新输入!"));
        return false;
    }
    if (name.trimmed().isEmpty()) {
        ShowTip(QStringLiteral("名称不能为空，请重新输入!"));
        return false;
    }
    const qint64 id = QBaseInfo->field(QStringLiteral("fID")).asInteger();
    if (SqlHasRows(QStringLiteral("select 1 from BasDictMas where fID <> ? and fName = ?"), {id, name})) {
        ShowTip(QStringLiteral("名称不能重复,请重新输入!"));
        return false;
    }
    if (SqlHasRows(QStringLiteral("select 1 from BasDictMas where fID <> ? and fCode = ?"), {id, code})) {
        ShowTip(QStringLiteral("编号不能重复,请重新输入!"));
        return false;
    }
    return true;
}

// After the base handling, a pending entry is posted as well. If that post fails, the method
// stops, so the typed entry stays on screen and is not reloaded away. Otherwise the entries are
// reloaded once the master is back in Browse.
void TfrmBasDictions::QBaseInfoAfterPost()
{
    TfrmInfoBase::QBaseInfoAfterPost();
    // The entry being typed goes with the dictionary.
    if (QDetail->isEditing() && !acDetSaveExecute())
        return;
    if (QBaseInfo->isActive() && QBaseInfo->state() == DataSet::Browse)
        openDetail();
}

} // namespace sp
