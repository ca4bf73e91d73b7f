/*
 * Builds the user-rights window: users and modules on the left, and on the right the chosen user's
 * flags and a tree of functions with one check column per right. Choosing a user shows that user's
 * flags and reloads the modules. Choosing a module loads that user's rights for it into m_loaded
 * and rebuilds the tree from them. Before the selection moves, unsaved work is settled: flag edits
 * through storePendingFlags and tree edits through settleTree. A refused move puts the grid's
 * current row back. m_filling keeps updateActions and the grid handlers quiet while the code fills
 * widgets itself. Saves hand the userrights layer both the loaded and the edited values, and a
 * RightsChanged from it makes the window reload what is stored.
 */
#include "admin/SysUserRight.h"

#include "shell/CommonFun.h"
#include "shell/DataModule.h"
#include "shell/FormRegistry.h"
#include "shell/Session.h"

#include <QAction>
#include <QCheckBox>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QSplitter>
#include <QTableWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <functional>

namespace sp {
namespace {

// Static registrar that ties the name TfrmBasUserRight to this class in the form registry.
const FormRegistrar<TfrmBasUserRight> kRegistrar(QStringLiteral("TfrmBasUserRight"));

// Item data roles on the tree's first column. The code role is how treeRights matches an item back
// to its m_loaded entry; the ID role is used when nesting.
constexpr int kCodeRole = Qt::UserRole;
constexpr int kIdRole = Qt::UserRole + 1;

// Process-wide slot for a replacement copy-source chooser. It receives the other users and returns
// the chosen fID, or 0 for none. When it is empty, copyFromUser asks with an input dialog.
std::function<int(const QList<userrights::User>&)>& copySourceChooser()
{
    static std::function<int(const QList<userrights::User>&)> f;
    return f;
}

// Process-wide slot for a replacement of askPassword, shared by every window of this class. It
// returns nullopt when cancelled.
std::function<std::optional<QString>(const userrights::User&)>& passwordPrompt()
{
    static std::function<std::optional<QString>(const userrights::User&)> f;
    return f;
}

// The new password, typed twice; both empty is an empty password.
std::optional<QString> askPassword(QWidget* parent, const userrights::User& u)
{
    QDialog dlg(parent);
    dlg.setObjectName(QStringLiteral("frmResetPassword"));
    dlg.setWindowTitle(QStringLiteral("重置口令"));
    auto* form = new QFormLayout(&dlg);
    form->addRow(new QLabel(QStringLiteral("用户：%1 %2").arg(u.fCode, u.fName), &dlg));
    auto* first = new QLineEdit(&dlg);
    first->setObjectName(QStringLiteral("edtNew"));
    first->setEchoMode(QLineEdit::Password);
    auto* second = new QLineEdit(&dlg);
    second->setObjectName(QStringLiteral("edtConfirm"));
    second->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("新口令"), first);
    form->addRow(QStringLiteral("确认口令"), second);
    form->addRow(new QLabel(QStringLiteral("两处都不填即设为空口令"), &dlg));
    auto* buttons = new QDialogButtonBox(&dlg);
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, [&] {
        // On a mismatch the dialog stays open with the confirm field cleared and focused, so OK
        // cannot close it until both fields match.
        if (first->text() != second->text()) {
            ShowTip(QStringLiteral("两次输入的口令不一致"));
            second->clear();
            second->setFocus();
            return;
        }
        dlg.accept();
    });
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    // Both fields empty gives an empty string, which resetPassword confirms separately.
    return first->text();
}

// Read-only grid that selects whole rows, one at a time, with no row numbers and the last column
// stretched.
QTableWidget* makeGrid(QWidget* parent, const QString& name, const QStringList& headers)
{
    auto* g = new QTableWidget(parent);
    g->setObjectName(name);
    g->setColumnCount(int(headers.size()));
    g->setHorizontalHeaderLabels(headers);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->verticalHeader()->setVisible(false);
    g->horizontalHeader()->setStretchLastSection(true);
    return g;
}

