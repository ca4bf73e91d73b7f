/*
 * Exercises the code-tree master-data windows and the tree view under them, once per backend
 * listed by test::backends(). Each test function gets a fresh fixture in init, and `prepare` opens
 * the database for the row's backend and logs in as admin. Tests then drive the windows through
 * buttons, actions and typed text, and check results both on screen and by querying the tables
 * directly. Dialogs go to a recording host, so a test queues its answers beforehand and compares
 * the messages afterwards. A local plain item-type window covers deletes and saves that reach the
 * database without the tree window's own checks.
 */
#include "accountdb/AccountDb.h"
#include "basedata/ClassTrees.h"
#include "framework/DBTreeView.h"
#include "framework/Search.h"
#include "platform/DBControls.h"
#include "platform/DataSet.h"
#include "reportengine/prDesigner.h"
#include "reportengine/prExecute.h"
#include "reportengine/prReport.h"
#include "shell/CommonFun.h"
#include "shell/DataModule.h"
#include "shell/FormRegistry.h"
#include "shell/InstallDir.h"
#include "shell/Session.h"
#include "tests/support/TestDb.h"
#include "tests/support/UserInput.h"
#include "tests/support/WindowFixture.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <utility>

using namespace sp;

namespace {

// Reads one value from a query as text, so counts and ids are compared as strings such as "3".
// `params` is passed to GetSqlValue for the query's `?` placeholders.
QString str(const QString& sql, const QVariantList& params = {})
{
    return GetSqlValue(sql, params);
}

// A plain master-data window over item types without the tree's own usage
// test: a delete reaches the database, whose reference check refuses it.
class TfrmPlainItemType : public TfrmInfoBase {
    Q_OBJECT
public:
    // Sorting by fCode fixes the row order that the navigation and preview checks rely on. The
    // query, the update table keyed on fID and TableName are all set before FormCreate is called.
    explicit TfrmPlainItemType(QWidget* parent = nullptr) : TfrmInfoBase(parent)
    {
        QBaseInfo->setSql(QStringLiteral("select * from BasItemType order by fCode"));
        QBaseInfo->setUpdateTable(QStringLiteral("BasItemType"), {QStringLiteral("fID")});
        TableName = QStringLiteral("BasItemType");
        FormCreate();
    }
};

} // namespace

// Apart from windowsFollowThePattern, every test has a data function that calls `rows`. Each test
// therefore runs once per backend, with the backend name as the only column.
class TestCodeTree : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void windowsFollowThePattern_data();
    void windowsFollowThePattern();
    void codesUniquePerKind_data() { rows(); }
    void codesUniquePerKind();
    void inUseRefusals_data() { rows(); }
    void inUseRefusals();
    void databaseRefusalOfDelete_data() { rows(); }
    void databaseRefusalOfDelete();
    void makeTopLevelKeepsCode_data() { rows(); }
    void makeTopLevelKeepsCode();
    void otherUserChangesTheTreeMeanwhile_data() { rows(); }
    void otherUserChangesTheTreeMeanwhile();
    void treeFromOneRead_data() { rows(); }
    void treeFromOneRead();
    void treeMenuIsDisplayOnly_data() { rows(); }
    void treeMenuIsDisplayOnly();
    void closeAndFindSettlePendingChange_data() { rows(); }
    void closeAndFindSettlePendingChange();
    void findThenChooseOrRefresh_data() { rows(); }
    void findThenChooseOrRefresh();
    void defaultTemplateAndPreview_data() { rows(); }
    void defaultTemplateAndPreview();
    void actionEnabling_data() { rows(); }
    void actionEnabling();
    void openFromNavigationOnDemo_data() { rows(); }
    void openFromNavigationOnDemo();

private:
    // Shared by every data function except windowsFollowThePattern_data, which builds its own
    // columns and rows.
    static void rows()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void prepare(const QString& backend);
    // Holds the database, the recording dialog host (`dialogs`) and the scratch connection that
    // the tests use.
    test::WindowFixture<> m_fx;
};

void TestCodeTree::init()
{
    // Runs before each data row, so no row sees windows or data left behind by another.
    m_fx.init();
}

void TestCodeTree::cleanup()
{
    // The search hook is static on TfrmInfoBase and the hooks capture test locals by reference
    // (e.g. `wanted`). Clearing it here stops a hook from running against a finished test's stack.
    TfrmInfoBase::setSearchHook({});
    m_fx.cleanup();
}

void TestCodeTree::prepare(const QString& backend)
{
    // Only openFromNavigationOnDemo passes true. Here the tables start empty, which
    // windowsFollowThePattern checks through an empty tree.
    m_fx.open(backend, false);
    m_fx.loginAdmin();
}

// --- the shared pattern, window by window ------------------------------------------

