/*
 * Tests the shared form base through a probe form that holds two labels, an edit box, a button and
 * a grid bound to a query over admFunction. prepare builds a scratch database for the current
 * backend row, opens the data module on it, fills the session and signs the user in; init gives
 * each test a fresh install folder and session, and cleanup flushes deferred deletions before
 * closing the database. The tests cover several behaviours. The first is caption, size and grid
 * widths kept in the form's Column ini file. The second is the log and online-status rows written
 * on show and close. The third is design mode, which moves and renames controls, stores layout
 * rows and resets them. The last is the guard against closing over cached rows that have not been
 * written. cutToGbk checks the byte-limited cut of layout values.
 */
#include "accountdb/AccountDb.h"
#include "framework/Base.h"
#include "framework/FormLayout.h"
#include "platform/DBGrid.h"
#include "platform/DataSet.h"
#include "platform/GbkCodec.h"
#include "shell/CommonFun.h"
#include "shell/DataModule.h"
#include "shell/IniFile.h"
#include "shell/InstallDir.h"
#include "shell/OnlineSession.h"
#include "shell/Session.h"
#include "tests/support/TestDb.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

using namespace sp;

namespace {

// A designed form: two labels, an edit box, a button and a grid, placed
// without a layout manager.
class TfrmLayoutProbe : public TfrmBase {
    Q_OBJECT
public:
    // Places every control at a fixed geometry so tests can compare positions with these designed
    // values. The object names are the keys that layout rows and ini sections use. The query is
    // opened here, so dm() must already be open, which means prepare must run before any probe is
    // built.
    explicit TfrmLayoutProbe(QWidget* parent = nullptr) : TfrmBase(parent)
    {
        // This designed caption is what the online status and log use ("正在操作:设计标题", "进入设计标题"),
        // even when show blanks the visible caption.
        setWindowTitle(QStringLiteral("设计标题"));
        resize(500, 400);
        lblName = new QLabel(QStringLiteral("名称"), this);
        lblName->setObjectName(QStringLiteral("lblName"));
        lblName->setGeometry(10, 10, 200, 20);
        lblCode = new QLabel(QStringLiteral("编号"), this);
        lblCode->setObjectName(QStringLiteral("lblCode"));
        lblCode->setGeometry(10, 40, 60, 20);
        edtName = new QLineEdit(this);
        edtName->setObjectName(QStringLiteral("edtName"));
        edtName->setGeometry(80, 10, 120, 24);
        btnGo = new QPushButton(QStringLiteral("执行"), this);
        btnGo->setObjectName(QStringLiteral("btnGo"));
        btnGo->setGeometry(10, 70, 80, 26);
        QFunction = new DataSet(dm().adoERP, this);
        // The three selected columns become the grid's three columns, and fCode, fName and fForm
        // are the ini keys the width tests write.
        QFunction->setSql(QStringLiteral("select fCode, fName, fForm from admFunction order by fCode"));
        QFunction->open();
        dbgLines = new DBGrid(this);
        dbgLines->setObjectName(QStringLiteral("dbgLines"));
        dbgLines->setGeometry(10, 110, 400, 200);
        dbgLines->setDataSet(QFunction);
    }
    QLabel* lblName;
    QLabel* lblCode;
    QLineEdit* edtName;
    QPushButton* btnGo;
    DataSet* QFunction;
    DBGrid* dbgLines;
};

// Designed widths of the grid, before any ini file.
QList<int> widths(const DBGrid& g)
{
    QList<int> out;
    // Reads the view's width for each model column in order. The result is compared as a whole
    // list, so the column order matters.
    for (int c = 0; c < g.model()->columnCount(); ++c)
        out << g.view()->columnWidth(c);
    return out;
}

} // namespace