QTableWidgetItem* cell(const QString& text)
{
    return new QTableWidgetItem(text);
}

} // namespace

void TfrmBasUserRight::setPasswordPrompt(
    std::function<std::optional<QString>(const userrights::User&)> prompt)
{
    passwordPrompt() = std::move(prompt);
}

void TfrmBasUserRight::setCopySourceChooser(std::function<int(const QList<userrights::User>&)> chooser)
{
    copySourceChooser() = std::move(chooser);
}

TfrmBasUserRight::TfrmBasUserRight(QWidget* parent) : TfrmBaseSingle(parent)
{
    setObjectName(QStringLiteral("frmBasUserRight"));
    setWindowTitle(QStringLiteral("用户权限设置"));
    resize(900, 600);

    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ToolBar"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Adds a toolbar action bound to a member function or lambda. Shortcuts act only while focus
    // is inside this window, so F2–F5 and Ctrl+Q do not reach other windows.
    auto add = [&](const char* name, const char* caption, auto slot, const QKeySequence& key = {}) {
        QAction* a = bar->addAction(QString::fromUtf8(caption), this, slot);
        a->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        }
        return a;
    };
    tbtFirst = add("tbtFirst", "首条", &TfrmBasUserRight::first, QKeySequence(Qt::Key_F2));
    tbtPrior = add("tbtPrior", "上条", &TfrmBasUserRight::prior, QKeySequence(Qt::Key_F3));
    tbtNext = add("tbtNext", "下条", &TfrmBasUserRight::next, QKeySequence(Qt::Key_F4));
    tbtLast = add("tbtLast", "末条", &TfrmBasUserRight::last, QKeySequence(Qt::Key_F5));
    bar->addSeparator();
    tbtSelectAll = add("tbtSelectAll", "全选", [this] { checkAll(true); });
    tbtClearAll = add("tbtClearAll", "全清", [this] { checkAll(false); });
    tbtSave = add("tbtSave", "保存", [this] { saveAll(); });
    tbtCopy = add("tbtCopy", "复制权限", &TfrmBasUserRight::copyFromUser);
    bar->addSeparator();
    tbtClose = add("tbtClose", "关闭", &QWidget::close, QKeySequence(Qt::CTRL | Qt::Key_Q));
    tbtCopy->setToolTip(QStringLiteral("把另一个用户的全部权限复制给当前用户"));

    dbgUser = makeGrid(this, QStringLiteral("dbgUser"), {QStringLiteral("编号"), QStringLiteral("姓名")});
    dbgModule = makeGrid(this, QStringLiteral("dbgModule"), {QStringLiteral("功能模块")});

    auto* flags = new QGroupBox(this);
    flags->setObjectName(QStringLiteral("pnlFlags"));
    auto* fl = new QGridLayout(flags);
    auto* lblFlag = new QLabel(QStringLiteral("标记"), flags);
    lblFlag->setObjectName(QStringLiteral("lblFlag"));
    edtFlag = new QLineEdit(flags);
    edtFlag->setObjectName(QStringLiteral("edtFlag"));
    // The flag holds at most one character.
    edtFlag->setMaxLength(1);
    edtFlag->setFixedWidth(40);
    auto box = [&](const char* name, const char* caption) {
        auto* c = new QCheckBox(QString::fromUtf8(caption), flags);
        c->setObjectName(QString::fromLatin1(name));
        // Every flag box change re-runs updateActions, which greys navigation and the module list
        // while the panel differs from the stored flags.
        connect(c, &QCheckBox::toggled, this, [this] { updateActions(); });
        return c;
    };
    chkIsManager = box("chkIsManager", "更改经办人");
    chkViewPurPrice = box("chkViewPurPrice", "查看采购价");
    chkViewCstPrice = box("chkViewCstPrice", "查看成本价");
    chkViewSalPrice = box("chkViewSalPrice", "查看销售价");
    chkViewOthersBill = box("chkViewOthersBill", "查看他人单据");
    btnResetPassword = new QPushButton(QStringLiteral("重置口令"), flags);
    btnResetPassword->setObjectName(QStringLiteral("btnResetPassword"));
    btnResetPassword->setToolTip(QStringLiteral("为该用户设置新口令（输入两次），或设为空口令"));
    connect(btnResetPassword, &QPushButton::clicked, this, &TfrmBasUserRight::resetPassword);
    connect(edtFlag, &QLineEdit::textChanged, this, [this] { updateActions(); });
    fl->addWidget(btnResetPassword, 0, 0);
    fl->addWidget(lblFlag, 0, 1, Qt::AlignRight);
    fl->addWidget(edtFlag, 0, 2, Qt::AlignLeft);
    fl->addWidget(chkIsManager, 0, 3);
    fl->addWidget(chkViewPurPrice, 1, 0);
    fl->addWidget(chkViewCstPrice, 1, 1);
    fl->addWidget(chkViewSalPrice, 1, 2);
    fl->addWidget(chkViewOthersBill, 1, 3);

    tvFunction = new QTreeWidget(this);
    tvFunction->setObjectName(QStringLiteral("tvFunction"));
    QStringList headers{QStringLiteral("功能")};
    // Column 0 is the function name, and each entry of kRightColumns adds one fixed 48-pixel check
    // column after it. A header section s therefore stands for right s-1.
    for (const RightColumn& c : kRightColumns)
        headers << QString::fromUtf8(c.caption);
    tvFunction->setHeaderLabels(headers);
    tvFunction->header()->setSectionsClickable(true);
    tvFunction->header()->setStretchLastSection(false);
    tvFunction->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int i = 1; i < int(headers.size()); ++i) {
        tvFunction->header()->setSectionResizeMode(i, QHeaderView::Fixed);
        tvFunction->header()->resizeSection(i, 48);
    }
    tvFunction->setToolTip(QStringLiteral("点击列标题可整列全选或全清"));
    connect(tvFunction->header(), &QHeaderView::sectionClicked, this, &TfrmBasUserRight::headerClicked);
    // itemChanged fires for every check state set, including those made while filling; m_filling
    // keeps updateActions out of those.
    connect(tvFunction, &QTreeWidget::itemChanged, this, [this] {
        if (!m_filling)
            updateActions();
    });

    auto* left = new QSplitter(Qt::Vertical, this);
    left->addWidget(dbgUser);
    left->addWidget(dbgModule);
    auto* right = new QWidget(this);
    auto* rl = new QVBoxLayout(right);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->addWidget(flags);
    rl->addWidget(tvFunction, 1);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(left);
    split->addWidget(right);
    split->setStretchFactor(1, 1);
    split->setSizes({240, 660});

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(bar);
    outer->addWidget(split, 1);

    // Added to the base window's settings menu, after a separator.
    pmReturnRoot = new QAction(QStringLiteral("返回根目录"), this);
    pmReturnRoot->setObjectName(QStringLiteral("pmReturnRoot"));
    connect(pmReturnRoot, &QAction::triggered, this, &TfrmBasUserRight::returnToRoot);
    ppmSetting()->addSeparator();
    ppmSetting()->addAction(pmReturnRoot);

    // A row the user picks goes through selectUser. If unsaved work refuses the move, the old row
    // is restored with signals blocked, so this handler does not run again.
    connect(dbgUser, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (m_filling || row == m_userRow)
            return;
        if (!selectUser(row)) {
            const QSignalBlocker block(dbgUser);
            dbgUser->setCurrentCell(m_userRow, 0);
        }
    });
    connect(dbgModule, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (m_filling || row == m_moduleRow)
            return;
        if (!selectModule(row)) {
            const QSignalBlocker block(dbgModule);
            dbgModule->setCurrentCell(m_moduleRow, 0);
        }
    });

    // Modules load once here. A failure shows a tip and leaves empty lists. reloadUsers(0) selects
    // the first user unless a user's fID is 0.
    guarded([this] {
        m_modules = userrights::loadModules(dm().adoERP);
        reloadUsers(0);
    });
    updateActions();
}

