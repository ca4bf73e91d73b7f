/*
 * Tests TfrmBaseList through TfrmListPurTst, a list over a purchase-like bill kind defined in
 * kSchema. init gives each test a fresh install directory, an empty Session, a recording tab host
 * and dialog host, and a stub editor that logs what it was opened with. prepare builds the schema
 * on the chosen backend and opens the data module with a fixed user and login date, and openList
 * creates and shows the form. The tests check the default date window, the grouped line grid
 * (aqDetail, dxDBGrid), the header search (aqMaster, DBGrid1), rights, hidden price columns,
 * exports, and settings saved to the ini file. cleanup undoes init in reverse order.
 */
#include "accountdb/AccountDb.h"
#include "framework/BaseList.h"
#include "framework/Search.h"
#include "platform/DBGrid.h"
#include "platform/DataSet.h"
#include "platform/GridData.h"
#include "platform/GroupGrid.h"
#include "shell/CommonFun.h"
#include "shell/DataModule.h"
#include "shell/FormRegistry.h"
#include "shell/IniFile.h"
#include "shell/InstallDir.h"
#include "shell/Session.h"
#include "tests/reportgen/SheetXml.h"
#include "tests/support/TestDb.h"

#include <QAction>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

using namespace sp;

namespace {

// A small purchase-like bill kind of the tests' own: the "Pur" stem makes
// the purchase-price right apply to it.
const char* kSchema = R"(
create table PurTstMas (fID integer not null primary key, fNo varchar(30) not null default '',
  fDate varchar(10), fCheckFlag smallint not null default 0, fCpID integer, fOperatorID integer,
  fAmount double precision default 0);
create table PurTstDet (fID integer not null, fSeq integer not null, fItemID integer,
  fQty double precision, fPrice double precision, fAmount double precision, fMemo varchar(100),
  primary key (fID, fSeq));
insert into BasUnit (fID, fName) values (901, '个');
insert into BasItem (fID, fCode, fName, fSpec, fUnitID) values (901, 'A01', '螺丝', 'M4', 901);
insert into BasItem (fID, fCode, fName, fSpec, fUnitID) values (902, 'A02', '螺母', 'M6', 901);
insert into BasCp (fID, fCp, fCode, fName) values (901, 'P', 'P01', '供应商甲');
insert into PurTstMas (fID, fNo, fDate, fCheckFlag, fCpID, fOperatorID, fAmount) values
  (1, 'PT2403-001', '2024-03-10', 1, 901, 2, 17),
  (2, 'PT2403-012', '2024-03-20', 1, null, 1, 5),
  (3, 'PT2312-120', '2023-12-01', 0, 901, 1, 8),
  (4, 'PT2301-777', '2023-01-05', 1, 901, 1, 9),
  (5, 'PT2403-050', '2024-03-25', 1, 901, 1, 0),
  (6, 'X''1%2', '2024-03-15', 1, 901, 1, 4);
insert into PurTstDet (fID, fSeq, fItemID, fQty, fPrice, fAmount, fMemo) values
  (1, 1, 901, 2, 3.5, 7, '第一行'),
  (1, 2, 902, 1, 10, 10, null),
  (2, 1, 901, 1, 5, 5, null),
  (3, 1, 902, 2, 4, 8, null),
  (4, 1, 901, 3, 3, 9, null),
  (6, 1, 902, 1, 4, 4, null);
insert into admBillType (fID, fCode, fName, fForm) values (901, 'PT', '测试采购单', 'frmPurTst');
insert into BasEmployee (fID, fCode, fName, fPassword, fViewPurPrice, fViewSalPrice, fViewOthersBill)
  values (2, 'u1', '用户一', '', 0, 1, 0);
insert into BasEmployee (fID, fCode, fName, fPassword, fViewPurPrice, fViewSalPrice, fViewOthersBill)
  values (3, 'u2', '用户二', '', 1, 1, 1)
)";

// The list of the test bill; shows bill number and date on the lines too.
class TfrmListPurTst : public TfrmBaseList {
    Q_OBJECT
public:
    // BillName, LineSql and MasterSql are all set before FormCreate runs. The replace adds the
    // header's fNo and fDate in front of the line columns of the standard line query.
    explicit TfrmListPurTst(QWidget* parent = nullptr) : TfrmBaseList(parent)
    {
        setWindowTitle(QStringLiteral("测试单列表"));
        BillName = QStringLiteral("PurTst");
        LineSql = standardLineSql(BillName).replace(QStringLiteral("d.* from"),
                                                    QStringLiteral("m.fNo, m.fDate, d.* from"));
        MasterSql = QStringLiteral("select * from PurTstMas");
        FormCreate();
    }
};

// The bill window as far as the list sees it: what it was opened with.
QStringList g_opened;
class TfrmPurTst : public QWidget {
public:
    explicit TfrmPurTst(QWidget* parent = nullptr) : QWidget(parent) {}

    void setVisible(bool visible) override
    {
        if (visible)
            g_opened << session().gOpenArg;
        QWidget::setVisible(visible);
    }
};

