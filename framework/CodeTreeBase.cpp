/*
 * A base-information window for a code tree. The tree (kvTree, over QBaseInfo) sits on the left
 * and a pane of edits on the right, both built from a CodeTreeDef by setup(), which must run
 * before the window is used. QBaseInfo usually holds only the entry chosen in the tree
 * (singleSql); a find reopens it over the whole kind (listSql), and the tree then follows the
 * record found. Three actions add a top-level entry, make the current entry top-level, or add a
 * child whose code comes from its parent's code, which is carried through the cached
 * CurID/CurCode. Saving checks the code and name and that the code is unique, and locks the
 * parent; deleting is refused while an entry has children or is in use.
 */
#include "framework/CodeTreeBase.h"

#include "framework/DBTreeView.h"
#include "platform/DBControls.h"
#include "platform/DataSet.h"
#include "platform/Dialect.h"
#include "shell/CommonFun.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace sp {

TfrmCodeTreeBase::TfrmCodeTreeBase(QWidget* parent) : TfrmInfoBase(parent)
{
    resize(720, 480);
    // The tree starts 220 wide and the right side 500; only the right side grows when the window
    // is resized.
    m_splitter = new QSplitter(Qt::Horizontal, ClientArea);
    m_splitter->setObjectName(QStringLiteral("Splitter1"));
    kvTree = new TkvDBTreeView(m_splitter);
    kvTree->setObjectName(QStringLiteral("kvTree"));
    kvTree->DataSource = QBaseInfo;
    auto* right = new QWidget(m_splitter);
    right->setObjectName(QStringLiteral("pnlRight"));
    m_splitter->addWidget(kvTree);
    m_splitter->addWidget(right);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({220, 500});
    auto* box = new QVBoxLayout(ClientArea);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_splitter);

    // Each tree action runs its handler through runCommand, as the tree's own change signal does.
    auto makeAction = [this](const char* name, void (TfrmCodeTreeBase::*fn)()) {
        auto* a = new QAction(this);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this, fn] { runCommand([this, fn] { (this->*fn)(); }); });
        return a;
    };
    acParent = makeAction("acParent", &TfrmCodeTreeBase::acParentExecute);
    acSelf = makeAction("acSelf", &TfrmCodeTreeBase::acSelfExecute);
    acChild = makeAction("acChild", &TfrmCodeTreeBase::acChildExecute);
    auto* buttons = new QWidget(right);
    buttons->setObjectName(QStringLiteral("pnlButtons"));
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(8, 6, 8, 6);
    // Each button copies its action's enabled state and text whenever the action changes, so the
    // texts set later in setup and the enabling in dsBaseInfoStateChange reach the buttons.
    auto makeButton = [&](QAction* a, const char* name) {
        auto* b = new QPushButton(buttons);
        b->setObjectName(QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, a, &QAction::trigger);
        connect(a, &QAction::changed, b, [a, b] {
            b->setEnabled(a->isEnabled());
            b->setText(a->text());
        });
        row->addWidget(b);
        return b;
    };
    bbtParent = makeButton(acParent, "bbtParent");
    bbtSelf = makeButton(acSelf, "bbtSelf");
    bbtChild = makeButton(acChild, "bbtChild");
    row->addStretch(1);
    m_pane = new QWidget(right);
    m_pane->setObjectName(QStringLiteral("pnlEdit"));
    auto* rbox = new QVBoxLayout(right);
    rbox->setContentsMargins(0, 0, 0, 0);
    rbox->addWidget(buttons);
    rbox->addWidget(m_pane, 1);

    // Entries are added through the three tree actions only.
    ToolBar->removeAction(acNew);
    // A tree selection reloads the pane through kvTreeChange.
    connect(kvTree, &TkvDBTreeView::OnChange, this, [this] { runCommand([this] { kvTreeChange(); }); });
    // Moving through the found records moves the tree along.
    connect(QBaseInfo, &DataSet::currentRowChanged, this, [this] {
        if (QBaseInfo->isFiltered())
            followRecord();
    });
}

TfrmCodeTreeBase::~TfrmCodeTreeBase() = default;