// Most slots share rows() as their data function, so each runs once per backend and can call
// prepare, which fetches the "backend" value.
class TestFormBase : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void cutToGbk_data();
    void cutToGbk();
    void showAndCloseHandling_data() { rows(); }
    void showAndCloseHandling();
    void pendingCachedRowsAreAskedFor_data() { rows(); }
    void pendingCachedRowsAreAskedFor();
    void gridWidthsStopAtBadValue_data() { rows(); }
    void gridWidthsStopAtBadValue();
    void designModeStoresAndResets_data() { rows(); }
    void designModeStoresAndResets();
    void badStoredValueSkipsControl_data() { rows(); }
    void badStoredValueSkipsControl();
    void nonAdminHasNoDesignMode_data() { rows(); }
    void nonAdminHasNoDesignMode();

private:
    // Adds the "backend" column and one row per backend, the data every prepare-based test needs.
    static void rows()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    // Only callable from a data-driven test, because it fetches "backend" from the current row.
    void prepare(bool admin = true);
    // Shows a new form, runs the check, closes it.
    std::unique_ptr<QTemporaryDir> m_home;
    // Closed in cleanup only after the data module has let go of it.
    std::unique_ptr<test::ScratchDb> m_scratch;
};

void TestFormBase::init()
{
    // Replacing the previous QTemporaryDir removes its folder, so Column ini files never carry
    // over between tests.
    m_home = std::make_unique<QTemporaryDir>();
    setInstallDir(m_home->path());
    // Clears the user, admin flag and computer name a previous test left behind.
    session() = Session{};
    // designModeStoresAndResets installs a prompt that captures its locals by reference, so the
    // prompt must not outlive that test.
    TfrmBase::setCaptionPrompt({});
}

void TestFormBase::cleanup()
{
    // Forms that freed themselves on close are deleted now, together with their datasets on
    // adoERP, before the database closes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    dm().close();
    m_scratch.reset();
    // No dialog host set up by a test stays registered for the next one.
    setDialogHost(nullptr);
}

void TestFormBase::prepare(bool admin)
{
    QFETCH(QString, backend);
    m_scratch = std::make_unique<test::ScratchDb>(backend);
    {
        // The connection is scoped so it is gone before the data module opens the same uri.
        auto db = m_scratch->connect();
        accountdb::initialize(*db, false);
    }
    dm().open(m_scratch->uri());
    Session& s = session();
    // Must match the 'Admin' user code that showAndCloseHandling looks up in admOnlineUser.
    s.gUserCode = admin ? QStringLiteral("Admin") : QStringLiteral("u1");
    s.gUserName = admin ? QStringLiteral("系统管理员") : QStringLiteral("用户一");
    s.gUserID = 1;
    s.gIsAdmin = admin;
    s.gComputerName = QStringLiteral("PC1");
    // Creates the online-user row whose fStatus the show and close tests read.
    online::signIn(dm().adoERP, online::SignIn{s.gUserCode, s.gUserName, s.gComputerName, {}, {}, {}});
}

void TestFormBase::cutToGbk_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored");
    const QString twelve = QStringLiteral("一二三四五六七八九十甲乙");
    // Each Chinese character is two GBK bytes, so twelve make 24 bytes. With the 20-byte limit
    // these rows assume, ten characters (20 bytes) fit.
    QTest::newRow("12 Chinese -> 10") << twelve << twelve.left(10);
    QTest::newRow("ascii fits") << QStringLiteral("Label1") << QStringLiteral("Label1");
    QTest::newRow("25 ascii -> 20") << QString(25, QLatin1Char('x')) << QString(20, QLatin1Char('x'));
    // A two-byte character that would straddle the limit is left out whole.
    QTest::newRow("mixed odd") << QStringLiteral("a一二三四五六七八九十")
                               << QStringLiteral("a一二三四五六七八九");
    QTest::newRow("empty") << QString() << QString();
}