// An in-memory TabHost. pages and captions are parallel lists kept in step by index, the host owns
// every page it creates, and current only records the last page made current.
class TestTabs : public TabHost {
public:
    ~TestTabs() override { qDeleteAll(pages); }
    int pageCount() const override { return int(pages.size()); }
    QWidget* page(int i) const override { return pages.at(i); }
    QString pageCaption(int i) const override { return captions.at(i); }
    QWidget* addPage(const QString& caption) override
    {
        pages << new QWidget;
        captions << caption;
        return pages.last();
    }
    // Removes the caption at the same index as the page, then deletes the page.
    void removePage(QWidget* p) override
    {
        const int i = int(pages.indexOf(p));
        pages.removeAt(i);
        captions.removeAt(i);
        delete p;
    }
    void setCurrentPage(QWidget* p) override { current = p; }
    QWidget* currentPage() const override { return current; }
    QList<QWidget*> pages;
    QStringList captions;
    QWidget* current = nullptr;
};

// Group keys read "number date partner". billNoOfGroupKey cuts out the number, and the set makes
// the check independent of group order.
QSet<QString> billsOf(const GroupGridModel& m)
{
    QSet<QString> out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << TfrmBaseList::billNoOfGroupKey(m.groupValue(m.index(r, 0)).toString());
    return out;
}

QSet<QString> masterNos(DataSet& ds)
{
    QSet<QString> out;
    for (int r = 0; r < ds.recordCount(); ++r)
        out << ds.valueAt(r, QStringLiteral("fNo")).toString();
    return out;
}

// The raw XML of one cell ("C4") of the first sheet.
QString cellXml(const QString& xml, const QString& ref)
{
    // Matches either a self-closing cell or one up to its first closing tag. Without a match, the
    // captured text is empty, so later contains checks fail rather than crash.
    const QRegularExpression re(QStringLiteral("<c r=\"%1\"[^>]*?(?:/>|>.*?</c>)").arg(ref));
    return re.match(xml).captured(0);
}

} // namespace

class TestBaseList : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void dateWindow_data();
    void dateWindow();
    // The data functions share rows(), which adds one row per backend. prepare then fetches that
    // backend.
    void openingLists_data() { rows(); }
    void openingLists();
    void numberSearch_data();
    void numberSearch();
    void openingBills_data() { rows(); }
    void openingBills();
    void rightsFailClosed_data();
    void rightsFailClosed();
    void priceColumnsHidden_data();
    void priceColumnsHidden();
    void datePickAndHeaderOrder_data() { rows(); }
    void datePickAndHeaderOrder();
    void typedDates_data() { rows(); }
    void typedDates();
    void exportReadBack_data() { rows(); }
    void exportReadBack();
    void ownBillsOnly_data() { rows(); }
    void ownBillsOnly();
    void layoutAndSwitchKept_data() { rows(); }
    void layoutAndSwitchKept();
    void creationFailureLogged_data() { rows(); }
    void creationFailureLogged();

private:
    static void rows()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void prepare(const QString& user = QStringLiteral("Admin"), int userID = 1);
    TfrmListPurTst* openList();

    // Made again in each init, so every test writes its ini files, export files and error log to
    // an empty directory.
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<test::ScratchDb> m_scratch;
    std::unique_ptr<TestTabs> m_tabs;
    // Records messages instead of showing them, so tests can assert that nothing was said, or what
    // was said.
    RecordingDialogHost m_dialogs;
};

void TestBaseList::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    setInstallDir(m_home->path());
    session() = Session{};
    g_opened.clear();
    m_tabs = std::make_unique<TestTabs>();
    setTabHost(m_tabs.get());
    m_dialogs.shown.clear();
    setDialogHost(&m_dialogs);
    // The list opens its editor by the class name TfrmPurTst. openingBills unregisters it to test
    // the missing-editor path.
    registerFormClass(QStringLiteral("TfrmPurTst"), [](QWidget* p) -> QWidget* { return new TfrmPurTst(p); });
    // Both hooks are cleared so a save path or search result set by one test cannot reach the
    // next.
    TfrmBaseList::setSaveFileHook({});
    TfrmBaseList::setSearchHook({});
}

void TestBaseList::cleanup()
{
    // Deferred deletes are flushed before the tab host goes and again after it, so closed forms
    // and their pages are gone before the database is closed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    setTabHost(nullptr);
    m_tabs.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    dm().close();
    m_scratch.reset();
    setDialogHost(nullptr);
    unregisterFormClass(QStringLiteral("TfrmPurTst"));
}

// The schema goes in through a connection that is closed at the end of the block, before the data
// module opens the same database. The login date 2024-03-31 with 30 list days gives the default
// window of 2024-03-01 to 2024-03-31.
void TestBaseList::prepare(const QString& user, int userID)
{
    QFETCH(QString, backend);
    m_scratch = std::make_unique<test::ScratchDb>(backend);
    {
        auto db = m_scratch->connect();
        accountdb::initialize(*db, false);
        db->execScript(QString::fromUtf8(kSchema));
    }
    dm().open(m_scratch->uri());
    Session& s = session();
    s.gUserCode = user;
    s.gUserID = userID;
    s.gIsAdmin = user == QLatin1String("Admin");
    s.gLoginDate = QStringLiteral("2024-03-31");
    s.gListDays = QStringLiteral("30");
    s.gComputerName = QStringLiteral("PC1");
}

TfrmListPurTst* TestBaseList::openList()
{
    auto* form = new TfrmListPurTst;
    form->show();
    return form;
}