void TestCodeTree::windowsFollowThePattern_data()
{
    // One row per window and backend: the form class name, its table, its fCp kind (empty where
    // the table has no kind), the text of its add-child button and the three messages its save
    // checks show.
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("childButton");
    QTest::addColumn<QString>("codeEmpty");
    QTest::addColumn<QString>("nameEmpty");
    QTest::addColumn<QString>("codeRepeat");
    // Form, table and kind are ASCII and read as Latin-1; the button text and messages hold
    // Chinese text and are read as UTF-8.
    const struct {
        const char *form, *table, *kind, *child, *codeEmpty, *nameEmpty, *repeat;
    } windows[] = {
        {"TfrmBasAreaC", "BasArea", "C", "增加下级地区", "地区编号不能为空，请重新输入!",
         "地区名称不能为空，请重新输入!", "地区编号不能重复,请重新输入!"},
        {"TfrmBasAreaP", "BasArea", "P", "增加下级地区", "地区编号不能为空，请重新输入!",
         "地区名称不能为空，请重新输入!", "地区编号不能重复,请重新输入!"},
        {"TfrmBasCType", "BasCpType", "C", "增加下级类", "分类编号不能为空，请重新输入!",
         "分类名称不能为空，请重新输入!", "分类编号不能重复,请重新输入!"},
        {"TfrmBasPType", "BasCpType", "P", "增加下级类", "类别编号不能为空，请重新输入!",
         "类别名称不能为空，请重新输入!", "类别编号不能重复,请重新输入!"},
        {"TfrmBasItemType", "BasItemType", "", "增加下级类", "分类编号不能为空，请重新输入！",
         "分类名称不能为空，请重新输入！", "分类编号不能重复,请重新输入!"},
        {"TfrmBasStore", "BasStore", "", "增加下级仓库", "编号不能为空，请重新输入!",
         "名称不能为空，请重新输入!", "仓库编号不能重复,请重新输入!"},
        {"TfrmBasDept", "BasDept", "", "增加下级部门", "部门编号不能为空，请重新输入!",
         "部门名称不能为空，请重新输入!", "部门编号不能重复,请重新输入!"},
    };
    // Row names look like "sqlite/TfrmBasDept": seven windows for each backend.
    for (const QString& b : test::backends())
        for (const auto& w : windows)
            QTest::newRow(qPrintable(b + QLatin1Char('/') + QString::fromLatin1(w.form)))
                << b << QString::fromLatin1(w.form) << QString::fromLatin1(w.table)
                << QString::fromLatin1(w.kind) << QString::fromUtf8(w.child) << QString::fromUtf8(w.codeEmpty)
                << QString::fromUtf8(w.nameEmpty) << QString::fromUtf8(w.repeat);
}

void TestCodeTree::windowsFollowThePattern()
{
    QFETCH(QString, backend);
    QFETCH(QString, form);
    QFETCH(QString, table);
    QFETCH(QString, kind);
    QFETCH(QString, childButton);
    QFETCH(QString, codeEmpty);
    QFETCH(QString, nameEmpty);
    QFETCH(QString, codeRepeat);
    prepare(backend);
    // For kind "C" this gives " and fCp = 'C'", so the name check reads only that kind's row. For
    // tables without a kind it adds nothing.
    const QString kindCond = kind.isEmpty() ? QString() : QStringLiteral(" and fCp = '%1'").arg(kind);

    // Opened by name, as the navigation does.
    auto* w = qobject_cast<TfrmCodeTreeBase*>(createFormOfClass(form));
    QVERIFY(w);
    // Lets the test prove at the end that closing the window deletes it.
    QPointer<QWidget> guard(w);
    w->show();
    QCOMPARE(w->bbtChild->text(), childButton);
    QCOMPARE(w->kvTree->topLevelItemCount(), 0); // empty table, empty tree

    // Saving checks: code, then name.
    w->bbtParent->click();
    // bbtParent starts an insert of a top-level entry.
    QVERIFY(w->QBaseInfo->state() == DataSet::Insert);
    // Saving with both fields empty reports the code first. Once a code is typed, the name is
    // reported, and the record stays in edit mode so typing can go on.
    w->acSaveExecute();
    QCOMPARE(m_fx.dialogs.lastMessage(), codeEmpty);
    test::typeText(w->edtCode, QStringLiteral("01"));
    w->acSaveExecute();
    QCOMPARE(m_fx.dialogs.lastMessage(), nameEmpty);
    QVERIFY(w->QBaseInfo->isEditing());
    // The apostrophe checks that a quote in the name is saved and read back unchanged.
    test::typeText(w->edtName, QStringLiteral("总部'A"));
    QVERIFY2(w->acSaveExecute(), qPrintable(m_fx.dialogs.messages().join(QLatin1Char('|'))));
    QCOMPARE(str(QStringLiteral("select fName from %1 where fCode = '01'%2").arg(table, kindCond)),
             QStringLiteral("总部'A"));
    // Top-level entries store fParentID 0. No kind condition is needed here, because the table
    // holds only this one row.
    QCOMPARE(str(QStringLiteral("select fParentID from %1 where fCode = '01'").arg(table)),
             QStringLiteral("0"));
    // The tree shows the saved entry and stands on it.
    QCOMPARE(w->kvTree->topLevelItemCount(), 1);
    QCOMPARE(w->kvTree->GetNodeValue(QStringLiteral("fName")), QStringLiteral("总部'A"));
    // Without a field name, GetNodeValue returns the node's id, as treeFromOneRead shows with node
    // "4".
    const QString parentId = w->kvTree->GetNodeValue();

    // Children: the code follows the parent's, gaps are not filled.
    for (const char* code : {"0101", "0103"}) {
        w->bbtChild->click();
        QCOMPARE(w->QBaseInfo->field(QStringLiteral("fParentID")).asString(), parentId);
        test::typeText(w->edtCode, QString::fromLatin1(code));
        test::typeText(w->edtName, QStringLiteral("分部") + QString::fromLatin1(code));
        QVERIFY(w->acSaveExecute());
        // Tree and pane both stand on the new child.
        QCOMPARE(w->kvTree->GetNodeValue(QStringLiteral("fName")), w->edtName->text());
        QCOMPARE(w->edtCode->text(), QString::fromLatin1(code));
        QVERIFY(w->kvTree->selectNode(parentId));
    }
    w->bbtChild->click();
    // The proposal is one past the highest child code, 0103 → 0104, not the free 0102. The cursor
    // stands after the fourth character, at the end of the code.
    QCOMPARE(w->edtCode->text(), QStringLiteral("0104"));
    QCOMPARE(w->edtCode->cursorPosition(), 4);
    // Only tables that carry fParentCode are checked for the parent's code.
    if (w->QBaseInfo->findField(QStringLiteral("fParentCode")))
        QCOMPARE(w->QBaseInfo->field(QStringLiteral("fParentCode")).asString(), QStringLiteral("01"));
    if (!kind.isEmpty())
        QCOMPARE(w->QBaseInfo->field(QStringLiteral("fCp")).asString(), kind);
    // A repeated code is refused and the record stays in edit mode.
    test::typeText(w->edtCode, QStringLiteral("0101"));
    test::typeText(w->edtName, QStringLiteral("重复"));
    QVERIFY(!w->acSaveExecute());
    QCOMPARE(m_fx.dialogs.lastMessage(), codeRepeat);
    QVERIFY(w->QBaseInfo->isEditing());
    // Dropping the refused insert leaves only saved rows for the tree checks below.
    w->QBaseInfo->cancel();

    // The tree: one top-level entry with two children in code order.
    QCOMPARE(w->kvTree->topLevelItemCount(), 1);
    QTreeWidgetItem* top = w->kvTree->topLevelItem(0);
    QCOMPARE(top->childCount(), 2);
    // Children are ordered by code, so 0101 comes first.
    QCOMPARE(top->child(0)->text(0), QStringLiteral("分部0101"));

    // Delete: not while a child exists; the child itself goes after a Yes.
    QVERIFY(w->kvTree->selectNode(parentId));
    // The parent still has children, so it is refused and the table keeps its three rows: the
    // parent and two children.
    w->acDelete->trigger();
    QCOMPARE(m_fx.dialogs.lastMessage(), QStringLiteral("请先删除子类"));
    QCOMPARE(str(QStringLiteral("select count(*) from %1").arg(table)), QStringLiteral("3"));
    const QString childId = str(QStringLiteral("select fID from %1 where fCode = '0101'").arg(table));
    QVERIFY(w->kvTree->selectNode(childId));
    // Queues one Yes for the confirmation. The last dialog being that confirmation shows that no
    // failure message followed the delete.
    m_fx.dialogs.answers = {DlgButton::Yes};
    w->acDelete->trigger();
    QCOMPARE(m_fx.dialogs.shown.last().message, QStringLiteral("您确定要删除当前记录吗?"));
    QCOMPARE(str(QStringLiteral("select count(*) from %1").arg(table)), QStringLiteral("2"));
    QCOMPARE(w->kvTree->topLevelItem(0)->childCount(), 1);

    // Departments only: the smallest fStatus over the remaining rows is 1.
    if (form == QLatin1String("TfrmBasDept"))
        QCOMPARE(str(QStringLiteral("select min(fStatus) from BasDept")), QStringLiteral("1"));
    w->close();
    // Closing schedules the deletion. Flushing DeferredDelete runs it, so the guard must now be
    // null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!guard);
}