TfrmBasUserRight::~TfrmBasUserRight() = default;

// Runs fn and turns a DbError or std::exception into a tip. It returns false in that case, so
// callers act only on success.
bool TfrmBasUserRight::guarded(const std::function<void()>& fn)
{
    try {
        fn();
        return true;
    } catch (const DbError& e) {
        ShowTip(e.message());
    } catch (const std::exception& e) {
        ShowTip(QString::fromUtf8(e.what()));
    }
    return false;
}

userrights::Actor TfrmBasUserRight::actor() const
{
    return {session().gUserID, session().gUserName};
}

userrights::UserFlags TfrmBasUserRight::panelFlags() const
{
    userrights::UserFlags f;
    f.isManager = chkIsManager->isChecked();
    f.viewPurPrice = chkViewPurPrice->isChecked();
    f.viewCstPrice = chkViewCstPrice->isChecked();
    f.viewSalPrice = chkViewSalPrice->isChecked();
    f.viewOthersBill = chkViewOthersBill->isChecked();
    f.flag = edtFlag->text();
    return f;
}

void TfrmBasUserRight::showFlags(const userrights::UserFlags& f)
{
    // Saves and restores m_filling instead of clearing it, so a call made inside another fill
    // keeps the outer suppression. The signals fired by the setters then skip updateActions.
    const bool was = m_filling;
    m_filling = true;
    chkIsManager->setChecked(f.isManager);
    chkViewPurPrice->setChecked(f.viewPurPrice);
    chkViewCstPrice->setChecked(f.viewCstPrice);
    chkViewSalPrice->setChecked(f.viewSalPrice);
    chkViewOthersBill->setChecked(f.viewOthersBill);
    edtFlag->setText(f.flag);
    m_filling = was;
}