// The window ends on the login date and starts that many days earlier. With 30 days, 03-31 gives
// 03-01. Empty or non-numeric text falls back to 60 days: back through February 2024's 29 days
// lands on 01-31. " 0 " is trimmed to zero, giving the same day.
void TestBaseList::dateWindow_data()
{
    QTest::addColumn<QString>("listDays");
    QTest::addColumn<QDate>("begin");
    QTest::newRow("30 days") << QStringLiteral("30") << QDate(2024, 3, 1);
    QTest::newRow("empty: 60 days") << QString() << QDate(2024, 1, 31);
    QTest::newRow("no number: 60 days") << QStringLiteral("abc") << QDate(2024, 1, 31);
    QTest::newRow("0 days") << QStringLiteral(" 0 ") << QDate(2024, 3, 31);
}

void TestBaseList::dateWindow()
{
    QFETCH(QString, listDays);
    QFETCH(QDate, begin);
    const auto w = TfrmBaseList::defaultDateWindow(QStringLiteral("2024-03-31"), listDays);
    QCOMPARE(w.first, begin);
    QCOMPARE(w.second, QDate(2024, 3, 31));
}

// The default window shows March's bills plus PT2312-120, which is unconfirmed despite its
// December date. PT2301-777 is confirmed and old, so it is left out. The six line rows come from
// bill 1's two lines, one line each from three other bills, and one empty row for PT2403-050,
// which has no lines.
void TestBaseList::openingLists()
{
    prepare();
    {
        // Made without a parent, as a tab makes it before docking it: no
        // native window yet, or once docked its background never repaints
        // and the window opened before shows through its header.
        TfrmListPurTst undocked;
        QVERIFY(!undocked.testAttribute(Qt::WA_WState_Created));
    }
    QPointer<TfrmListPurTst> form = openList();
    QCOMPARE(form->dbdBegDate->date(), QDate(2024, 3, 1));
    QCOMPARE(form->dbdEndDate->date(), QDate(2024, 3, 31));
    QCOMPARE(form->lblName->text(), QStringLiteral(" 测试单列表"));
    QCOMPARE(form->windowTitle(), QStringLiteral(" 测试单列表"));
    QVERIFY(form->aqDetail->isActive());
    const GroupGridModel& m = *form->dxDBGrid->model();

    // Bills of March, the old unconfirmed one, and the bill without lines once.
    QCOMPARE(billsOf(m), (QSet<QString>{QStringLiteral("PT2403-001"), QStringLiteral("PT2403-012"),
                                        QStringLiteral("PT2312-120"), QStringLiteral("PT2403-050"),
                                        QStringLiteral("X'1%2")}));
    QCOMPARE(form->aqDetail->rowCount(), 6);
    QCOMPARE(form->dxDBGrid->groupColumns(), QStringList{QStringLiteral("fMas")});
    for (int r = 0; r < m.rowCount(); ++r) {
        const QModelIndex g = m.index(r, 0);
        const QString key = m.groupValue(g).toString();
        if (key.startsWith(QLatin1String("PT2403-050"))) {
            QCOMPARE(m.groupRowCount(g), 1);
            const QModelIndex line = m.index(0, m.columnOfField(QStringLiteral("fQty")), g);
            QCOMPARE(line.data().toString(), QString());
        }
        // A bill without partner: the date, the separator and the blank for the name.
        if (key.startsWith(QLatin1String("PT2403-012")))
            QCOMPARE(key, QStringLiteral("PT2403-012 2024-03-20  "));
        if (key.startsWith(QLatin1String("PT2403-001"))) {
            QCOMPARE(key, QStringLiteral("PT2403-001 2024-03-10 供应商甲"));
            QCOMPARE(m.groupRowCount(g), 2);
            // Group footer: the bill's sums.
            const QModelIndex footer = m.index(2, m.columnOfField(QStringLiteral("fAmount")), g);
            QCOMPARE(m.kindOf(footer), GroupGridModel::FooterRow);
            QCOMPARE(footer.data().toString(), QStringLiteral("17.00"));
            QCOMPARE(m.index(0, m.columnOfField(QStringLiteral("fPrice")), g).data().toString(),
                     QStringLiteral("3.50"));
        }
    }
    // Labels, hidden fields and the grid footer.
    QCOMPARE(m.labelOf(QStringLiteral("fQty")), QStringLiteral("数量"));
    QCOMPARE(m.labelOf(QStringLiteral("fUnit")), QStringLiteral("单位"));
    QVERIFY(m.columnOfField(QStringLiteral("fItemID")) < 0);
    QVERIFY(m.columnOfField(QStringLiteral("fSeq")) < 0);
    QVERIFY(m.columnOfField(QStringLiteral("fMas")) < 0); // shown in the group rows
    // Grid totals over the six rows: amounts 7+10+5+8+4 = 34, and quantities 2+1+1+2+1 = 7. The
    // empty row adds nothing.
    QCOMPARE(m.totalText(m.columnOfField(QStringLiteral("fAmount"))), QStringLiteral("34.00"));
    QCOMPARE(m.totalText(m.columnOfField(QStringLiteral("fQty"))), QStringLiteral("7.00"));
    QVERIFY(m.totalText(m.columnOfField(QStringLiteral("fName"))).isEmpty());
    // The header query stays closed until searched.
    QVERIFY(!form->aqMaster->isActive());
    form->close();
}