void TestCodeTree::codesUniquePerKind()
{
    QFETCH(QString, backend);
    prepare(backend);
    // Each call opens a new top-level insert in the given window and returns whether the save went
    // through.
    auto save = [&](TfrmCodeTreeBase& w, const QString& code) {
        w.show();
        w.bbtParent->click();
        test::typeText(w.edtCode, code);
        test::typeText(w.edtName, QStringLiteral("名称") + code);
        return w.acSaveExecute();
    };
    // Areas: one code over both kinds.
    TfrmBasAreaC areaC;
    TfrmBasAreaP areaP;
    QVERIFY(save(areaC, QStringLiteral("10")));
    // BasArea holds both kinds, and code 10 saved under C blocks 10 under P.
    QVERIFY(!save(areaP, QStringLiteral("10")));
    QCOMPARE(m_fx.dialogs.lastMessage(), QStringLiteral("地区编号不能重复,请重新输入!"));
    // Cancels the refused insert so the window is no longer editing.
    areaP.QBaseInfo->cancel();
    // Types: per kind; each window lists its own kind only.
    TfrmBasCType typeC;
    TfrmBasPType typeP;
    // BasCpType accepts the same code once per kind, and the C window's tree lists only its own
    // row.
    QVERIFY(save(typeC, QStringLiteral("10")));
    QVERIFY(save(typeP, QStringLiteral("10")));
    QCOMPARE(str(QStringLiteral("select count(*) from BasCpType where fCode = '10'")), QStringLiteral("2"));
    QCOMPARE(typeC.kvTree->topLevelItemCount(), 1);
    // The child-code proposal is not per kind: it looks at the whole table.
    ExecSql(QStringLiteral("insert into BasCpType (fID, fCp, fParentID, fParentCode, fCode, fName) "
                           "values (50, 'P', 0, '', '1007', 'p')"));
    // At this point BasCpType holds exactly one C row, so the query returns that row's id.
    QVERIFY(typeC.kvTree->selectNode(str(QStringLiteral("select fID from BasCpType where fCp = 'C'"))));
    typeC.bbtChild->click();
    QCOMPARE(typeC.edtCode->text(), QStringLiteral("1008"));
    typeC.QBaseInfo->cancel();
    // A removed type does not block its code.
    ExecSql(QStringLiteral("update BasCpType set fFlag = 'X' where fCp = 'P'"));
    // typeP's earlier row with code 10 now carries fFlag 'X', so the same code saves again.
    QVERIFY(save(typeP, QStringLiteral("10")));
}

void TestCodeTree::inUseRefusals()
{
    QFETCH(QString, backend);
    prepare(backend);
    // Row 1 of each table is in use: the item points at type 1 and store 1 through fTypeID and
    // fStoreID, and the employee points at department 1 through fDeptID.
    ExecSql(
        QStringLiteral("insert into BasItemType (fID, fParentID, fCode, fName) values (1, 0, '01', '原料')"));
    ExecSql(QStringLiteral("insert into BasStore (fID, fParentID, fParentCode, fCode, fName) "
                           "values (1, 0, '', '01', '主仓')"));
    ExecSql(QStringLiteral("insert into BasDept (fID, fParentID, fParentCode, fCode, fName) "
                           "values (1, 0, '', '01', '行政')"));
    ExecSql(QStringLiteral("insert into BasItem (fID, fCode, fName, fTypeID, fStoreID) "
                           "values (1, 'I1', '螺丝', 1, 1)"));
    ExecSql(
        QStringLiteral("insert into BasEmployee (fID, fCode, fName, fDeptID) values (7, 'E7', '张三', 1)"));
    // Each window is paired with the refusal its own usage check shows for row 1.
    const struct {
        TfrmCodeTreeBase* w;
        QString message;
    } cases[] = {{new TfrmBasItemType, QStringLiteral("此分类已有货品,不能删除")},
                 {new TfrmBasStore, QStringLiteral("已经使用此仓库,不能删除")},
                 {new TfrmBasDept, QStringLiteral("该部门已经有员工,不能删除")}};
    for (const auto& c : cases) {
        c.w->show();
        QVERIFY(c.w->kvTree->selectNode(QStringLiteral("1")));
        c.w->acDelete->trigger();
        QCOMPARE(m_fx.dialogs.lastMessage(), c.message);
        // The refused row stays both in the window's dataset and in the table, as the counts after
        // the loop confirm.
        QCOMPARE(c.w->QBaseInfo->recordCount(), 1);
        c.w->close();
    }
    QCOMPARE(str(QStringLiteral("select count(*) from BasItemType")), QStringLiteral("1"));
    QCOMPARE(str(QStringLiteral("select count(*) from BasStore")), QStringLiteral("1"));
    QCOMPARE(str(QStringLiteral("select count(*) from BasDept")), QStringLiteral("1"));
}