// Rows are 34 pixels apart from y 16, so row 2 is at y 84. The label's name is the edit's name
// without its first three characters: "edtCode" gives "lblCode". Required fields get a tinted
// background.
DBEdit* TfrmCodeTreeBase::addField(const QString& field, const QString& label, const QString& name, int row,
                                   bool required)
{
    // Placed by position, as designed forms are, so the layout design mode can move them.
    auto* lbl = new QLabel(label, m_pane);
    lbl->setObjectName(QStringLiteral("lbl") + name.mid(3));
    lbl->setGeometry(16, 16 + row * 34, 80, 24);
    auto* e = new DBEdit(m_pane);
    e->setObjectName(name);
    e->setGeometry(100, 16 + row * 34, 300, 24);
    if (required)
        e->setStyleSheet(QStringLiteral("QLineEdit { background: #fff8c0; }"));
    e->bind(dsBaseInfo, field);
    return e;
}

// Field order in the pane is fixed: code, name, then def.extras in order, then notes last.
void TfrmCodeTreeBase::setup(const CodeTreeDef& def)
{
    m_def = def;
    setObjectName(def.formName);
    setWindowTitle(def.caption);
    TableName = def.tableName;
    acParent->setText(def.btnParent);
    acSelf->setText(def.btnSelf);
    acChild->setText(def.btnChild);

    int row = 0;
    edtCode =
        addField(QStringLiteral("fCode"), QStringLiteral("编号"), QStringLiteral("edtCode"), row++, true);
    edtName =
        addField(QStringLiteral("fName"), QStringLiteral("名称"), QStringLiteral("edtName"), row++, true);
    for (const auto& x : def.extras)
        extraEdits << addField(x.field, x.label, x.name, row++, false);
    edtNotes =
        addField(QStringLiteral("fNotes"), QStringLiteral("备注"), QStringLiteral("edtNotes"), row++, false);
    edtCode->setMaxLength(50);
    edtName->setMaxLength(50);
    edtNotes->setMaxLength(200);

    // "设为基类" makes the entry top-level and saves it, as acSelfExecute does.
    if (def.baseClassMenu) {
        pmBaseClass = kvTree->AnPopMenu()->addAction(QStringLiteral("设为基类"));
        pmBaseClass->setObjectName(QStringLiteral("pmBaseClass"));
        connect(pmBaseClass, &QAction::triggered, this, [this] {
            runCommand([this] {
                if (!QBaseInfo->isActive() || QBaseInfo->isEmpty())
                    return;
                if (!QBaseInfo->isEditing())
                    QBaseInfo->edit();
                QBaseInfo->setValue(QStringLiteral("fParentID"), 0);
                acSaveExecute();
            });
        });
    }

    // Labelled fields are what the search dialog offers.
    QBaseInfo->defineField(QStringLiteral("fCode")).setDisplayLabel(QStringLiteral("编号"));
    QBaseInfo->defineField(QStringLiteral("fName")).setDisplayLabel(QStringLiteral("名称"));
    QBaseInfo->defineField(QStringLiteral("fNotes")).setDisplayLabel(QStringLiteral("备注"));
    // Labels of the extra fields lose their spaces when used as search labels.
    for (const auto& x : def.extras)
        QBaseInfo->defineField(x.field).setDisplayLabel(QString(x.label).remove(QLatin1Char(' ')));
    // listSql has a "fCp = ?" only when the kind is set, and kindParams supplies exactly that one
    // parameter.
    QBaseInfo->setSql(listSql(), kindParams());
    QBaseInfo->setUpdateTable(def.tableName, {QStringLiteral("fID")});
    // The cache is filled from the entry shown before append replaces it. acChildExecute relies on
    // this to know the parent.
    QBaseInfo->beforeInsert = [this](DataSet&) {
        fillCache();
        return true;
    };
    QBaseInfo->afterInsert = [this](DataSet&) {
        // Focus is moved on a zero-delay timer, that is, once the current event has finished.
        QTimer::singleShot(0, edtCode, [e = edtCode] { e->setFocus(); });
    };
    // def.defaults are applied last, so they override the parent, parent code and kind set above.
    QBaseInfo->onNewRecord = [this](DataSet& ds) {
        ds.setValue(QStringLiteral("fParentID"), 0);
        if (m_def.hasParentCode)
            ds.setValue(QStringLiteral("fParentCode"), QStringLiteral(""));
        if (!m_def.kind.isEmpty())
            ds.setValue(QStringLiteral("fCp"), m_def.kind);
        for (const auto& d : m_def.defaults)
            ds.setValue(d.first, d.second);
    };
    // Another user may add a child, or delete the parent, between the check
    // and the write: both writes lock the entry the other one changes, and
    // check again inside their transaction.
    QBaseInfo->whilePosting = [this](DataSet& ds) {
        const qint64 parentId = ds.field(QStringLiteral("fParentID")).asInteger();
        if (parentId != 0 && !lockEntry(parentId))
            throw DataSetError(QStringLiteral("上级类别已被其他用户删除，请刷新后再试"));
    };
    // The entry is locked before its children are counted, so a child being posted, which locks
    // this entry as its parent, waits for the delete or is seen by it.
    QBaseInfo->whileDeleting = [this](DataSet& ds) {
        const qint64 id = ds.field(QStringLiteral("fID")).asInteger();
        lockEntry(id);
        if (hasChildren(id))
            throw DataSetError(QStringLiteral("请先删除子类"));
    };
    // The code's change event refills the cache from the record being edited.
    QBaseInfo->afterOpen = [this](DataSet& ds) {
        if (Field* f = ds.findField(QStringLiteral("fCode")))
            f->onChange = [this](Field&) { fillCache(); };
    };

    kvTree->DataName = def.dataName;
    kvTree->BuildTree();
    FormCreate();
}