// The number search ignores the date window: empty text returns all six bills, including
// PT2301-777. "12" matches inside PT2312-120 as well as PT2403-012. The percent sign, the quote
// and the underscore are matched literally, and the blanks around " X' " are trimmed. So "PT_"
// finds nothing, since no number has an underscore after PT.
void TestBaseList::numberSearch_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("found");
    const QList<std::tuple<QString, QString, QStringList>> cases = {
        {QStringLiteral("12 anywhere"),
         QStringLiteral("12"),
         {QStringLiteral("PT2403-012"), QStringLiteral("PT2312-120")}},
        {QStringLiteral("percent literal"), QStringLiteral("1%2"), {QStringLiteral("X'1%2")}},
        {QStringLiteral("quote literal"), QStringLiteral(" X' "), {QStringLiteral("X'1%2")}},
        {QStringLiteral("underscore literal"), QStringLiteral("PT_"), {}},
        {QStringLiteral("empty: all"),
         QString(),
         {QStringLiteral("PT2403-001"), QStringLiteral("PT2403-012"), QStringLiteral("PT2312-120"),
          QStringLiteral("PT2301-777"), QStringLiteral("PT2403-050"), QStringLiteral("X'1%2")}},
    };
    for (const QString& b : test::backends())
        for (const auto& [name, text, found] : cases)
            QTest::newRow(qPrintable(b + QLatin1Char(' ') + name)) << b << text << found;
}

// Return in edtNo runs the search, opens aqMaster and shows DBGrid1. The later checks run only
// when the bill is among the results.
void TestBaseList::numberSearch()
{
    QFETCH(QString, text);
    QFETCH(QStringList, found);
    prepare();
    QPointer<TfrmListPurTst> form = openList();
    form->edtNo->setText(text);
    QTest::keyClick(form->edtNo, Qt::Key_Return);
    QVERIFY(m_dialogs.shown.isEmpty());
    QVERIFY(form->aqMaster->isActive());
    QCOMPARE(masterNos(*form->aqMaster), QSet<QString>(found.begin(), found.end()));
    QVERIFY(!form->DBGrid1->isHidden());
    // The status column and the colour of unconfirmed bills.
    if (form->aqMaster->locate(QStringLiteral("fNo"), QStringLiteral("PT2312-120"))) {
        QCOMPARE(form->aqMaster->value(QStringLiteral("sSubmit")).toString(), QStringLiteral("未审核"));
        QCOMPARE(form->DBGrid1RowColour(form->aqMaster->currentRow()), QColor(Qt::red));
    }
    if (form->aqMaster->locate(QStringLiteral("fNo"), QStringLiteral("PT2403-012"))) {
        QCOMPARE(form->aqMaster->value(QStringLiteral("sSubmit")).toString(), QStringLiteral("已审核"));
        QVERIFY(!form->DBGrid1RowColour(form->aqMaster->currentRow()).isValid());
    }
    form->close();
}

// btnNew opens the editor with "New" in a tab captioned with the bill type's name from
// admBillType. A double-click on any line cell, a line's fNo cell or a group row opens the bill
// from its group key, with the trailing part after the number dropped.
void TestBaseList::openingBills()
{
    prepare();
    QPointer<TfrmListPurTst> form = openList();
    GroupGridModel* m = form->dxDBGrid->model();
    QTreeView* v = form->dxDBGrid->view();

    form->btnNew->trigger();
    QCOMPARE(g_opened, QStringList{QStringLiteral("New")});
    QCOMPARE(m_tabs->captions.last(), QStringLiteral("测试采购单"));

    int bill1 = -1;
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->groupValue(m->index(r, 0)).toString().startsWith(QLatin1String("PT2403-001")))
            bill1 = r;
    QVERIFY(bill1 >= 0);
    const QModelIndex group = m->index(bill1, 0);
    // A line in a column other than fNo: the number from the group key, without its blank.
    v->setCurrentIndex(m->index(1, m->columnOfField(QStringLiteral("fQty")), group));
    form->dxDBGridDblClick();
    // The fNo column of a line.
    v->setCurrentIndex(m->index(0, m->columnOfField(QStringLiteral("fNo")), group));
    form->dxDBGridDblClick();
    // The group row of a bill.
    v->setCurrentIndex(group);
    form->dxDBGridDblClick();
    QCOMPARE(g_opened, (QStringList{QStringLiteral("New"), QStringLiteral("PT2403-001"),
                                    QStringLiteral("PT2403-001"), QStringLiteral("PT2403-001")}));
    // A footer row or no row: nothing.
    v->setCurrentIndex(m->index(2, 0, group));
    form->dxDBGridDblClick();
    v->setCurrentIndex(QModelIndex());
    form->dxDBGridDblClick();
    QCOMPARE(g_opened.size(), 4);

    // "编辑" after a number search opens the current header row.
    form->edtNo->setText(QStringLiteral("050"));
    form->edtNoKeyPress();
    form->btnEdit->trigger();
    QCOMPARE(g_opened.last(), QStringLiteral("PT2403-050"));
    QVERIFY(m_dialogs.shown.isEmpty());

    // An editor that is not there is told, not thrown.
    unregisterFormClass(QStringLiteral("TfrmPurTst"));
    form->btnNew->trigger();
    QCOMPARE(m_dialogs.shown.size(), 1);
    QVERIFY(m_dialogs.lastMessage().contains(QStringLiteral("TfrmPurTst")));
    form->close();
}