void TestFormBase::cutToGbk()
{
    QFETCH(QString, text);
    QFETCH(QString, stored);
    // The second check confirms that the result really encodes within the limit, not just that it
    // matches the expected text.
    const QString cut = cutToGbkBytes(text, kLayoutValueBytes);
    QCOMPARE(cut, stored);
    QVERIFY(toGbk(cut).size() <= kLayoutValueBytes);
}

void TestFormBase::showAndCloseHandling()
{
    prepare();
    // Turns logging on, so that show and close write the admLog rows checked below.
    ExecSql(QStringLiteral("update admParam set fValue = '是' where fCode = 'IsLog'"));
    auto* form = new TfrmLayoutProbe;
    // Becomes null once the form deletes itself, so the test can see the free without touching a
    // dangling pointer.
    QPointer<TfrmLayoutProbe> guard(form);
    form->show();
    // No registry row for the form: the caption becomes empty.
    QCOMPARE(form->windowTitle(), QString());
    // The key is the class name without its leading "T", and it names both the ini file and the
    // layout rows.
    QCOMPARE(form->FormKey(), QStringLiteral("frmLayoutProbe"));
    const QString status =
        GetSqlValue(QStringLiteral("select fStatus from admOnlineUser where fUserCode = 'Admin'"));
    QVERIFY2(status.startsWith(QStringLiteral("正在操作:设计标题 开始时间:")), qPrintable(status));
    // Exactly five characters of start time follow the prefix.
    QCOMPARE(status.size(), QStringLiteral("正在操作:设计标题 开始时间:").size() + 5);

    form->resize(640, 480);
    form->close();
    // Closing also closes the form's open datasets.
    QVERIFY(!form->QFunction->isActive());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!guard); // it freed itself
    QVERIFY(GetSqlValue(QStringLiteral("select fStatus from admOnlineUser where fUserCode = 'Admin'"))
                .startsWith(QStringLiteral("已退出:")));
    QStringList log;
    FillItemsFromSql(log, QStringLiteral("select fDescription from admLog order by fID"));
    // One row on show and one on close, in that order.
    QCOMPARE(log, (QStringList{QStringLiteral("进入设计标题"), QStringLiteral("退出")}));

    // The size went to the form's ini file in the Column folder.
    IniFile ini;
    QVERIFY(ini.load(columnIniPath(QStringLiteral("frmLayoutProbe"))));
    QCOMPARE(ini.value(QStringLiteral("单据显示"), QStringLiteral("宽度")), QStringLiteral("640"));
    QCOMPARE(ini.value(QStringLiteral("单据显示"), QStringLiteral("高度")), QStringLiteral("480"));

    // With a registry row the caption is the function's name; the size is restored.
    ExecSql(QStringLiteral("insert into admFunction (fID, fCode, fName, fForm, fModuleID, fEnable) values "
                           "(9999, '9999', '布局试验', 'frmLayoutProbe', 1, 1)"));
    // A second form sees the new registry row for its caption and reads back the 640×480 size
    // saved by the first form's close.
    TfrmLayoutProbe again;
    again.show();
    QCOMPARE(again.windowTitle(), QStringLiteral("布局试验"));
    QCOMPARE(again.size(), QSize(640, 480));
}