// One parameter, matching the "fCp = ?" that selectSql writes when a kind is set.
QVariantList TfrmCodeTreeBase::kindParams() const
{
    return m_def.kind.isEmpty() ? QVariantList{} : QVariantList{m_def.kind};
}

QString TfrmCodeTreeBase::listSql() const
{
    return selectSql(false);
}

QString TfrmCodeTreeBase::singleSql() const
{
    return selectSql(true);
}

// Conditions are written in a fixed order, kind first and id last, matching kindParams() plus the
// id that kvTreeChange appends. Example, with a kind, a flag and single set: "... where fCp = ?
// and fFlag <> 'X' and fID = ? order by fCode".
QString TfrmCodeTreeBase::selectSql(bool single) const
{
    QStringList where;
    if (!m_def.kind.isEmpty())
        where << QStringLiteral("fCp = ?");
    if (m_def.hasFlag)
        where << QStringLiteral("fFlag <> 'X'");
    if (!m_def.filter.isEmpty())
        where << QStringLiteral("(") + m_def.filter + QStringLiteral(")");
    if (single)
        where << QStringLiteral("fID = ?");
    return QStringLiteral("select *, fCode || ' ' || fName as fCN from ") +
           checkedIdentifier(m_def.tableName) +
           (where.isEmpty() ? QString() : QStringLiteral(" where ") + where.join(QStringLiteral(" and "))) +
           QStringLiteral(" order by fCode");
}

// Skipped when there is nothing to read. An empty query that is being edited, such as the first
// entry being appended, is still read.
void TfrmCodeTreeBase::fillCache()
{
    if (!QBaseInfo->isActive() || (QBaseInfo->isEmpty() && !QBaseInfo->isEditing()))
        return;
    CurID = QBaseInfo->field(QStringLiteral("fID")).asInteger();
    CurParentID = QBaseInfo->field(QStringLiteral("fParentID")).asInteger();
    CurCode = QBaseInfo->field(QStringLiteral("fCode")).asString();
    if (m_def.hasParentCode)
        CurParentCode = QBaseInfo->field(QStringLiteral("fParentCode")).asString();
}

// --- the tree ----------------------------------------------------------------------

void TfrmCodeTreeBase::followRecord()
{
    // The flag stops re-entry. selectNode fires the tree's change signal, and kvTreeChange returns
    // early while the flag is set, so the found set is not replaced by a single-entry query.
    if (m_followingRecord || !QBaseInfo->isActive() || QBaseInfo->isEditing())
        return;
    m_followingRecord = true;
    const auto done = qScopeGuard([this] { m_followingRecord = false; });
    if (QBaseInfo->isEmpty()) {
        // Nothing found: no node stays highlighted, so any node can be chosen.
        kvTree->setCurrentItem(nullptr);
        return;
    }
    kvTree->selectNode(QBaseInfo->field(QStringLiteral("fID")).asString());
}