bool TfrmBasUserRight::flagsPending() const
{
    // Pending means the panel differs from the flags last stored for the current user; with no
    // user chosen, nothing is pending.
    return m_userRow >= 0 && !(panelFlags() == m_users.at(m_userRow).flags);
}

void TfrmBasUserRight::reloadUsers(int keepID)
{
    // Keeps the row of keepID when that user is still listed; otherwise the first row, or none
    // when the list is empty.
    m_users = userrights::loadUsers(dm().adoERP);
    int row = m_users.isEmpty() ? -1 : 0;
    {
        const QSignalBlocker block(dbgUser);
        dbgUser->setRowCount(int(m_users.size()));
        for (int i = 0; i < m_users.size(); ++i) {
            dbgUser->setItem(i, 0, cell(m_users.at(i).fCode));
            dbgUser->setItem(i, 1, cell(m_users.at(i).fName));
            dbgUser->item(i, 1)->setToolTip(m_users.at(i).fCn);
            if (m_users.at(i).fID == keepID)
                row = i;
        }
    }
    // m_userRow is reset first, so selectUser treats the row as new. It then neither
    // short-circuits nor settles edits against an entry of the reloaded list.
    m_userRow = -1;
    if (row >= 0)
        selectUser(row);
    else
        updateActions();
}

bool TfrmBasUserRight::selectUser(int row)
{
    // Out of range returns false, which the grid handlers and navigation take as a refusal. The
    // current row returns true with nothing redone. Before a move, pending flags are stored and
    // tree edits settled, and either one failing keeps the current user.
    if (row < 0 || row >= m_users.size())
        return false;
    if (row == m_userRow)
        return true;
    if (m_userRow >= 0 && (!storePendingFlags() || !settleTree()))
        return false;
    m_userRow = row;
    {
        const QSignalBlocker block(dbgUser);
        dbgUser->setCurrentCell(row, 0);
    }
    showFlags(m_users.at(row).flags);
    // A new user means reloading the modules, which clears the tree and selects the first module.
    reloadModules();
    updateActions();
    return true;
}