// rightRow "1,0,1" supplies fAdd, fEdit and fSearch for the frmPurTst form. "other" puts the grant
// on frmListPurTst, which must grant nothing. Without a row the user has no rights, while the
// administrator has all of them.
void TestBaseList::rightsFailClosed_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("userID");
    QTest::addColumn<QString>("rightRow"); // fAdd, fEdit, fSearch; empty: no row
    QTest::addColumn<bool>("add");
    QTest::addColumn<bool>("edit");
    QTest::addColumn<bool>("search");
    for (const QString& b : test::backends()) {
        QTest::newRow(qPrintable(b + " admin")) << b << "Admin" << 1 << QString() << true << true << true;
        QTest::newRow(qPrintable(b + " no row")) << b << "u2" << 3 << QString() << false << false << false;
        QTest::newRow(qPrintable(b + " row")) << b << "u2" << 3 << "1,0,1" << true << false << true;
        QTest::newRow(qPrintable(b + " other form")) << b << "u2" << 3 << "other" << false << false << false;
    }
}

void TestBaseList::rightsFailClosed()
{
    QFETCH(QString, user);
    QFETCH(int, userID);
    QFETCH(QString, rightRow);
    QFETCH(bool, add);
    QFETCH(bool, edit);
    QFETCH(bool, search);
    prepare(user, userID);
    if (rightRow == QLatin1String("other")) {
        ExecSql(QStringLiteral("insert into admUserRight (fUserID, fCode, fForm, fRun, fAdd, fEdit, fSearch) "
                               "values (?, 'x', 'frmListPurTst', 1, 1, 1, 1)"),
                {userID});
    } else if (!rightRow.isEmpty()) {
        const QStringList f = rightRow.split(QLatin1Char(','));
        ExecSql(QStringLiteral("insert into admUserRight (fUserID, fCode, fForm, fRun, fAdd, fEdit, fSearch) "
                               "values (?, 'x', 'frmPurTst', 1, ?, ?, ?)"),
                {userID, f.at(0).toInt(), f.at(1).toInt(), f.at(2).toInt()});
    }
    QPointer<TfrmListPurTst> form = openList();
    QCOMPARE(form->RightAdd, add);
    QCOMPARE(form->RightEdit, edit);
    QCOMPARE(form->RightSearch, search);
    QCOMPARE(form->btnNew->isEnabled(), add);
    QCOMPARE(form->btnEdit->isEnabled(), edit);
    QCOMPARE(form->btnSearch->isEnabled(), search);
    QCOMPARE(form->edtNo->isEnabled(), search);
    // The handlers refuse as well, not only the buttons.
    form->btnNewClick();
    form->edtNo->setText(QStringLiteral("PT"));
    form->edtNoKeyPress();
    QCOMPARE(g_opened.isEmpty(), !add);
    QCOMPARE(form->aqMaster->isActive(), search);
    form->close();
}

// u1 has fViewPurPrice 0, so the purchase price and amount columns must be hidden. u2 has it set,
// and the administrator sees them regardless.
void TestBaseList::priceColumnsHidden_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("userID");
    QTest::addColumn<bool>("hidden");
    for (const QString& b : test::backends()) {
        QTest::newRow(qPrintable(b + " without purchase price")) << b << "u1" << 2 << true;
        QTest::newRow(qPrintable(b + " with purchase price")) << b << "u2" << 3 << false;
        QTest::newRow(qPrintable(b + " admin")) << b << "Admin" << 1 << false;
    }
}

void TestBaseList::priceColumnsHidden()
{
    QFETCH(QString, user);
    QFETCH(int, userID);
    QFETCH(bool, hidden);
    prepare(user, userID);
    // Both users get full rights on the bill form, so the list opens and searches and only the
    // price right differs between rows.
    ExecSql(QStringLiteral("insert into admUserRight (fUserID, fCode, fForm, fRun, fAdd, fEdit, fSearch) "
                           "select fID, 'x', 'frmPurTst', 1, 1, 1, 1 from BasEmployee where fID in (2, 3)"));
    QPointer<TfrmListPurTst> form = openList();
    QCOMPARE(priceRights().viewPur, !hidden);
    const GroupGridModel& m = *form->dxDBGrid->model();
    QCOMPARE(m.columnOfField(QStringLiteral("fPrice")) < 0, hidden);
    QCOMPARE(m.columnOfField(QStringLiteral("fAmount")) < 0, hidden);
    QVERIFY(m.columnOfField(QStringLiteral("fQty")) >= 0);

    // Header grid.
    form->edtNo->setText(QStringLiteral("PT"));
    form->edtNoKeyPress();
    QCOMPARE(form->DBGrid1->model()->columnOf(QStringLiteral("fAmount")) < 0, hidden);
    QVERIFY(form->DBGrid1->model()->columnOf(QStringLiteral("fNo")) >= 0);

    // Export.
    const QString path = m_home->filePath(QStringLiteral("out.xlsx"));
    TfrmBaseList::setSaveFileHook([&](const QString&) { return path; });
    form->btnExportClick();
    // Row 2 of the sheet is the column header, after the title and the date-range rows. The
    // "<v>3.5</v>" check catches a price leaking into the cells even with its column header gone.
    const QList<QStringList> rows = test::sheetRows(test::sheetXml(path));
    QVERIFY(rows.size() > 3);
    QVERIFY(rows.at(2).contains(QStringLiteral("数量")));
    QCOMPARE(rows.at(2).contains(QStringLiteral("单价")), !hidden);
    QCOMPARE(rows.at(2).contains(QStringLiteral("金额")), !hidden);
    const QString xml = test::sheetXml(path);
    QCOMPARE(xml.contains(QStringLiteral("<v>3.5</v>")), !hidden);
    form->close();
}

