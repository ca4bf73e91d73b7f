/*
 * A QTreeWidget that loads an id, parent and text hierarchy from a table in one query and links it
 * in memory. Each item stores its id, parent id and text in user roles, which nodeRecord,
 * GetNodeValue and findNode read back. The pop-up menu's add, add child, delete and edit commands
 * touch only the items shown, not the table. A current-item change is re-emitted as OnChange;
 * BuildTree blocks signals while it fills the tree.
 */
#include "framework/DBTreeView.h"

#include "platform/DataSet.h"
#include "shell/CommonFun.h"

#include <QHash>
#include <QMenu>
#include <QMouseEvent>

namespace sp {
namespace {

constexpr int kIdRole = Qt::UserRole;
constexpr int kParentRole = Qt::UserRole + 1;
constexpr int kTextRole = Qt::UserRole + 2;

QString asKeyText(const QVariant& v)
{
    // Keys come back as integers or as decimal texts depending on the driver;
    // either way the node carries the plain decimal text.
    bool ok = false;
    // A value toLongLong cannot read keeps its text, and a null value gives an empty text. So only
    // rows whose parent key reads as 0 become top-level.
    const qlonglong n = v.toLongLong(&ok);
    return ok ? QString::number(n) : v.toString();
}

} // namespace

TkvDBTreeView::TkvDBTreeView(QWidget* parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("AnPopMenu"));
    const struct {
        const char* name;
        const char* caption;
        void (TkvDBTreeView::*slot)();
    } items[] = {
        {"appendnode", "添加节点", &TkvDBTreeView::appendNode},
        {"appendchildnode", "添加子节点", &TkvDBTreeView::appendChildNode},
        {"deletenode", "删除节点", &TkvDBTreeView::deleteNode},
        {"modifynode", "修改节点", &TkvDBTreeView::modifyNode},
        {"zknode", "展开节点", &TkvDBTreeView::expandNodes},
        {"dqnode", "叠起节点", &TkvDBTreeView::collapseNodes},
    };
    for (const auto& it : items) {
        // Each action's object name is the Latin-1 identifier, and its caption is the UTF-8 text.
        QAction* a = m_menu->addAction(QString::fromUtf8(it.caption), this, it.slot);
        a->setObjectName(QString::fromLatin1(it.name));
    }
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { m_menu->popup(viewport()->mapToGlobal(p)); });
    // OnChange receives the new current item, which is null once the tree is cleared.
    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* now, QTreeWidgetItem*) { emit OnChange(now); });
}

TkvDBTreeView::~TkvDBTreeView() = default;

QTreeWidgetItem* TkvDBTreeView::makeItem(const TMyTree& rec)
{
    auto* item = new QTreeWidgetItem(QStringList{rec.Text});
    item->setData(0, kIdRole, rec.ID);
    item->setData(0, kParentRole, rec.ParentID);
    item->setData(0, kTextRole, rec.Text);
    // Items are editable so that modifyNode and a double-click can open the editor.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    return item;
}

void TkvDBTreeView::BuildTree()
{
    // The rows are read once and linked in memory: the same tree and order as
    // asking for each node's children in turn, without a query per node.
    clear();
    // Without a data source the tree is left empty.
    if (!DataSource)
        return;
    // Table and column names cannot be bound as parameters, so each passes checkedIdentifier
    // before being placed in the SQL text.
    const QString table = checkedIdentifier(DataName);
    const QString idCol = checkedIdentifier(NodeID);
    const QString parentCol = checkedIdentifier(NodeParentID);
    const QString textCol = checkedIdentifier(NodeValue);
    const auto rows = DataSource->database().rows(
        QStringLiteral("select %1, %2, %3 from %4 order by fCode, %1").arg(idCol, parentCol, textCol, table));
    QHash<QString, QList<int>> children; // parent key -> rows, in code order
    for (int i = 0; i < rows.size(); ++i)
        children[asKeyText(rows[i].value(1))].append(i);

    const bool blocked = blockSignals(true);
    struct Pending {
        QTreeWidgetItem* parent;
        QString id;
    };
    // A stack seeded with the root key "0"; each node's children are added in one call. Example:
    // rows (1,0,A), (2,1,B), (3,0,C) give children "0"=[A,C] and "1"=[B]. The root puts A and C at
    // top level, then B goes under A.
    QList<Pending> work{{nullptr, QStringLiteral("0")}};
    while (!work.isEmpty()) {
        const Pending p = work.takeLast();
        const auto it = children.constFind(p.id);
        if (it == children.constEnd())
            continue;
        QList<QTreeWidgetItem*> made;
        for (int r : *it) {
            const auto& row = rows[r];
            TMyTree rec{asKeyText(row.value(0)), asKeyText(row.value(1)), row.value(2).toString()};
            // A row naming itself as its parent would otherwise hang under itself for ever.
            if (rec.ID == p.id)
                continue;
            QTreeWidgetItem* item = makeItem(rec);
            made << item;
            work.append({item, rec.ID});
        }
        if (p.parent)
            p.parent->addChildren(made);
        else
            addTopLevelItems(made);
        // A key met a second time finds no entry, so children are never placed twice and a cycle
        // reached from the root ends.
        children.remove(p.id); // each parent's children are placed once
    }
    // Restores whatever blocking was in force before, rather than always unblocking.
    blockSignals(blocked);
    if (AutoExpand)
        expandAll();
}