void TfrmBasUserRight::reloadModules()
{
    {
        const QSignalBlocker block(dbgModule);
        dbgModule->setRowCount(int(m_modules.size()));
        for (int i = 0; i < m_modules.size(); ++i)
            dbgModule->setItem(i, 0, cell(m_modules.at(i).fName));
    }
    // Reset so that selectModule(0) rebuilds even when module 0 was current. Clearing m_loaded and
    // the tree first also makes settleTree see nothing modified, so switching users never asks
    // about the old tree twice.
    m_moduleRow = -1;
    m_loaded.clear();
    tvFunction->clear();
    if (!m_modules.isEmpty())
        selectModule(0);
}

bool TfrmBasUserRight::selectModule(int row)
{
    if (row < 0 || row >= m_modules.size())
        return false;
    if (row == m_moduleRow)
        return true;
    // Saving or declining to save lets the move go on; a failed save keeps the current module.
    if (!settleTree())
        return false;
    m_moduleRow = row;
    {
        const QSignalBlocker block(dbgModule);
        dbgModule->setCurrentCell(row, 0);
    }
    rebuildTree();
    return true;
}

void TfrmBasUserRight::rebuildTree()
{
    // m_filling covers the whole rebuild, so the itemChanged signals from setCheckState do not run
    // updateActions per cell. It is called once at the end instead.
    const bool was = m_filling;
    m_filling = true;
    tvFunction->clear();
    m_loaded.clear();
    // With no user or module chosen, or when the load fails, m_loaded stays empty and the tree
    // stays blank.
    guarded([this] {
        if (m_userRow < 0 || m_moduleRow < 0)
            return;
        m_loaded = userrights::loadModuleRights(dm().adoERP, m_users.at(m_userRow).fID,
                                                m_modules.at(m_moduleRow).fID);
    });
    QHash<int, QTreeWidgetItem*> byId;
    QHash<int, int> parentOf;
    QList<QTreeWidgetItem*> items;
    for (const userrights::FunctionRight& f : m_loaded) {
        auto* it = new QTreeWidgetItem(QStringList{f.fName});
        it->setData(0, kCodeRole, f.fCode);
        it->setData(0, kIdRole, f.fID);
        it->setToolTip(0, f.fCode + QLatin1Char(' ') + f.fForm);
        it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // Each right is read through its column entry's member pointer, so a new entry in
        // kRightColumns is shown here and read back in treeRights alike.
        for (int r = 0; r < int(kRightColumns.size()); ++r)
            it->setCheckState(columnOfRight(r),
                              f.rights.*kRightColumns[std::size_t(r)].member ? Qt::Checked : Qt::Unchecked);
        byId.insert(f.fID, it);
        parentOf.insert(f.fID, f.fParentID);
        items << it;
    }
    // A function with a parent function goes below its parent's node, when
    // the parent is in the tree and the chain of parents does not loop.
    auto nests = [&](int id) {
        // Walks up the parent chain and refuses on a repeat. Example: with 5→3 and 3→5, starting
        // at 5 the walk meets 3, then 5 again, so 5 goes top level. With 7→3 and 3→0, 7 nests
        // under 3.
        QSet<int> seen{id};
        for (int p = parentOf.value(id); p != 0 && byId.contains(p); p = parentOf.value(p))
            if (seen.contains(p))
                return false;
            else
                seen.insert(p);
        return parentOf.value(id) != 0 && byId.contains(parentOf.value(id));
    };
    // Items are attached in m_loaded order. A child may be added to its parent before the parent
    // itself is placed, since addChild works on an item not yet in the tree.
    for (QTreeWidgetItem* it : items) {
        const int id = it->data(0, kIdRole).toInt();
        if (nests(id))
            byId.value(parentOf.value(id))->addChild(it);
        else
            tvFunction->addTopLevelItem(it);
    }
    tvFunction->expandAll();
    m_filling = was;
    updateActions();
}