void TestBaseList::datePickAndHeaderOrder()
{
    prepare();
    QPointer<TfrmListPurTst> form = openList();
    // Picking 03-15 as the start shows bills from 03-15 to 03-31: PT2403-012, PT2403-050 and
    // X'1%2. PT2312-120 is still added because it is unconfirmed. The pick is saved to the ini
    // under the display-settings section.
    form->dbdBegDate->setDate(QDate(2024, 3, 15));
    form->dbdBegDateCloseUp();
    // The picked dates plus every unconfirmed bill.
    QCOMPARE(billsOf(*form->dxDBGrid->model()),
             (QSet<QString>{QStringLiteral("PT2403-012"), QStringLiteral("PT2312-120"),
                            QStringLiteral("PT2403-050"), QStringLiteral("X'1%2")}));
    IniFile ini;
    QVERIFY(ini.load(TfrmBaseList::settingsPath(QStringLiteral("PurTst"))));
    QCOMPARE(ini.value(QStringLiteral("显示设置"), QStringLiteral("起始时间")), QStringLiteral("2024-03-15"));

    // The header query can run the order clause after a date pick.
    form->edtNo->setText(QStringLiteral("PT"));
    form->edtNoKeyPress();
    QVERIFY(m_dialogs.shown.isEmpty());
    // "PT" matches five numbers, all but X'1%2. The expected order puts unconfirmed PT2312-120
    // first, then the newest date, PT2403-050 on 03-25.
    QCOMPARE(form->aqMaster->recordCount(), 5);
    QCOMPARE(form->aqMaster->valueAt(0, QStringLiteral("fNo")).toString(), QStringLiteral("PT2312-120"));
    QCOMPARE(form->aqMaster->valueAt(1, QStringLiteral("fNo")).toString(), QStringLiteral("PT2403-050"));

    // The search dialog too, its values bound.
    TfrmBaseList::setSearchHook([](TfrmSearch& dlg) {
        dlg.SearchSql = QStringLiteral("fNo like ?");
        dlg.SearchParams = {QStringLiteral("PT2403%")};
        return true;
    });
    form->btnSearchClick();
    QVERIFY(m_dialogs.shown.isEmpty());
    QCOMPARE(masterNos(*form->aqMaster),
             (QSet<QString>{QStringLiteral("PT2403-001"), QStringLiteral("PT2403-012"),
                            QStringLiteral("PT2403-050")}));
    QCOMPARE(form->aqMaster->valueAt(0, QStringLiteral("fNo")).toString(), QStringLiteral("PT2403-050"));

    // A title click: the picked dates only, by that column downwards.
    form->DBGrid1TitleClick(form->aqMaster->findField(QStringLiteral("fAmount")));
    QCOMPARE(
        masterNos(*form->aqMaster),
        (QSet<QString>{QStringLiteral("PT2403-012"), QStringLiteral("PT2403-050"), QStringLiteral("X'1%2")}));
    QCOMPARE(form->aqMaster->valueAt(0, QStringLiteral("fNo")).toString(), QStringLiteral("PT2403-012"));
    // Calculated fields do not sort.
    form->DBGrid1TitleClick(form->aqMaster->findField(QStringLiteral("sSubmit")));
    QCOMPARE(form->aqMaster->recordCount(), 3);

    // Refresh sees a new bill of the window.
    ExecSql(QStringLiteral("insert into PurTstMas (fID, fNo, fDate, fCheckFlag) values (7, 'PT2403-099', "
                           "'2024-03-30', 1)"));
    // The new bill is dated inside the window, so a refresh must bring it into the line grid.
    form->acRefresh->trigger();
    QVERIFY(billsOf(*form->dxDBGrid->model()).contains(QStringLiteral("PT2403-099")));
    form->close();
}

// Dates typed into the list's boxes apply on Enter and on leaving the box,
// in the forms clerks type them; anything else is refused and changes nothing.
void TestBaseList::typedDates()
{
    // Key clicks need a focused, active window, so the test waits for activation before typing.
    prepare();
    QPointer<TfrmListPurTst> form = openList();
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form));
    QLineEdit* beg = form->dbdBegDate->lineEdit();
    beg->setFocus();
    beg->selectAll();
    // The unpadded form "2024-3-15" is accepted. ListParams then holds the begin date as
    // yyyy-MM-dd at index 0 and the end date at index 1.
    QTest::keyClicks(beg, QStringLiteral("2024-3-15"));
    QTest::keyClick(beg, Qt::Key_Return);
    QCOMPARE(form->dbdBegDate->date(), QDate(2024, 3, 15));
    QCOMPARE(form->ListParams.value(0).toString(), QStringLiteral("2024-03-15"));
    QCOMPARE(billsOf(*form->dxDBGrid->model()),
             (QSet<QString>{QStringLiteral("PT2403-012"), QStringLiteral("PT2312-120"),
                            QStringLiteral("PT2403-050"), QStringLiteral("X'1%2")}));
    IniFile ini;
    QVERIFY(ini.load(TfrmBaseList::settingsPath(QStringLiteral("PurTst"))));
    QCOMPARE(ini.value(QStringLiteral("显示设置"), QStringLiteral("起始时间")), QStringLiteral("2024-03-15"));
    // Enter in the first box goes on to the second.
    QVERIFY(form->dbdEndDate->lineEdit()->hasFocus());

    // Not a date: told, and the list keeps its window.
    beg->setFocus();
    beg->selectAll();
    // February 30 is refused with a message, and both the date and the box text go back to the
    // last good value.
    QTest::keyClicks(beg, QStringLiteral("2024-02-30"));
    QTest::keyClick(beg, Qt::Key_Return);
    QCOMPARE(m_dialogs.lastMessage(), QStringLiteral("日期格式不正确"));
    QCOMPARE(form->dbdBegDate->date(), QDate(2024, 3, 15));
    QCOMPARE(beg->text(), QStringLiteral("2024-03-15"));

    // Typed without selecting first, applied on leaving the box.
    QLineEdit* end = form->dbdEndDate->lineEdit();
    end->setFocus();
    QCoreApplication::processEvents();
    // The compact form 20240320 is typed without selecting; moving focus to edtNo applies it just
    // as Enter does.
    QTest::keyClicks(end, QStringLiteral("20240320"));
    form->edtNo->setFocus();
    QCOMPARE(form->dbdEndDate->date(), QDate(2024, 3, 20));
    QCOMPARE(form->ListParams.value(1).toString(), QStringLiteral("2024-03-20"));
    form->close();
}