void TestCodeTree::databaseRefusalOfDelete()
{
    QFETCH(QString, backend);
    prepare(backend);
    ExecSql(
        QStringLiteral("insert into BasItemType (fID, fParentID, fCode, fName) values (1, 0, '01', '原料')"));
    ExecSql(QStringLiteral("insert into BasItem (fID, fCode, fName, fTypeID) values (1, 'I1', '螺丝', 1)"));
    // With a single row, that row is current, so the delete needs no selection.
    TfrmPlainItemType w;
    w.show();
    m_fx.dialogs.answers = {DlgButton::Yes};
    w.acDelete->trigger();
    // The database refuses the delete because of the item's reference, and the window reports it
    // with its in-use message.
    QCOMPARE(m_fx.dialogs.lastMessage(), QStringLiteral("已经使用，不能删除"));
    QCOMPARE(w.QBaseInfo->recordCount(), 1);
    QCOMPARE(str(QStringLiteral("select count(*) from BasItemType")), QStringLiteral("1"));
    // Any other refusal is told as well, not dropped.
    ExecSql(QStringLiteral("delete from BasItem"));
    // The trigger makes every delete on BasItemType fail with 'locked by audit'. SQLite does this
    // with raise(abort), PostgreSQL with a plpgsql function. The message shown must start with the
    // failure prefix and carry that text.
    if (backend == QLatin1String("sqlite"))
        ExecSql(QStringLiteral("create trigger tNoDelete before delete on BasItemType "
                               "begin select raise(abort, 'locked by audit'); end"));
    else
        ExecSql(QStringLiteral(
            "create function fNoDelete() returns trigger as $$ begin raise exception 'locked by audit'; end "
            "$$ "
            "language plpgsql; create trigger tNoDelete before delete on BasItemType for each row "
            "execute function fNoDelete()"));
    m_fx.dialogs.answers = {DlgButton::Yes};
    w.acDelete->trigger();
    QVERIFY2(m_fx.dialogs.lastMessage().startsWith(QStringLiteral("删除失败")) &&
                 m_fx.dialogs.lastMessage().contains(QStringLiteral("locked by audit")),
             qPrintable(m_fx.dialogs.lastMessage()));
    QCOMPARE(w.QBaseInfo->recordCount(), 1);
    // New keys come from the client, over the whole table.
    ExecSql(QStringLiteral("insert into BasItemType (fID, fParentID, fCode, fName, fFlag) "
                           "values (9, 0, '09', '旧', 'X')"));
    w.acNew->trigger();
    // Values are set on the dataset directly, since this window has no code or name edits wired up
    // in this test.
    w.QBaseInfo->setValue(QStringLiteral("fCode"), QStringLiteral("02"));
    w.QBaseInfo->setValue(QStringLiteral("fName"), QStringLiteral("成品"));
    QVERIFY(w.acSaveExecute());
    QCOMPARE(str(QStringLiteral("select fID from BasItemType where fCode = '02'")), QStringLiteral("10"));
    // A duplicate refused by the database itself is told, and the record stays.
    w.acNew->trigger();
    w.QBaseInfo->setValue(QStringLiteral("fCode"), QStringLiteral("02"));
    w.QBaseInfo->setValue(QStringLiteral("fName"), QStringLiteral("又一个"));
    // This window has no repeated-code check of its own, so the second "02" reaches the database.
    // Only the generic save failure is shown.
    QVERIFY(!w.acSaveExecute());
    QCOMPARE(m_fx.dialogs.lastMessage(), QStringLiteral("保存失败"));
    QVERIFY(w.QBaseInfo->isEditing());
    w.QBaseInfo->cancel();
}

void TestCodeTree::makeTopLevelKeepsCode()
{
    QFETCH(QString, backend);
    prepare(backend);
    // Store 2, coded 0101, is a child of store 1.
    ExecSql(QStringLiteral("insert into BasStore (fID, fParentID, fParentCode, fCode, fName) values "
                           "(1, 0, '', '01', '总仓'), (2, 1, '01', '0101', '分仓')"));
    TfrmBasStore w;
    w.show();
    QCOMPARE(w.kvTree->topLevelItemCount(), 1);
    QVERIFY(w.kvTree->selectNode(QStringLiteral("2")));
    QCOMPARE(w.edtName->text(), QStringLiteral("分仓"));
    // bbtSelf makes the selected entry top-level. Only fParentID changes to 0, while fCode 0101
    // and fParentCode 01 stay as they were.
    w.bbtSelf->click();
    QCOMPARE(str(QStringLiteral(
                 "select fParentID || '/' || fCode || '/' || fParentCode from BasStore where fID = 2")),
             QStringLiteral("0/0101/01"));
    // The tree now has two top-level entries, and the window stays on store 2.
    QCOMPARE(w.kvTree->topLevelItemCount(), 2);
    QCOMPARE(w.QBaseInfo->field(QStringLiteral("fID")).asString(), QStringLiteral("2"));

    // The item types offer the same as "设为基类" in the tree menu.
    ExecSql(QStringLiteral("insert into BasItemType (fID, fParentID, fCode, fName) values "
                           "(1, 0, '01', '原料'), (2, 1, '0101', '钢材')"));
    TfrmBasItemType t;
    t.show();
    // The menu action must exist before it can be triggered below.
    QVERIFY(t.pmBaseClass);
    QVERIFY(t.kvTree->selectNode(QStringLiteral("2")));
    t.pmBaseClass->trigger();
    QCOMPARE(str(QStringLiteral("select fParentID from BasItemType where fID = 2")), QStringLiteral("0"));
    QCOMPARE(t.kvTree->topLevelItemCount(), 2);
}