// Each entry starts as its loaded copy, found by fCode, and only its rights are overwritten from
// the check boxes, so all other fields come from m_loaded. A partially checked box counts as
// granted. The order is depth-first from the top-level items, not the order of m_loaded.
QList<userrights::FunctionRight> TfrmBasUserRight::treeRights() const
{
    QHash<QString, userrights::FunctionRight> byCode;
    for (const userrights::FunctionRight& f : m_loaded)
        byCode.insert(f.fCode, f);
    QList<userrights::FunctionRight> out;
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* it) {
        userrights::FunctionRight f = byCode.value(it->data(0, kCodeRole).toString());
        for (int r = 0; r < int(kRightColumns.size()); ++r)
            f.rights.*kRightColumns[std::size_t(r)].member =
                it->checkState(columnOfRight(r)) != Qt::Unchecked;
        out << f;
        for (int i = 0; i < it->childCount(); ++i)
            walk(it->child(i));
    };
    for (int i = 0; i < tvFunction->topLevelItemCount(); ++i)
        walk(tvFunction->topLevelItem(i));
    return out;
}

bool TfrmBasUserRight::treeModified() const
{
    // With nothing loaded there is nothing to compare, so a blank tree never asks to be saved.
    if (m_loaded.isEmpty())
        return false;
    QHash<QString, FormRights> before;
    for (const userrights::FunctionRight& f : m_loaded)
        before.insert(f.fCode, f.rights);
    for (const userrights::FunctionRight& f : treeRights())
        if (!(before.value(f.fCode) == f.rights))
            return true;
    return false;
}

void TfrmBasUserRight::checkColumn(int right, bool on)
{
    const int col = columnOfRight(right);
    std::function<void(QTreeWidgetItem*)> set = [&](QTreeWidgetItem* it) {
        it->setCheckState(col, on ? Qt::Checked : Qt::Unchecked);
        for (int i = 0; i < it->childCount(); ++i)
            set(it->child(i));
    };
    for (int i = 0; i < tvFunction->topLevelItemCount(); ++i)
        set(tvFunction->topLevelItem(i));
}

void TfrmBasUserRight::checkAll(bool on)
{
    for (int r = 0; r < int(kRightColumns.size()); ++r)
        checkColumn(r, on);
}

void TfrmBasUserRight::headerClicked(int section)
{
    // Clicks on the name column, past the last right column or on an empty tree do nothing.
    if (section < 1 || section > int(kRightColumns.size()) || tvFunction->topLevelItemCount() == 0)
        return;
    const QString caption = QString::fromUtf8(kRightColumns[std::size_t(section - 1)].caption);
    QMenu menu(this);
    QAction* all = menu.addAction(QStringLiteral("全选“%1”").arg(caption));
    QAction* none = menu.addAction(QStringLiteral("全清“%1”").arg(caption));
    // exec returns null when the menu is dismissed, which matches neither action.
    QAction* chosen = menu.exec(QCursor::pos());
    if (chosen == all)
        checkColumn(section - 1, true);
    else if (chosen == none)
        checkColumn(section - 1, false);
}