void TestBaseList::exportReadBack()
{
    prepare();
    QPointer<TfrmListPurTst> form = openList();
    const QString path = m_home->filePath(QStringLiteral("lines.xlsx"));
    QString suggested;
    TfrmBaseList::setSaveFileHook([&](const QString& s) {
        suggested = s;
        return m_home->filePath(QStringLiteral("lines")); // the extension is added
    });
    form->btnExportClick();
    QCOMPARE(suggested, QStringLiteral("测试单列表.xlsx"));
    QVERIFY(QFile::exists(path));
    QVERIFY(!QFile::exists(path + QStringLiteral(".part")));
    const QString xml = test::sheetXml(path);
    const QList<QStringList> rows = test::sheetRows(xml);
    // Sheet rows: 0 is the title, 1 is the date range, 2 is the header with the grouping column
    // first, and then the six line rows. Groups are sorted by key, so the December bill comes
    // before March's, with X'1%2 last.
    QCOMPARE(rows.value(0).value(0), QStringLiteral("测试单列表"));
    QCOMPARE(rows.value(1).value(0), QStringLiteral("2024-03-01至2024-03-31"));
    const QStringList head = rows.value(2);
    QCOMPARE(head.value(0), QStringLiteral("单号")); // the grouping column first
    QCOMPARE(rows.size(), 3 + 6);
    const int qty = int(head.indexOf(QStringLiteral("数量")));
    const int date = int(head.indexOf(QStringLiteral("日期")));
    const int name = int(head.indexOf(QStringLiteral("品名")));
    QVERIFY(qty > 0 && date > 0 && name > 0);
    // Rows as on screen: by bill key, lines in their order.
    QCOMPARE(rows.at(3).value(0), QStringLiteral("PT2312-120 2023-12-01 供应商甲"));
    QCOMPARE(rows.at(4).value(0), QStringLiteral("PT2403-001 2024-03-10 供应商甲"));
    QCOMPARE(rows.at(4).value(name), QStringLiteral("螺丝"));
    QCOMPARE(rows.at(5).value(name), QStringLiteral("螺母"));
    QCOMPARE(rows.at(8).value(0), QStringLiteral("X'1%2 2024-03-15 供应商甲"));
    // Numbers as numbers, dates as dates, texts as texts.
    auto ref = [](int col, int row) -> QString { return QString(QChar(u'A' + col)) + QString::number(row); };
    const QString qtyCell = cellXml(xml, ref(qty, 5));
    QVERIFY2(!qtyCell.contains(QStringLiteral("t=\"")) && qtyCell.contains(QStringLiteral("<v>2</v>")),
             qPrintable(qtyCell));
    const QString dateCell = cellXml(xml, ref(date, 5));
    // A date cell holds its day count from 1899-12-30, the spreadsheet date serial, plus a style
    // attribute. A number cell has no type attribute, and text is written as an inline string.
    const int serial = int(QDate(1899, 12, 30).daysTo(QDate(2024, 3, 10)));
    QVERIFY2(dateCell.contains(QStringLiteral("<v>%1</v>").arg(serial)) &&
                 dateCell.contains(QStringLiteral(" s=\"")),
             qPrintable(dateCell));
    QVERIFY(cellXml(xml, ref(name, 5)).contains(QStringLiteral("inlineStr")));
    // The empty line of the bill without lines stays empty.
    QCOMPARE(rows.at(7).value(qty), QString());

    // Regrouped and sorted by the user: the export follows.
    form->dxDBGrid->setGroupColumns({QStringLiteral("fName")});
    form->dxDBGrid->sortByField(QStringLiteral("fQty"), false);
    form->dxDBGrid->sortByField(QStringLiteral("fQty"), false); // twice: downwards
    form->btnExportClick();
    const QList<QStringList> again = test::sheetRows(test::sheetXml(path));
    QCOMPARE(again.at(2).value(0), QStringLiteral("品名"));
    QCOMPARE(again.at(3).value(0), QString()); // no item: the empty group first
    QCOMPARE(again.at(4).value(0), QStringLiteral("螺丝"));
    QCOMPARE(again.at(6).value(0), QStringLiteral("螺母"));
    const int qty2 = int(again.at(2).indexOf(QStringLiteral("数量")));
    QCOMPARE(again.at(4).value(qty2), QStringLiteral("2"));
    QCOMPARE(again.at(5).value(qty2), QStringLiteral("1"));

    // Each export reports its path once, so two exports give two messages.
    QCOMPARE(m_dialogs.shown.size(), 2); // "已导出到 ..." each time
    form->close();
}