// Replaces the pane's query with the one entry chosen in the tree.
void TfrmCodeTreeBase::kvTreeChange()
{
    if (m_followingRecord)
        return; // the tree is being moved to the record, not the other way round
    const QString id = kvTree->GetNodeValue(QStringLiteral("fID"));
    if (id.isEmpty())
        return; // nothing selected (the tree is being cleared): the pane stays
    // Showing another entry closes the query: a change being typed is settled first.
    if (QBaseInfo->isEditing() && !CheckSaved())
        return;
    QBaseInfo->close();
    // Choosing a node ends a find: its filter would hide the entry chosen.
    QBaseInfo->clearFilter();
    QVariantList params = kindParams();
    params << id.toLongLong();
    QBaseInfo->setSql(singleSql(), params);
    QBaseInfo->open();
    if (!QBaseInfo->isEmpty())
        fillCache();
}

// --- the three tree actions ------------------------------------------------------------

void TfrmCodeTreeBase::acParentExecute()
{
    // onNewRecord sets fParentID to 0, so the new entry is top-level.
    QBaseInfo->append(); // a new record is top-level (onNewRecord)
}

void TfrmCodeTreeBase::acSelfExecute()
{
    if (QBaseInfo->isEmpty())
        return;
    if (QBaseInfo->state() == DataSet::Browse)
        QBaseInfo->edit();
    QBaseInfo->setValue(QStringLiteral("fParentID"), 0);
    // The save re-reads the entry and rebuilds the tree (QBaseInfoAfterPost).
    acSaveExecute();
}

// Order matters: append fills the cache from the shown entry, and setting fCode then refills it
// from the new record, so the parent's id and code must be copied first.
void TfrmCodeTreeBase::acChildExecute()
{
    QBaseInfo->append(); // fills the cache from the entry shown
    // Taken now: setting the code refills the cache from the new record.
    const qint64 parentId = CurID;
    const QString parentCode = CurCode;
    QBaseInfo->setValue(QStringLiteral("fParentID"), parentId);
    if (m_def.hasParentCode)
        QBaseInfo->setValue(QStringLiteral("fParentCode"), parentCode);
    QBaseInfo->setValue(QStringLiteral("fCode"),
                        NextChildCode(m_def.tableName, QStringLiteral("fCode"), parentCode, 2));
    edtCode->setFocus();
    // The cursor goes to the end of the proposed code so that the user can extend it.
    edtCode->setCursorPosition(int(edtCode->text().size()));
}

// --- saving and deleting ------------------------------------------------------------------

bool TfrmCodeTreeBase::QBaseInfoBeforePost()
{
    // Rejects an empty code or name, then any other live entry with the same code. Example,
    // editing entry 7 with code "01" and no kind or flag: "select 1 from T where fID <> ? and
    // fCode = ?" with {7, "01"}. The fID condition is added only for an entry that already has an
    // id.
    if (!TfrmInfoBase::QBaseInfoBeforePost())
        return false;
    const QString code = QBaseInfo->field(QStringLiteral("fCode")).asString().trimmed();
    if (code.isEmpty()) {
        ShowTip(m_def.msgCodeEmpty);
        return false;
    }
    if (QBaseInfo->field(QStringLiteral("fName")).asString().trimmed().isEmpty()) {
        ShowTip(m_def.msgNameEmpty);
        return false;
    }
    QStringList where;
    QVariantList params;
    if (m_def.hasFlag)
        where << QStringLiteral("fFlag <> 'X'");
    if (m_def.uniquePerKind && !m_def.kind.isEmpty()) {
        where << QStringLiteral("fCp = ?");
        params << m_def.kind;
    }
    const Field& id = QBaseInfo->field(QStringLiteral("fID"));
    if (!id.isNull()) {
        where << QStringLiteral("fID <> ?");
        params << id.asInteger();
    }
    where << QStringLiteral("fCode = ?");
    params << QBaseInfo->field(QStringLiteral("fCode")).asString();
    if (SqlHasRows(QStringLiteral("select 1 from ") + checkedIdentifier(m_def.tableName) +
                       QStringLiteral(" where ") + where.join(QStringLiteral(" and ")),
                   params)) {
        ShowTip(m_def.msgCodeRepeat);
        return false;
    }
    return true;
}