bool TfrmBasUserRight::save()
{
    if (m_userRow < 0 || m_loaded.isEmpty())
        return true; // no module chosen: nothing to write
    const int userID = m_users.at(m_userRow).fID;
    bool changedMeanwhile = false;
    // RightsChanged is caught first, so a change made elsewhere is told apart from other failures.
    // After a plain DbError the tree keeps the edits, so they can be saved again.
    const bool ok = [&] {
        try {
            userrights::saveModuleRights(dm().adoERP, actor(), userID, m_loaded, treeRights());
            return true;
        } catch (const userrights::RightsChanged& e) {
            changedMeanwhile = true;
            ShowTip(e.message());
        } catch (const DbError& e) {
            ShowTip(QStringLiteral("保存权限失败，权限未作改动：") + e.message());
        }
        return false;
    }();
    // After a save, or when someone else got there first, show what is stored.
    if (ok || changedMeanwhile)
        rebuildTree();
    return ok;
}

bool TfrmBasUserRight::saveAll()
{
    // Everything the window shows for the user: the flags, then the rights.
    const bool flagsWere = flagsPending();
    const bool treeWas = treeModified();
    // Flags come first; a refused flag save stops before any rights are written.
    if (!storePendingFlags())
        return false;
    if (!save())
        return false;
    updateActions();
    ShowInfo(flagsWere || treeWas ? QStringLiteral("保存成功！") : QStringLiteral("没有需要保存的修改。"));
    return true;
}

bool TfrmBasUserRight::settleTree()
{
    if (!treeModified())
        return true;
    // Answering no lets the move go on, and the edits are dropped when the tree is rebuilt for the
    // new selection.
    if (!AskYesNo(QStringLiteral("当前用户的权限已修改，是否保存？")))
        return true;
    return save();
}

bool TfrmBasUserRight::storePendingFlags()
{
    if (!flagsPending())
        return true;
    // A reference into m_users, so a successful store updates the listed user's flags, which
    // flagsPending compares against.
    userrights::User& u = m_users[m_userRow];
    const userrights::UserFlags wanted = panelFlags();
    try {
        // The flags last read go along with the wanted ones. On RightsChanged the stored flags are
        // reloaded into the list and panel, and false is returned.
        userrights::saveUserFlags(dm().adoERP, actor(), u.fID, u.flags, wanted);
        u.flags = wanted;
        updateActions();
        return true;
    } catch (const userrights::RightsChanged& e) {
        ShowTip(e.message());
        // Show what is stored now; the edit is gone.
        guarded([&] {
            for (const userrights::User& fresh : userrights::loadUsers(dm().adoERP))
                if (fresh.fID == u.fID)
                    u.flags = fresh.flags;
        });
        showFlags(u.flags);
    } catch (const DbError& e) {
        ShowTip(e.message());
    }
    updateActions();
    return false;
}

void TfrmBasUserRight::first()
{
    selectUser(0);
}

void TfrmBasUserRight::prior()
{
    // At row 0, prior asks for -1, and at the last row next asks past the end. selectUser refuses
    // both and nothing changes.
    selectUser(m_userRow - 1);
}

void TfrmBasUserRight::next()
{
    selectUser(m_userRow + 1);
}

void TfrmBasUserRight::last()
{
    // With no users this is -1, which selectUser refuses.
    selectUser(int(m_users.size()) - 1);
}

void TfrmBasUserRight::copyFromUser()
{
    if (m_userRow < 0)
        return;
    // The target is copied by value; every other listed user is a possible source.
    const userrights::User target = m_users.at(m_userRow);
    QList<userrights::User> others;
    for (const userrights::User& u : m_users)
        if (u.fID != target.fID)
            others << u;
    if (others.isEmpty()) {
        ShowTip(QStringLiteral("没有可以复制权限的其他用户。"));
        return;
    }
    int sourceID = 0;
    if (copySourceChooser()) {
        sourceID = copySourceChooser()(others);
    } else {
        QStringList names;
        for (const userrights::User& u : others)
            names << u.fCode + QLatin1Char(' ') + u.fName;
        bool ok = false;
        const QString chosen = QInputDialog::getItem(this, QStringLiteral("复制权限"),
                                                     QStringLiteral("复制谁的权限给“%1”:").arg(target.fName),
                                                     names, 0, false, &ok);
        if (ok)
            sourceID = others.at(names.indexOf(chosen)).fID;
    }
    // 0 covers both a cancelled dialog and a chooser that picked nobody.
    if (sourceID == 0)
        return;
    QString sourceName;
    for (const userrights::User& u : others)
        if (u.fID == sourceID)
            sourceName = u.fName;
    if (!AskYesNo(QStringLiteral("确定把用户“%1”的全部权限复制给“%2”吗？“%2”原有的权限将被替换。")
                      .arg(sourceName, target.fName)))
        return;
    // On success the tree is reloaded, so the copied rights of the current module show.
    if (guarded([&] { userrights::copyRights(dm().adoERP, actor(), target.fID, sourceID); }))
        rebuildTree();
}