// Another user adds a child while the delete question is open, or deletes the
// parent while a child is being typed: neither leaves an entry under a
// parent that is gone.
void TestCodeTree::otherUserChangesTheTreeMeanwhile()
{
    QFETCH(QString, backend);
    prepare(backend);
    ExecSql(QStringLiteral("insert into BasStore (fID, fParentID, fParentCode, fCode, fName) values "
                           "(1, 0, '', '01', '总仓'), (2, 0, '', '02', '二仓')"));
    // A second connection to the same database acts as the other user, and its changes bypass the
    // window.
    auto other = m_fx.scratch().connect();
    // Wraps the recording host so that a test action can run at the moment a dialog is asked for,
    // before the dialog is recorded and answered.
    struct ActingHost : RecordingDialogHost {
        std::function<void()> onAsk;
        DlgButton show(const DialogRequest& r) override
        {
            // std::exchange empties onAsk before calling it, so the action runs once even if it
            // leads to another dialog.
            if (onAsk)
                std::exchange(onAsk, {})();
            return RecordingDialogHost::show(r);
        }
    } host;
    TfrmBasStore w;
    w.show();

    QVERIFY(w.kvTree->selectNode(QStringLiteral("1")));
    host.answers = {DlgButton::Yes};
    // Child 3 appears under store 1 while the confirmation is open. After Yes, the window finds
    // the child and refuses, and both rows remain.
    host.onAsk = [&] {
        other->exec(QStringLiteral("insert into BasStore (fID, fParentID, fParentCode, fCode, fName) values "
                                   "(3, 1, '01', '0101', '新分仓')"));
    };
    w.acDelete->trigger();
    QCOMPARE(host.messages(),
             (QStringList{QStringLiteral("您确定要删除当前记录吗?"), QStringLiteral("请先删除子类")}));
    QCOMPARE(str(QStringLiteral("select count(*) from BasStore where fID in (1, 3)")), QStringLiteral("2"));
    // The refreshed tree shows the other user's child under store 1.
    QCOMPARE(w.kvTree->topLevelItemCount(), 2);
    QCOMPARE(w.kvTree->topLevelItem(0)->childCount(), 1);

    // The parent of a child being typed is deleted by the other user.
    QVERIFY(w.kvTree->selectNode(QStringLiteral("2")));
    // The new child takes store 2 as its parent; its name is typed, and then store 2 disappears.
    w.bbtChild->click();
    test::typeText(w.edtName, QStringLiteral("二仓分部"));
    other->exec(QStringLiteral("delete from BasStore where fID = 2"));
    // The save is refused, the record stays in edit mode and no row under parent 2 is written.
    QVERIFY(!w.acSaveExecute());
    QCOMPARE(host.lastMessage(), QStringLiteral("上级类别已被其他用户删除，请刷新后再试"));
    QVERIFY(w.QBaseInfo->isEditing());
    QCOMPARE(str(QStringLiteral("select count(*) from BasStore where fParentID = 2")), QStringLiteral("0"));
    w.QBaseInfo->cancel();
    // Puts the fixture's host back, since `host` is a local that is destroyed when the test ends.
    setDialogHost(&m_fx.dialogs);
}

void TestCodeTree::treeFromOneRead()
{
    QFETCH(QString, backend);
    prepare(backend);
    // Out of order on purpose; 5 is an orphan, 6 and 7 point at each other.
    ExecSql(QStringLiteral("insert into BasDept (fID, fParentID, fParentCode, fCode, fName) values "
                           "(3, 1, '02', '0201', 'C'), (1, 0, '', '02', 'B'), (2, 0, '', '01', 'A'), "
                           "(4, 3, '0201', '020101', 'D'), (5, 99, '', '09', 'X'), (6, 7, '', '07', 'Y'), "
                           "(7, 6, '', '08', 'Z'), (8, 1, '02', '0200', 'E')"));
    // The tree builds straight from a dataset named by DataName, with no window around it.
    TkvDBTreeView tree;
    DataSet ds(dm().adoERP);
    tree.DataSource = &ds;
    tree.DataName = QStringLiteral("BasDept");
    tree.BuildTree();
    QCOMPARE(tree.topLevelItemCount(), 2);
    QCOMPARE(tree.topLevelItem(0)->text(0), QStringLiteral("A"));
    QTreeWidgetItem* b = tree.topLevelItem(1);
    QCOMPARE(b->childCount(), 2);
    QCOMPARE(b->child(0)->text(0), QStringLiteral("E")); // "0200" before "0201"
    QCOMPARE(b->child(1)->child(0)->text(0), QStringLiteral("D"));
    QVERIFY(!tree.findNode(QStringLiteral("5")) && !tree.findNode(QStringLiteral("6")));
    // Index (1, 0) is B, which stays collapsed while AutoExpand is off.
    QVERIFY(!tree.isExpanded(tree.model()->index(1, 0)));

    QCOMPARE(tree.GetNodeValue(), QString()); // nothing selected
    QVERIFY(tree.selectNode(QStringLiteral("4")));
    QCOMPARE(tree.GetNodeValue(), QStringLiteral("4"));
    QCOMPARE(tree.GetNodeValue(QStringLiteral("fParentID")), QStringLiteral("3"));
    QCOMPARE(tree.GetNodeValue(QStringLiteral("fName")), QStringLiteral("D"));
    // The node answers for fParentID and fName but gives an empty string for fCode.
    QCOMPARE(tree.GetNodeValue(QStringLiteral("fCode")), QString());

    // With AutoExpand set, rebuilding opens B.
    tree.AutoExpand = true;
    tree.BuildTree();
    QVERIFY(tree.isExpanded(tree.model()->index(1, 0)));
}