void TestBaseList::ownBillsOnly()
{
    // u1 lacks fViewOthersBill, so only bills with fOperatorID 2 show; that is only PT2403-001, in
    // both the line grid and the header search. Once the flag is set, the same five bills as the
    // administrator's come back.
    prepare(QStringLiteral("u1"), 2);
    ExecSql(QStringLiteral("insert into admUserRight (fUserID, fCode, fForm, fRun, fAdd, fEdit, fSearch) "
                           "values (2, 'x', 'frmPurTst', 1, 1, 1, 1)"));
    ExecSql(QStringLiteral("update admParam set fValue = '是' where fCode = 'Precision'"));
    QPointer<TfrmListPurTst> form = openList();
    QCOMPARE(billsOf(*form->dxDBGrid->model()), QSet<QString>{QStringLiteral("PT2403-001")});
    form->edtNo->setText(QStringLiteral("PT"));
    form->edtNoKeyPress();
    QCOMPARE(masterNos(*form->aqMaster), QSet<QString>{QStringLiteral("PT2403-001")});
    form->close();

    // Allowed to see others' bills: everything again.
    ExecSql(QStringLiteral("update BasEmployee set fViewOthersBill = 1 where fID = 2"));
    form = openList();
    QCOMPARE(billsOf(*form->dxDBGrid->model()).size(), 5);
    form->close();
}

void TestBaseList::layoutAndSwitchKept()
{
    prepare();
    // The "list first" switch is stored per bill and starts off. Triggering acList sets it, and
    // the ini then holds "1" under the bill-display section.
    QVERIFY(!TfrmBaseList::listFirst(QStringLiteral("PurTst")));
    QPointer<TfrmListPurTst> form = openList();
    QVERIFY(!form->acList->isChecked());
    form->acList->trigger();
    QVERIFY(TfrmBaseList::listFirst(QStringLiteral("PurTst")));
    form->dxDBGrid->setColumnWidth(QStringLiteral("fQty"), 123);
    // Without a stored width a column is as wide as its title and values.
    const int nameWidth = form->dxDBGrid->columnWidth(QStringLiteral("fName"));
    QVERIFY2(nameWidth >= form->dxDBGrid->fontMetrics().horizontalAdvance(QStringLiteral("品名")),
             qPrintable(QString::number(nameWidth)));
    // This admSetting row is in the old GroupIndex form. Closing writes the grouping to the ini
    // (fMas at 0, other columns at -1) and deletes the row.
    ExecSql(QStringLiteral("insert into admSetting (fForm, fComponent, fCmpType, fProperty, fValue) values "
                           "(' 测试单列表', 'dxDBGrid', 'x', 'GroupIndex', '1')"));
    form->btnClose->trigger();
    // The close is followed by a flush of deferred deletes, so the form has gone and its settings
    // are written before the ini is read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    IniFile ini;
    QVERIFY(ini.load(TfrmBaseList::settingsPath(QStringLiteral("PurTst"))));
    QCOMPARE(ini.value(QStringLiteral("dxDBGrid"), QStringLiteral("fQty宽度")), QStringLiteral("123"));
    QCOMPARE(ini.value(QStringLiteral("dxDBGrid"), QStringLiteral("fMasGroupIndex")), QStringLiteral("0"));
    QCOMPARE(ini.value(QStringLiteral("dxDBGrid"), QStringLiteral("fQtyGroupIndex")), QStringLiteral("-1"));
    QCOMPARE(ini.value(QStringLiteral("单据显示"), QStringLiteral("列表显示")), QStringLiteral("1"));
    QVERIFY(!SqlHasRows(QStringLiteral("select 1 from admSetting where fProperty = 'GroupIndex'")));

    form = openList();
    QVERIFY(form->acList->isChecked());
    QCOMPARE(form->dxDBGrid->columnWidth(QStringLiteral("fQty")), 123);
    QCOMPARE(form->dxDBGrid->columnWidth(QStringLiteral("fName")), nameWidth);
    form->close();
}

// With the line table dropped, the detail query fails on opening. The list shows no rows and stays
// open. error.txt in the install directory receives a line starting with a "yyyy-MM-dd HH:mm "
// stamp and holding the failed SQL, including its join and order clause. The closing export call
// must not throw.
void TestBaseList::creationFailureLogged()
{
    prepare();
    ExecSql(QStringLiteral("drop table PurTstDet"));
    QPointer<TfrmListPurTst> form = openList();
    QVERIFY(!form->aqDetail->isActive());
    QCOMPARE(form->dxDBGrid->model()->rowCount(), 0);
    QFile log(installPath(QStringLiteral("error.txt")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    QVERIFY2(text.contains(QStringLiteral("PurTstDet d on m.fID = d.fID")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral(" order by m.fDate desc, d.fSeq")));
    QVERIFY(
        QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d ")).match(text).hasMatch());
    // The window stays usable.
    form->btnExportClick();
    form->close();
}

QTEST_MAIN(TestBaseList)
#include "tst_baselist.moc"