TMyTree TkvDBTreeView::nodeRecord(const QTreeWidgetItem* item)
{
    // A null item gives a record with empty texts.
    if (!item)
        return {};
    return {item->data(0, kIdRole).toString(), item->data(0, kParentRole).toString(),
            item->data(0, kTextRole).toString()};
}

QString TkvDBTreeView::GetNodeValue(const QString& name) const
{
    const QTreeWidgetItem* item = currentItem();
    if (!item)
        return {};
    const TMyTree rec = nodeRecord(item);
    // An empty name also returns the id. Any name other than the three listed gives empty text.
    if (name.isEmpty() || name.compare(QLatin1String("fID"), Qt::CaseInsensitive) == 0)
        return rec.ID;
    if (name.compare(QLatin1String("fParentID"), Qt::CaseInsensitive) == 0)
        return rec.ParentID;
    if (name.compare(QLatin1String("fName"), Qt::CaseInsensitive) == 0)
        return rec.Text;
    return {};
}

QTreeWidgetItem* TkvDBTreeView::findNode(const QString& id) const
{
    // Breadth-first over every item, returning the first whose id text matches. Nodes added from
    // the menu have an empty id.
    QList<QTreeWidgetItem*> work;
    for (int i = 0; i < topLevelItemCount(); ++i)
        work << topLevelItem(i);
    while (!work.isEmpty()) {
        QTreeWidgetItem* it = work.takeFirst();
        if (it->data(0, kIdRole).toString() == id)
            return it;
        for (int i = 0; i < it->childCount(); ++i)
            work << it->child(i);
    }
    return nullptr;
}

bool TkvDBTreeView::selectNode(const QString& id)
{
    QTreeWidgetItem* it = findNode(id);
    // When no node has the id, the current item is left as it was.
    if (!it)
        return false;
    setCurrentItem(it);
    scrollToItem(it);
    return true;
}

// --- display-only commands -----------------------------------------------------

void TkvDBTreeView::appendNode()
{
    QTreeWidgetItem* sel = currentItem();
    // With items shown but none selected the command is refused. An empty tree gets a top-level
    // node.
    if (!sel && topLevelItemCount() > 0) {
        ShowTip(QStringLiteral("请选择要添加的节点"));
        return;
    }
    QTreeWidgetItem* item = makeItem({QString(), QString(), QStringLiteral("新节点")});
    if (sel && sel->parent())
        sel->parent()->addChild(item);
    else
        addTopLevelItem(item);
    setCurrentItem(item);
}

void TkvDBTreeView::appendChildNode()
{
    QTreeWidgetItem* sel = currentItem();
    if (!sel) {
        ShowTip(QStringLiteral("请选择要添加的节点"));
        return;
    }
    // The new node takes the selected node's id as its parent id and has no id of its own.
    QTreeWidgetItem* item = makeItem({QString(), nodeRecord(sel).ID, QStringLiteral("新子节点")});
    sel->addChild(item);
    sel->setExpanded(true);
    setCurrentItem(item);
}

void TkvDBTreeView::deleteNode()
{
    QTreeWidgetItem* sel = currentItem();
    if (!sel) {
        ShowTip(QStringLiteral("请选择要删除的节点"));
        return;
    }
    // Deleting an item also removes its children from the tree.
    delete sel;
}

void TkvDBTreeView::modifyNode()
{
    QTreeWidgetItem* sel = currentItem();
    if (!sel) {
        ShowTip(QStringLiteral("请选择要修改的节点"));
        return;
    }
    editItem(sel, 0);
}

void TkvDBTreeView::expandNodes()
{
    expandAll();
}

void TkvDBTreeView::collapseNodes()
{
    collapseAll();
    setFocus();
    // After collapsing everything, only the current node is opened again.
    if (QTreeWidgetItem* sel = currentItem())
        sel->setExpanded(true);
}

void TkvDBTreeView::mouseDoubleClickEvent(QMouseEvent* e)
{
    // Edits the item under the pointer, or the current item when the click lands on empty space.
    // The base handler is never called, so a double-click does not toggle expansion.
    if (QTreeWidgetItem* it = itemAt(e->position().toPoint())) {
        setCurrentItem(it);
        editItem(it, 0);
        return;
    }
    if (currentItem())
        editItem(currentItem(), 0);
}

} // namespace sp