// The flag keeps a nested call from rebuilding the tree again. It is reset before a thrown error
// is passed on, so later posts still rebuild.
void TfrmCodeTreeBase::QBaseInfoAfterPost()
{
    TfrmInfoBase::QBaseInfoAfterPost();
    if (m_afterPostRunning)
        return;
    m_afterPostRunning = true;
    // The id is taken before the rebuild, which can move or reopen the query.
    const QString id = QBaseInfo->isEmpty() ? QString() : QBaseInfo->field(QStringLiteral("fID")).asString();
    try {
        kvTree->BuildTree();
        // Back on the entry just saved, tree and pane alike (the pane's query
        // may have been the parent's, from which a child was added); choosing
        // the node re-reads it. An entry the tree does not show is re-read here.
        if (id.isEmpty() || !kvTree->selectNode(id))
            acRefreshExecute();
    } catch (...) {
        m_afterPostRunning = false;
        throw;
    }
    m_afterPostRunning = false;
}

// Runs the backend's row-locking select on the entry. It returns true only when the row exists,
// and the lock lasts for the caller's transaction.
bool TfrmCodeTreeBase::lockEntry(qint64 id)
{
    Database& db = QBaseInfo->database();
    return db.hasRows(QStringLiteral("select fID from ") + checkedIdentifier(m_def.tableName) +
                          QStringLiteral(" where fID = ?") + dialect::lockRows(db.backend()),
                      {id});
}

// Children are counted within the window's kind only, when a kind is set.
bool TfrmCodeTreeBase::hasChildren(qint64 id)
{
    QString childSql =
        QStringLiteral("select 1 from ") + checkedIdentifier(m_def.tableName) + QStringLiteral(" where ");
    QVariantList params;
    if (!m_def.kind.isEmpty()) {
        childSql += QStringLiteral("fCp = ? and ");
        params << m_def.kind;
    }
    childSql += QStringLiteral("fParentID = ?");
    params << id;
    return QBaseInfo->database().hasRows(childSql, params);
}

// usageSql takes the entry's id as its only parameter. After the base delete, the tree is rebuilt
// so the deleted node disappears.
void TfrmCodeTreeBase::acDeleteExecute()
{
    if (!QBaseInfo->isActive() || QBaseInfo->isEmpty())
        return;
    const qint64 id = QBaseInfo->field(QStringLiteral("fID")).asInteger();
    // Told before the question; the delete itself checks again.
    if (hasChildren(id)) {
        ShowTip(QStringLiteral("请先删除子类"));
        return;
    }
    if (!m_def.usageSql.isEmpty() && SqlHasRows(m_def.usageSql, {id})) {
        ShowTip(m_def.msgInUse);
        return;
    }
    TfrmInfoBase::acDeleteExecute();
    kvTree->BuildTree();
}

// The query may hold a single entry picked in the tree, so it is reset to the whole kind before
// the find filters it.
void TfrmCodeTreeBase::acFindExecute()
{
    if (!CheckSaved())
        return;
    // The find re-opens the query with its filter: over the whole kind again.
    QBaseInfo->setSql(listSql(), kindParams());
    TfrmInfoBase::acFindExecute();
    if (QBaseInfo->isFiltered())
        followRecord();
}

// forceNewEnabled keeps acNew enabled even though it is not on the toolbar, and the three tree
// actions are enabled exactly when acNew is.
void TfrmCodeTreeBase::dsBaseInfoStateChange()
{
    TfrmInfoBase::dsBaseInfoStateChange();
    if (m_def.forceNewEnabled)
        acNew->setEnabled(true);
    const bool on = acNew->isEnabled();
    for (QAction* a : {acParent, acSelf, acChild})
        a->setEnabled(on);
}

} // namespace sp