void TestFormBase::gridWidthsStopAtBadValue()
{
    prepare();
    QList<int> designed;
    {
        // This probe is never shown and no ini file exists yet, so its widths are the designed
        // ones.
        TfrmLayoutProbe probe;
        designed = widths(*probe.dbgLines);
    }
    QCOMPARE(designed.size(), 3);
    // The Column folder is created before saving the ini into it.
    QDir().mkpath(columnDir());
    IniFile ini;
    // The second column's width is not a number: the third keeps its designed width.
    ini.setValue(QStringLiteral("dbgLines"), QStringLiteral("fCode"), QStringLiteral("55"));
    ini.setValue(QStringLiteral("dbgLines"), QStringLiteral("fName"), QStringLiteral("abc"));
    ini.setValue(QStringLiteral("dbgLines"), QStringLiteral("fForm"), QStringLiteral("77"));
    QVERIFY(ini.save(columnIniPath(QStringLiteral("frmLayoutProbe"))));
    {
        TfrmLayoutProbe probe;
        probe.show();
        // fCode takes 55, and "abc" for fName ends the reading, so fForm keeps its designed width
        // even though 77 is a valid value.
        QCOMPARE(widths(*probe.dbgLines), (QList<int>{55, designed.at(1), designed.at(2)}));
    }
    // A column missing from the file (added later) stops there as well.
    ini.setValue(QStringLiteral("dbgLines"), QStringLiteral("fName"), QStringLiteral("66"));
    IniFile missing;
    // This file lacks fName, so it replaces the earlier one: fCode takes 44, the read stops at
    // fName, and 88 for fForm is ignored.
    missing.setValue(QStringLiteral("dbgLines"), QStringLiteral("fCode"), QStringLiteral("44"));
    missing.setValue(QStringLiteral("dbgLines"), QStringLiteral("fForm"), QStringLiteral("88"));
    QVERIFY(missing.save(columnIniPath(QStringLiteral("frmLayoutProbe"))));
    {
        TfrmLayoutProbe probe;
        probe.show();
        QCOMPARE(widths(*probe.dbgLines), (QList<int>{44, designed.at(1), designed.at(2)}));
        // Closing writes the current widths: 44, the 99 set here, and fForm's designed width
        // rather than the 88 in the file.
        probe.dbgLines->view()->setColumnWidth(1, 99);
        probe.close();
    }
    // Closing wrote every column.
    IniFile back;
    QVERIFY(back.load(columnIniPath(QStringLiteral("frmLayoutProbe"))));
    QCOMPARE(back.value(QStringLiteral("dbgLines"), QStringLiteral("fCode")), QStringLiteral("44"));
    QCOMPARE(back.value(QStringLiteral("dbgLines"), QStringLiteral("fName")), QStringLiteral("99"));
    QCOMPARE(back.value(QStringLiteral("dbgLines"), QStringLiteral("fForm")),
             QString::number(designed.at(2)));
}