void TestCodeTree::treeMenuIsDisplayOnly()
{
    QFETCH(QString, backend);
    prepare(backend);
    TkvDBTreeView tree;
    DataSet ds(dm().adoERP);
    tree.DataSource = &ds;
    tree.DataName = QStringLiteral("BasDept");
    tree.BuildTree();
    // Triggers a popup-menu action found by its object name.
    auto act = [&](const char* name) {
        tree.AnPopMenu()->findChild<QAction*>(QString::fromLatin1(name))->trigger();
    };
    QCOMPARE(tree.AnPopMenu()->actions().size(), 6);
    // On an empty tree the first node needs no selection; the others do.
    act("appendchildnode");
    QCOMPARE(m_fx.dialogs.lastMessage(), QStringLiteral("请选择要添加的节点"));
    act("appendnode");
    QCOMPARE(tree.topLevelItemCount(), 1);
    QCOMPARE(tree.topLevelItem(0)->text(0), QStringLiteral("新节点"));
    act("appendchildnode");
    QCOMPARE(tree.topLevelItem(0)->child(0)->text(0), QStringLiteral("新子节点"));
    // Deletes the selected child. Clearing the current item then makes delete and modify ask for a
    // selection.
    act("deletenode");
    tree.setCurrentItem(nullptr);
    act("deletenode");
    QCOMPARE(m_fx.dialogs.lastMessage(), QStringLiteral("请选择要删除的节点"));
    act("modifynode");
    QCOMPARE(m_fx.dialogs.lastMessage(), QStringLiteral("请选择要修改的节点"));
    // Menu edits change only the widget: the table stays empty, and a rebuild gives an empty tree
    // again.
    QCOMPARE(str(QStringLiteral("select count(*) from BasDept")), QStringLiteral("0"));
    tree.BuildTree();
    QCOMPARE(tree.topLevelItemCount(), 0);
}