void TfrmBasUserRight::resetPassword()
{
    if (m_userRow < 0)
        return;
    const userrights::User u = m_users.at(m_userRow);
    const std::optional<QString> typed = passwordPrompt() ? passwordPrompt()(u) : askPassword(this, u);
    if (!typed)
        return;
    // An empty password needs a second confirmation; a non-empty one is set as soon as the dialog
    // is accepted.
    if (typed->isEmpty() && !AskYesNo(QStringLiteral("确定把用户“%1”的口令重置为空吗？").arg(u.fName)))
        return;
    if (!guarded([&] { userrights::setPassword(dm().adoERP, actor(), u.fID, *typed); }))
        return;
    ShowInfo(typed->isEmpty() ? QStringLiteral("用户“%1”的口令已重置为空，请通知其登录后修改。").arg(u.fName)
                              : QStringLiteral("用户“%1”的口令已修改。").arg(u.fName));
}

void TfrmBasUserRight::returnToRoot()
{
    // Pending flags are stored first, and if that fails nothing else happens. On success only the
    // cached fParentID is reset; the grid is left as it is.
    if (m_userRow < 0 || !storePendingFlags())
        return;
    userrights::User& u = m_users[m_userRow];
    if (guarded([&] { userrights::returnToRoot(dm().adoERP, u.fID); }))
        u.fParentID = 0;
}

void TfrmBasUserRight::updateActions()
{
    // Fillers set m_filling and call this again once they are done.
    if (m_filling)
        return;
    const bool pending = flagsPending();
    const int count = int(m_users.size());
    // Navigation and the module list stay off while flags are pending, so flags must be saved
    // before leaving the user. Tree edits do not block navigation; they are asked about when the
    // selection moves.
    tbtFirst->setEnabled(!pending && m_userRow > 0);
    tbtPrior->setEnabled(!pending && m_userRow > 0);
    tbtNext->setEnabled(!pending && m_userRow >= 0 && m_userRow < count - 1);
    tbtLast->setEnabled(!pending && m_userRow >= 0 && m_userRow < count - 1);
    dbgModule->setEnabled(!pending);
    // Why the list is greyed, and how it comes back.
    dbgModule->setToolTip(pending ? QStringLiteral("用户的查看权限已修改，请先“保存”") : QString());
    const bool tree = tvFunction->topLevelItemCount() > 0;
    tbtSelectAll->setEnabled(tree);
    tbtClearAll->setEnabled(tree);
    // Save is enabled with a tree to write or with pending flags, matching what saveAll stores.
    tbtSave->setEnabled(tree || pending);
    tbtCopy->setEnabled(m_userRow >= 0 && count > 1);
    btnResetPassword->setEnabled(m_userRow >= 0);
    pmReturnRoot->setEnabled(m_userRow >= 0);
}

// Returning false keeps the window open, and only a failed save does that.
bool TfrmBasUserRight::formCloseQuery()
{
    // A pending flag edit is dropped on close; changed rights are offered for saving.
    if (!treeModified())
        return true;
    if (!AskYesNo(QStringLiteral("当前用户的权限已修改，是否保存？")))
        return true;
    return save();
}

} // namespace sp