void TestFormBase::designModeStoresAndResets()
{
    prepare();
    const QString twelve = QStringLiteral("一二三四五六七八九十甲乙");
    int prompts = 0;
    // Renames only the control whose caption is "名称", so only lblName changes; prompts counts
    // every call.
    TfrmBase::setCaptionPrompt([&](const QString& current) -> std::optional<QString> {
        ++prompts;
        if (current != QStringLiteral("名称"))
            return std::nullopt;
        return twelve;
    });
    QPoint designedEdit;
    {
        auto* form = new TfrmLayoutProbe;
        form->show();
        // Waits until the window is exposed, so the mouse events land on mapped widgets.
        QVERIFY(QTest::qWaitForWindowExposed(form));
        designedEdit = form->edtName->pos();
        QVERIFY(form->actionStartDesign()->isEnabled());
        QVERIFY(!form->actionEndDesign()->isEnabled());
        form->startDesignMode();
        QCOMPARE(form->DesignMode, QStringLiteral("1"));
        QVERIFY(form->actionEndDesign()->isEnabled());
        QVERIFY(!form->actionStartDesign()->isEnabled());

        // Drag the label 30 right and 25 down.
        QTest::mousePress(form->lblName, Qt::LeftButton, {}, QPoint(5, 5));
        // Sent by hand to carry the held left button. The press at (5,5) and move to (35,30) give
        // a drag of (30,25), taking lblName from (10,10) to (40,35).
        QMouseEvent move(QEvent::MouseMove, QPointF(35, 30), form->lblName->mapToGlobal(QPointF(35, 30)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form->lblName, &move);
        QTest::mouseRelease(form->lblName, Qt::LeftButton, {}, QPoint(35, 30));
        QCOMPARE(form->lblName->pos(), QPoint(40, 35));
        // A click in design mode does not press the button.
        int pressed = 0;
        connect(form->btnGo, &QPushButton::clicked, form, [&] { ++pressed; });
        QTest::mouseClick(form->btnGo, Qt::LeftButton);
        QCOMPARE(pressed, 0);
        // A double-click in design mode asks for a new caption once.
        QTest::mouseDClick(form->lblName, Qt::LeftButton);
        QCOMPARE(prompts, 1);
        QCOMPARE(form->lblName->text(), twelve);

        // DesignMode stays "1" after ending, while clicks reach the button again.
        form->endDesignMode();
        QCOMPARE(form->DesignMode, QStringLiteral("1"));
        QTest::mouseClick(form->btnGo, Qt::LeftButton);
        QCOMPARE(pressed, 1);
        form->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The counts are 3+3+2+2+2=12: each label has one more row than the other controls, and the
    // grid's inner widgets add none. edtName's row holds 80 although it never moved, and the
    // caption is stored cut to ten characters.
    const QList<LayoutRow> rows = loadLayout(dm().adoERP, QStringLiteral("frmLayoutProbe"));
    auto count = [&](const QString& component) {
        int n = 0;
        for (const LayoutRow& r : rows)
            n += r.component == component;
        return n;
    };
    QCOMPARE(count(QStringLiteral("lblName")), 3);
    QCOMPARE(count(QStringLiteral("lblCode")), 3);
    QCOMPARE(count(QStringLiteral("edtName")), 2);
    QCOMPARE(count(QStringLiteral("btnGo")), 2);
    QCOMPARE(count(QStringLiteral("dbgLines")), 2);
    QCOMPARE(rows.size(), 12); // nothing from inside the grid
    QVERIFY(rows.contains(
        LayoutRow{QStringLiteral("lblName"), kLabelType, QStringLiteral("caption"), twelve.left(10)}));
    QVERIFY(rows.contains(
        LayoutRow{QStringLiteral("lblName"), kLabelType, QStringLiteral("top"), QStringLiteral("35")}));
    QVERIFY(rows.contains(
        LayoutRow{QStringLiteral("edtName"), kWinControlType, QStringLiteral("left"), QStringLiteral("80")}));

    // Every user sees the stored layout at the next show.
    session().gIsAdmin = false;
    {
        auto* form = new TfrmLayoutProbe;
        form->show();
        QCOMPARE(form->lblName->pos(), QPoint(40, 35));
        QCOMPARE(form->lblName->text(), twelve.left(10));
        QCOMPARE(form->edtName->pos(), designedEdit);
        form->close();
    }
    // "全部恢复初值" and close: the rows are gone and the designed layout is back.
    session().gIsAdmin = true;
    {
        auto* form = new TfrmLayoutProbe;
        form->show();
        // Sets DesignMode to "2". After the close that follows, the form's layout rows are gone.
        form->resetToDesign();
        QCOMPARE(form->DesignMode, QStringLiteral("2"));
        form->close();
    }
    QVERIFY(loadLayout(dm().adoERP, QStringLiteral("frmLayoutProbe")).isEmpty());
    {
        TfrmLayoutProbe form;
        form.show();
        QCOMPARE(form.lblName->pos(), QPoint(10, 10));
        QCOMPARE(form.lblName->text(), QStringLiteral("名称"));
    }
}

void TestFormBase::badStoredValueSkipsControl()
{
    prepare();
    // "x1" for lblName's top makes lblName skip all its rows, including left 90. lblCode takes its
    // caption and left 33 and keeps top 40, and btnGo takes top 150 and keeps left 10.
    storeLayout(dm().adoERP, QStringLiteral("frmLayoutProbe"),
                {{QStringLiteral("lblName"), kLabelType, QStringLiteral("top"), QStringLiteral("x1")},
                 {QStringLiteral("lblName"), kLabelType, QStringLiteral("left"), QStringLiteral("90")},
                 {QStringLiteral("lblCode"), kLabelType, QStringLiteral("caption"), QStringLiteral("代码")},
                 {QStringLiteral("lblCode"), kLabelType, QStringLiteral("left"), QStringLiteral("33")},
                 {QStringLiteral("btnGo"), kWinControlType, QStringLiteral("top"), QStringLiteral("150")}});
    TfrmLayoutProbe form;
    form.show();
    QCOMPARE(form.lblName->pos(), QPoint(10, 10));
    QCOMPARE(form.lblCode->text(), QStringLiteral("代码"));
    QCOMPARE(form.lblCode->pos(), QPoint(33, 40));
    QCOMPARE(form.btnGo->pos(), QPoint(10, 150));
}

void TestFormBase::nonAdminHasNoDesignMode()
{
    prepare(false);
    TfrmLayoutProbe form;
    form.show();
    // For a non-admin, start and reset are hidden. End is still listed, as the list below shows,
    // but it is disabled.
    QVERIFY(!form.actionStartDesign()->isVisible());
    QVERIFY(!form.actionStartDesign()->isEnabled());
    QVERIFY(!form.actionReset()->isVisible());
    QVERIFY(!form.actionEndDesign()->isEnabled());
    QStringList offered;
    for (QAction* a : form.ppmSetting()->actions())
        if (a->isVisible() && !a->isSeparator())
            offered << a->text();
    QCOMPARE(offered, (QStringList{QStringLiteral("结束修改模式"), QStringLiteral("复制(&C)"),
                                   QStringLiteral("粘贴(&P)"), QStringLiteral("剪切(&t)"),
                                   QStringLiteral("删除(&D)")}));
    // Ignored for a non-admin: DesignMode stays "0" and the form is not designing.
    form.startDesignMode();
    QCOMPARE(form.DesignMode, QStringLiteral("0"));
    QVERIFY(!form.designing());
}

QTEST_MAIN(TestFormBase)
#include "tst_formbase.moc"

// Cached rows not yet written do not vanish with the window: closing asks,
// "否" keeps the window and the rows, "是" gives them up.
void TestFormBase::pendingCachedRowsAreAskedFor()
{
    prepare();
    // Answers each question from its answers list and records the last message shown.
    RecordingDialogHost host;
    auto* form = new TfrmLayoutProbe;
    QPointer<TfrmLayoutProbe> guard(form);
    // Owned by the form, so the form's close sees its pending rows.
    DataSet* lines = new DataSet(dm().adoERP, form);
    lines->setSql(QStringLiteral("select fID, fCode, fName from admFunction order by fID"));
    lines->setUpdateTable(QStringLiteral("admFunction"), {QStringLiteral("fID")});
    // Cached updates keep the posted change in memory instead of writing it to admFunction.
    lines->setUpdateMode(DataSet::CachedUpdates);
    lines->open();
    form->show();
    lines->edit();
    lines->setValue(QStringLiteral("fName"), QStringLiteral("未保存"));
    lines->post();
    QVERIFY(lines->hasPendingUpdates());

    host.answers = {DlgButton::No};
    // "否" refuses the close: close returns false, the window stays and the cached change is kept.
    QVERIFY(!form->close());
    QVERIFY(form->isVisible());
    QCOMPARE(host.lastMessage(), QStringLiteral("还有未保存的修改，确定要放弃吗?"));
    QVERIFY(lines->hasPendingUpdates());
    QCOMPARE(lines->value(QStringLiteral("fName")).toString(), QStringLiteral("未保存"));

    host.answers = {DlgButton::Yes};
    // "是" lets the close go ahead, the form frees itself and the cached change is dropped.
    QVERIFY(form->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!guard);
    // The cached change never reached the table.
    QVERIFY(
        !SqlHasRows(QStringLiteral("select 1 from admFunction where fName = ?"), {QStringLiteral("未保存")}));
}