void TestCodeTree::closeAndFindSettlePendingChange()
{
    QFETCH(QString, backend);
    prepare(backend);
    // The doubled quote stores department 2's name with a single apostrophe.
    ExecSql(QStringLiteral("insert into BasDept (fID, fParentID, fParentCode, fCode, fName) values "
                           "(1, 0, '', '01', '行政部'), (2, 0, '', '02', '销售''一部')"));
    auto* w = new TfrmBasDept;
    QPointer<TfrmBasDept> guard(w);
    w->show();
    // Typing starts the edit; closing asks, and No drops the change.
    test::typeText(w->edtName, QStringLiteral("改名"));
    QVERIFY(w->QBaseInfo->state() == DataSet::Edit);
    m_fx.dialogs.answers = {DlgButton::No};
    // With No, close succeeds, drops the typed name and deletes the window once the deferred
    // deletion runs.
    QVERIFY(w->close());
    QCOMPARE(m_fx.dialogs.lastMessage(), QStringLiteral("是否保存当前的修改？"));
    QCOMPARE(str(QStringLiteral("select fName from BasDept where fID = 1")), QStringLiteral("行政部"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!guard);

    // Yes with an empty name: the save is refused and the window stays open.
    TfrmBasDept w2;
    w2.show();
    // Typing an empty name starts an edit. Yes then tries to save, the empty name is refused, and
    // close returns false.
    test::typeText(w2.edtName, QString());
    m_fx.dialogs.answers = {DlgButton::Yes};
    QVERIFY(!w2.close());
    QCOMPARE(m_fx.dialogs.lastMessage(), QStringLiteral("部门名称不能为空，请重新输入!"));
    QVERIFY(w2.isVisible());

    // Find while editing settles the change first (Yes saves it), then filters
    // on the client; a typed quote finds the name that holds it.
    test::typeText(w2.edtName, QStringLiteral("综合部"));
    // Fills in the search dialog without showing it. FormShow fills the grid, and the row whose
    // field box shows the name field gets the search value in column 2, which is created if the
    // cell is empty. The hook then accepts with OK and reports whether the dialog ended Accepted.
    TfrmInfoBase::setSearchHook([](TfrmSearch& dlg) {
        dlg.FormShow();
        for (int r = 0; r < dlg.StringGrid1->rowCount(); ++r) {
            if (dlg.itemBox(r)->currentText() == QStringLiteral("名称")) {
                auto* value = dlg.StringGrid1->item(r, 2);
                if (!value) {
                    value = new QTableWidgetItem;
                    dlg.StringGrid1->setItem(r, 2, value);
                }
                value->setText(QStringLiteral("'一"));
                break;
            }
        }
        dlg.btnOkClick();
        return dlg.result() == QDialog::Accepted;
    });
    m_fx.dialogs.answers = {DlgButton::Yes};
    w2.acFind->trigger();
    // Yes saved the pending name into department 1 before the find ran.
    QCOMPARE(str(QStringLiteral("select fName from BasDept where fID = 1")), QStringLiteral("综合部"));
    // Only department 2 contains the apostrophe-led search text, so one record remains. On
    // failure, the dialog texts are printed.
    QVERIFY2(w2.QBaseInfo->recordCount() == 1, qPrintable(m_fx.dialogs.messages().join(QLatin1Char('|'))));
    QCOMPARE(w2.QBaseInfo->field(QStringLiteral("fName")).asString(), QStringLiteral("销售'一部"));
    m_fx.dialogs.answers = {DlgButton::No};
    w2.close();
}

void TestCodeTree::findThenChooseOrRefresh()
{
    QFETCH(QString, backend);
    prepare(backend);
    ExecSql(QStringLiteral("insert into BasDept (fID, fParentID, fParentCode, fCode, fName) values "
                           "(1, 0, '', '01', '行政部'), (2, 0, '', '02', '销售''一部'), (3, 0, '', '03', "
                           "'财务部'), (4, 2, '02', '0201', '销售一组')"));
    TfrmBasDept w;
    w.show();
    QString wanted;
    // `wanted` is captured by reference, so each find uses the value set just before it.
    TfrmInfoBase::setSearchHook([&wanted](TfrmSearch& dlg) {
        dlg.FormShow();
        for (int r = 0; r < dlg.StringGrid1->rowCount(); ++r) {
            if (dlg.itemBox(r)->currentText() == QStringLiteral("名称")) {
                auto* value = dlg.StringGrid1->item(r, 2);
                if (!value) {
                    value = new QTableWidgetItem;
                    dlg.StringGrid1->setItem(r, 2, value);
                }
                value->setText(wanted);
                break;
            }
        }
        dlg.btnOkClick();
        return dlg.result() == QDialog::Accepted;
    });
    QVERIFY(w.kvTree->selectNode(QStringLiteral("1")));
    QCOMPARE(w.edtName->text(), QStringLiteral("行政部"));

    // The tree follows the record found, and moves along with it.
    wanted = QStringLiteral("销售");
    // "销售" matches departments 2 and 4. The first match is current, and the tree selects its node.
    w.acFind->trigger();
    QCOMPARE(w.QBaseInfo->recordCount(), 2);
    QCOMPARE(w.edtName->text(), QStringLiteral("销售'一部"));
    QCOMPARE(w.kvTree->GetNodeValue(), QStringLiteral("2"));
    QVERIFY(w.acNext->isEnabled());
    w.acNext->trigger();
    QCOMPARE(w.edtName->text(), QStringLiteral("销售一组"));
    QCOMPARE(w.kvTree->GetNodeValue(), QStringLiteral("4"));

    // Choosing a node ends the find: the entry chosen is shown, not a blank pane.
    QVERIFY(w.kvTree->selectNode(QStringLiteral("3")));
    QVERIFY(!w.QBaseInfo->isFiltered());
    QCOMPARE(w.edtName->text(), QStringLiteral("财务部"));
    QCOMPARE(w.edtCode->text(), QStringLiteral("03"));

    // A refresh ends it too, on the record found, with every entry to move through.
    wanted = QStringLiteral("'一");
    // A single match leaves nothing to step to, so prior and next are off.
    w.acFind->trigger();
    QCOMPARE(w.QBaseInfo->recordCount(), 1);
    QVERIFY(!w.acPrior->isEnabled() && !w.acNext->isEnabled());
    // Refresh lifts the filter but stays on department 2, which is in the middle of four, so both
    // steps are on.
    w.acRefresh->trigger();
    QVERIFY(!w.QBaseInfo->isFiltered());
    QCOMPARE(w.QBaseInfo->recordCount(), 4);
    QCOMPARE(w.edtName->text(), QStringLiteral("销售'一部"));
    QVERIFY(w.acPrior->isEnabled() && w.acNext->isEnabled());

    // Nothing found: no node stays highlighted, so the one that was can be chosen again.
    wanted = QStringLiteral("没有这个部门");
    // With no match, the dataset is empty and no node stays selected.
    w.acFind->trigger();
    QVERIFY(w.QBaseInfo->isEmpty());
    QVERIFY(w.kvTree->GetNodeValue().isEmpty());
    QVERIFY(w.kvTree->selectNode(QStringLiteral("2")));
    QCOMPARE(w.edtName->text(), QStringLiteral("销售'一部"));
    // No dialog came up anywhere in this test, so none of these finds asked about saving.
    QVERIFY(m_fx.dialogs.shown.isEmpty());
}

void TestCodeTree::defaultTemplateAndPreview()
{
    QFETCH(QString, backend);
    prepare(backend);
    ExecSql(QStringLiteral("insert into BasItemType (fID, fParentID, fCode, fName) values "
                           "(1, 0, '01', '原料'), (2, 0, '02', '成品'), (3, 0, '03', '半成品')"));
    TfrmPlainItemType w;
    // The print button is hidden unless asked for here. formKey identifies this window's row in
    // admReportFile.
    w.showPrintButton(true);
    w.show();
    const QString formKey = w.FormKey();
    // Without a template the preview does nothing.
    int previews = 0;
    // Counts previews and closes each one on the next event-loop pass, so the test can go on.
    w.PRExecute1->onPreviewCreated = [&](QWidget* p) {
        ++previews;
        QTimer::singleShot(0, p, &QWidget::close);
    };
    w.btnPrint->click();
    // No template is stored yet, so printing opens no preview.
    QCOMPARE(previews, 0);

    // The first design builds and stores the default template, then opens the designer.
    report::TPRClass model;
    QStringList pickable;
    // Copies the designer's model and lists each data binding as "binding:fields" before the
    // designer closes.
    w.PRExecute1->onDesignerCreated = [&](report::TfrmDesigner* d) {
        model = d->model();
        for (const auto& def : w.PRExecute1->dataFieldDefs())
            pickable << def.binding + QLatin1Char(':') + def.fieldNames.join(QLatin1Char(','));
        QTimer::singleShot(0, d, &QWidget::close);
    };
    w.pmDesigner->trigger();
    // The first design stored exactly one template row for this form.
    QCOMPARE(str(QStringLiteral("select count(*) from admReportFile where fForm = ?"), {formKey}),
             QStringLiteral("1"));
    QCOMPARE(pickable.size(), 1);
    // There is one binding, over the main query, whose fields start with fID.
    QVERIFY2(pickable.first().startsWith(QStringLiteral("主表:fID,")), qPrintable(pickable.first()));
    QCOMPARE(model.lineCount(), 6);
    const int columns = w.QBaseInfo->fieldCount() - 1;
    QCOMPARE(model.line(0)->cellCount(), 1);
    QCOMPARE(model.line(1)->cellCount(), 1);
    QCOMPARE(model.line(2)->cellCount(), columns);
    QCOMPARE(model.cell(0, 0)->Text, QStringLiteral("表头"));
    QCOMPARE(model.cell(0, 0)->Font.lfWeight, 700);
    QCOMPARE(model.cell(0, 0)->Font.faceName(), QStringLiteral("宋体"));
    QCOMPARE(model.cell(0, 0)->HorzAlign, 1);
    QCOMPARE(model.line(0)->height(), 40);

    // A second design edits the stored template; saving writes it back to its row.
    w.PRExecute1->onDesignerCreated = [&](report::TfrmDesigner* d) {
        d->model().SetCellText(2, 0, QStringLiteral("主表.fName"));
        QVERIFY(d->save());
        QTimer::singleShot(0, d, &QWidget::close);
    };
    w.pmDesigner->trigger();
    // The count stays 1, so the save updated the existing row rather than adding one.
    QCOMPARE(str(QStringLiteral("select count(*) from admReportFile where fForm = ?"), {formKey}),
             QStringLiteral("1"));
    report::TPRClass stored;
    QVERIFY(stored.LoadFromBlob(w.QReportFile->value(QStringLiteral("fRptModule")).toByteArray()));
    QCOMPARE(stored.cell(2, 0)->Text, QStringLiteral("主表.fName"));
    // Reopening reads the blob back from the database, not from the dataset's buffer.
    w.QReportFile->close();
    w.QReportFile->open();
    QVERIFY(stored.LoadFromBlob(w.QReportFile->value(QStringLiteral("fRptModule")).toByteArray()));
    QCOMPARE(stored.cell(2, 0)->Text, QStringLiteral("主表.fName"));

    // Now the preview runs over the main query and leaves its row where it was.
    w.QBaseInfo->moveTo(1);
    w.btnPrint->click();
    QCOMPARE(previews, 1);
    // All three rows fit on one page.
    QCOMPARE(w.PRExecute1->pageCount(), 1);
    QCOMPARE(w.QBaseInfo->currentRow(), 1);
}

void TestCodeTree::actionEnabling()
{
    QFETCH(QString, backend);
    prepare(backend);
    ExecSql(QStringLiteral("insert into BasItemType (fID, fParentID, fCode, fName) values "
                           "(1, 0, '01', 'a'), (2, 0, '02', 'b'), (3, 0, '03', 'c')"));
    TfrmPlainItemType w;
    w.show();
    // One character per action, in the listed order: new, modify, save, cancel, first, prior,
    // next, last, find.
    auto enabled = [&] {
        QString s;
        for (QAction* a :
             {w.acNew, w.acModify, w.acSave, w.acCancel, w.acFirst, w.acPrior, w.acNext, w.acLast, w.acFind})
            s += a->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        return s;
    };
    // On the first row, first and prior are off; next, last and find are on.
    QCOMPARE(enabled(), QStringLiteral("110000111")); // on the first row
    w.acLast->trigger();
    // On the last row, next and last are off, and first and prior come on.
    QCOMPARE(enabled(), QStringLiteral("110011001"));
    w.acModify->trigger();
    // While editing, only save, cancel and find are on.
    QCOMPARE(enabled(), QStringLiteral("001100001")); // find stays on while editing
    w.QBaseInfo->cancel();
    // CanModify is read by the state handler. With it false, the data source no longer starts an
    // edit on typing.
    w.CanModify = false;
    w.dsBaseInfoStateChange();
    QVERIFY(!w.dsBaseInfo->autoEdit());

    // In the item-type tree the three actions follow acNew; elsewhere they stay on while editing.
    TfrmBasItemType t;
    TfrmBasDept d;
    t.show();
    d.show();
    // Both windows start a top-level insert, then drop it with cancel.
    t.bbtParent->click();
    d.bbtParent->click();
    QVERIFY(!t.bbtChild->isEnabled());
    QVERIFY(d.bbtChild->isEnabled());
    t.QBaseInfo->cancel();
    d.QBaseInfo->cancel();
}

void TestCodeTree::openFromNavigationOnDemo()
{
    QFETCH(QString, backend);
    // Opens with the demo data, so each table has entries. The session is set directly instead of
    // going through loginAdmin.
    m_fx.open(backend, true);
    session().gUserCode = QStringLiteral("Admin");
    session().gIsAdmin = true;
    // The navigation opens "T" + the function's form name; the caption comes from the function.
    const QStringList forms{QStringLiteral("frmBasAreaC"),    QStringLiteral("frmBasAreaP"),
                            QStringLiteral("frmBasCType"),    QStringLiteral("frmBasPType"),
                            QStringLiteral("frmBasItemType"), QStringLiteral("frmBasStore"),
                            QStringLiteral("frmBasDept")};
    // Each function's caption must exist in admFunction, and the window created from "T" plus its
    // form name must take that caption as its title.
    for (const QString& form : forms) {
        const QString caption = str(QStringLiteral("select fName from admFunction where fForm = ?"), {form});
        QVERIFY2(!caption.isEmpty(), qPrintable(form));
        auto* w = qobject_cast<TfrmCodeTreeBase*>(createFormOfClass(QStringLiteral("T") + form));
        QVERIFY2(w, qPrintable(form));
        w->show();
        QCOMPARE(w->windowTitle(), caption);
        QVERIFY2(w->kvTree->topLevelItemCount() > 0, qPrintable(form));
        QVERIFY(!w->QBaseInfo->isEmpty());
        // Choosing an entry shows it in the pane.
        QTreeWidgetItem* first = w->kvTree->topLevelItem(0);
        // Setting the current node loads its record, so the name edit matches the node's text.
        w->kvTree->setCurrentItem(first);
        QCOMPARE(w->edtName->text(), first->text(0));
        QVERIFY(w->close());
    }
    // Flushes the closed windows' deferred deletions. No dialog may have been shown for any of the
    // windows.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(m_fx.dialogs.shown.isEmpty());
}

// The moc include is needed because TfrmPlainItemType and TestCodeTree are Q_OBJECT classes
// declared in this .cpp file.
QTEST_MAIN(TestCodeTree)
#include "tst_codetree.moc"
