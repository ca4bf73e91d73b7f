// The bill editor with a bill kind of the tests' own, on both backends.
#include "framework/BillBase.h"
#include "framework/Pickers.h"
#include "framework/Search.h"
#include "platform/DBControls.h"
#include "platform/DBGrid.h"
#include "platform/DataSet.h"
#include "platform/DialogHost.h"
#include "reportengine/prDesigner.h"
#include "reportengine/prExecute.h"
#include "reportengine/prReport.h"
#include "shell/CommonFun.h"
#include "shell/DataModule.h"
#include "shell/FormRegistry.h"
#include "shell/InstallDir.h"
#include "shell/Session.h"
#include "tests/framework/TestBill.h"
#include "tests/support/TestDb.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace sp;
using namespace sp::test;

namespace {

// The item picker as the base-data module will provide it: here it hands
// back the rows a test put ready.
class TfrmFakeSelectItem : public QWidget, public ItemPicker {
public:
    // The constructor only passes the parent on; the fake keeps no state of its own beyond the two
    // shared statics below.
    explicit TfrmFakeSelectItem(QWidget* parent = nullptr) : QWidget(parent) {}
    // Keeps the three search strings in the shared list, replacing whatever an earlier call left
    // there.
    void setSearchText(const QString& code, const QString& name, const QString& spec) override
    {
        searched = {code, name, spec};
    }
    // Hands back a copy of the prepared rows and reports success only when there are some, so an
    // empty list looks like a cancelled pick. The rows are not consumed: every later pick returns
    // them again until a test or init() changes them.
    bool pick(QWidget*, QList<PickedItem>& rows) override
    {
        rows = next;
        return !next.isEmpty();
    }
    // Static so that whichever instance the registry makes sees the rows a test put here, without
    // the test ever holding a pointer to that instance.
    static inline QList<PickedItem> next;
    static inline QStringList searched;
};
// Registers the fake under the name "TfrmSelectItem" when the program starts, so a lookup of that
// name gets this class.
const FormRegistrar<TfrmFakeSelectItem> kPicker(QStringLiteral("TfrmSelectItem"));

// Double click on a column of the current line (the first when there is none).
void doubleClickOn(TfrmBillBase& form, const char* field)
{
    DataSetModel* m = form.DBGrid1->model();
    // With no current record currentRow() is -1; qMax turns that into row 0, the first line.
    const int row = qMax(0, form.QDetail->currentRow());
    form.DBGrid1->view()->setCurrentIndex(m->index(row, m->columnOf(QString::fromLatin1(field))));
    form.DBGrid1DblClick();
}

// Quantity is fixed at 2 and the store defaults to 1, so a picked line is ready to pass the store
// rule without further edits.
PickedItem picked(int id, int store = 1)
{
    PickedItem p;
    p.fID = id;
    p.fStoreID = store;
    p.fQty = 2;
    return p;
}

// A concrete bill as the bill modules write them.
class TfrmTestBill : public TfrmBillBase {
public:
    // The names are set before FormCreate() is called. For the default bill "TstBill" this gives
    // the object name "frmTstBill", the master table "TstBillMas" and the master SQL "select *
    // from TstBillMas". That object name is the fForm value the tests later write into PubChecker,
    // PubCheckLog and admSetting.
    explicit TfrmTestBill(const QString& bill = QStringLiteral("TstBill"), QWidget* parent = nullptr)
        : TfrmBillBase(parent)
    {
        setObjectName(QStringLiteral("frm") + bill);
        BillName = bill;
        MasterTable = bill + QStringLiteral("Mas");
        MasterSql = QStringLiteral("select * from ") + MasterTable;
        setWindowTitle(QStringLiteral("测试单"));
        FormCreate();
        // This label is the designed one: columnLayout expects it to come back after the user's
        // layout is restored.
        QDetail->defineField(QStringLiteral("fQty")).setDisplayLabel(QStringLiteral("数量"));
    }
    // Sums fQty times fPrice over every detail row into the header's fAmount. Example: lines with
    // 2 × 5 and 1 × 3 give 13. It does nothing while browsing, so a stored amount is never
    // rewritten just by viewing the bill.
    void CalcAmount() override
    {
        if (!editing())
            return;
        double sum = 0;
        for (int r = 0; r < QDetail->recordCount(); ++r)
            sum += QDetail->valueAt(r, QStringLiteral("fQty")).toDouble() *
                   QDetail->valueAt(r, QStringLiteral("fPrice")).toDouble();
        QMaster->setValue(QStringLiteral("fAmount"), sum);
    }
    // The procedure is looked up by "sp" followed by the bill name, "spTstBill" for the default
    // bill, and is run with the same database, id and confirm direction that it receives.
    void AfterCheck(Database& db, qint64 id, bool checked) override
    {
        billservice::procedureAfterCheck(QStringLiteral("sp") + BillName)(db, id, checked);
    }
    // A missing operator reads as 0 through toInt(), so both null and 0 are refused with the tip,
    // and the post stops.
    bool CanPost() override
    {
        if (QMaster->value(QStringLiteral("fOperatorID")).toInt() == 0) {
            ShowTip(QStringLiteral("经办人不能为空！"));
            return false;
        }
        return true;
    }
};

// A second user, id 102, distinct from the session user 101; it is used when another connection
// saves or confirms a bill behind the window's back.
const BillUser kOther{102, QStringLiteral("用户乙"), QStringLiteral("2026-03-15"), false};

// Builds a bill with operator and creator 101 and the given number of lines. The lines are
// numbered from 1 and take items 1, 2, 3, 1, … in turn, each with store 1 and quantity 1. Example:
// lines = 4 gives items 1, 2, 3, 1.
BillData serviceBill(const QString& date, int lines = 1)
{
    BillData b;
    b.header = {{QStringLiteral("fDate"), date},
                {QStringLiteral("fOperatorID"), 101},
                {QStringLiteral("fCreatorID"), 101}};
    for (int i = 1; i <= lines; ++i)
        b.lines << QVariantMap{{QStringLiteral("fSeq"), i},
                               {QStringLiteral("fItemID"), 1 + (i - 1) % 3},
                               {QStringLiteral("fStoreID"), 1},
                               {QStringLiteral("fQty"), 1.0}};
    return b;
}

} // namespace

// Every slot that has a _data twin runs once per backend row that rows() adds. prepare() fetches
// that backend, so it can only be called from those slots.
class TestBillBase : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void opening_data() { rows(); }
    void opening();
    void newBillThroughPicker_data() { rows(); }
    void newBillThroughPicker();
    void lineRules_data() { rows(); }
    void lineRules();
    void candidateLines_data() { rows(); }
    void candidateLines();
    void staleSaveKeepsEdit_data() { rows(); }
    void staleSaveKeepsEdit();
    void confirmAndUnconfirm_data() { rows(); }
    void confirmAndUnconfirm();
    void confirmButtonSaysWhy_data();
    void confirmButtonSaysWhy();
    void approvalsThroughLabels_data() { rows(); }
    void approvalsThroughLabels();
    void findKeepsOwnBills_data() { rows(); }
    void findKeepsOwnBills();
    void resortAndDelete_data() { rows(); }
    void resortAndDelete();
    void priceRights_data() { rows(); }
    void priceRights();
    void columnLayout_data() { rows(); }
    void columnLayout();
    void defaultTemplate_data() { rows(); }
    void defaultTemplate();
    // Not a check: with SUANPAN_BILL_SHOT=out.png, a picture of the editor
    // on a bill with lines (see the README).
    void screenshot();

private:
    // Adds the "backend" column and one row per backend. Every data function except
    // confirmButtonSaysWhy_data uses it.
    static void rows()
    {
        addBackendColumn();
        addBackendRows();
    }
    // submitTimes is handed to createTestBill(); approvalsThroughLabels passes 2 and the form then
    // reports two approval levels. admin switches the session to an administrator.
    void prepare(int submitTimes = 0, bool admin = false);
    // A fresh temporary install directory for each test, so settings written by one test are never
    // read by the next.
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<ScratchDb> m_scratch;
    // Records each message shown and answers questions from its queued answers; tests read the
    // last message from it to see what the window said.
    std::unique_ptr<RecordingDialogHost> m_dialogs;
};

// Each test starts from an empty session, a new dialog recorder and no picker rows. Without the
// clear, rows from the previous test would be handed to the next double-click.
void TestBillBase::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    setInstallDir(m_home->path());
    session() = Session{};
    m_dialogs = std::make_unique<RecordingDialogHost>();
    setDialogHost(m_dialogs.get());
    TfrmFakeSelectItem::next.clear();
}

void TestBillBase::cleanup()
{
    // Pending deferred deletions run first, so forms that free themselves on close are destroyed
    // before the connection is closed and the scratch database is removed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    dm().close();
    m_scratch.reset();
    setDialogHost(nullptr);
    // Drops the name prompt that defaultTemplate installs, so no later test gets its canned
    // answer.
    TfrmBillBase::setNamePrompt({});
}

// Reads the backend from the current data row, so this needs the "backend" column.
void TestBillBase::prepare(int submitTimes, bool admin)
{
    QFETCH(QString, backend);
    m_scratch = std::make_unique<ScratchDb>(backend);
    {
        // The set-up connection lives only inside this block, so it is closed before dm().open()
        // connects to the same database.
        auto db = m_scratch->connect();
        createTestBill(*db, submitTimes);
    }
    dm().open(m_scratch->uri());
    Session& s = session();
    s.gUserCode = admin ? QStringLiteral("Admin") : QStringLiteral("U1");
    s.gUserName = QStringLiteral("用户甲");
    s.gUserID = 101;
    s.gIsAdmin = admin;
    s.gLoginDate = QStringLiteral("2026-03-15");
    // The list window in days: opening shows that old confirmed bills drop out of it while old
    // unconfirmed ones stay.
    s.gListDays = QStringLiteral("30");
}

// The date window with every unconfirmed bill, a handed-over number, "New".
void TestBillBase::opening()
{
    // Three bills: an old confirmed one, an old unconfirmed one, and a recent confirmed one with
    // three lines.
    prepare();
    Database& db = dm().adoERP;
    const BillUser u{101, QStringLiteral("用户甲"), QStringLiteral("2026-03-15"), false};
    const SaveResult oldChecked =
        billservice::saveBill(db, testKind(), serviceBill(QStringLiteral("2025-01-05 10:00:00")), u);
    billservice::setChecked(db, testKind(), oldChecked.id, 1, true, u, 1);
    const SaveResult oldOpen =
        billservice::saveBill(db, testKind(), serviceBill(QStringLiteral("2025-02-05 10:00:00")), u);
    const SaveResult recent =
        billservice::saveBill(db, testKind(), serviceBill(QStringLiteral("2026-03-01 10:00:00"), 3), u);
    billservice::setChecked(db, testKind(), recent.id, 1, true, u, 1);

    {
        auto& form = *new TfrmTestBill; // frees itself when closed
        form.show();
        // Only two bills are listed: the old confirmed bill falls outside the 30-day window, while
        // the old unconfirmed one is kept regardless of its age.
        QCOMPARE(form.QMaster->recordCount(), 2);
        // The window opens on the last listed bill, which is the recent one.
        QCOMPARE(form.QMaster->value(QStringLiteral("fID")).toLongLong(), recent.id); // the last
        QCOMPARE(form.QDetail->recordCount(), 3);
        // Three stored lines, so the next new line is numbered 3 + 1 = 4.
        QCOMPARE(form.NextSeq, 4);
        // The label gives the confirm state and the position: record 2 of 2.
        QCOMPARE(form.lblSubmit->text(), QStringLiteral("*已审核* 2/2"));
        QCOMPARE(form.acSubmit->text(), QStringLiteral("反审"));
        // A confirmed bill can be neither modified nor deleted.
        QVERIFY(!form.acModify->isEnabled() && !form.acDelete->isEnabled());
        form.acFirst->trigger();
        QCOMPARE(form.QMaster->value(QStringLiteral("fID")).toLongLong(), oldOpen.id);
        QCOMPARE(form.QDetail->recordCount(), 1);
        QCOMPARE(form.lblSubmit->text(), QStringLiteral("*未审核* 1/2"));
        // At the first record, First is greyed while Next stays usable.
        QVERIFY(form.acModify->isEnabled() && !form.acFirst->isEnabled() && form.acNext->isEnabled());
        form.close();
    }
    // A handed-over number opens just that bill, even though it lies outside the date window.
    session().gOpenArg = oldChecked.no;
    {
        auto& form = *new TfrmTestBill; // frees itself when closed
        form.show();
        QCOMPARE(form.QMaster->recordCount(), 1);
        QCOMPARE(form.QMaster->value(QStringLiteral("fNo")).toString(), oldChecked.no);
        // With a single record both Prior and Next are greyed.
        QVERIFY(!form.acNext->isEnabled() && !form.acPrior->isEnabled());
        form.close();
    }
    // The form clears the handed-over argument when it closes, so the next window opens normally.
    QVERIFY(session().gOpenArg.isEmpty()); // cleared at close
    // "New" makes the window open straight in insert mode.
    session().gOpenArg = QStringLiteral("New");
    {
        auto& form = *new TfrmTestBill; // frees itself when closed
        form.show();
        QVERIFY(form.editing());
        QCOMPARE(form.QMaster->state(), DataSet::Insert);
        // The operator defaults to the session user, 101.
        QCOMPARE(form.QMaster->value(QStringLiteral("fOperatorID")).toInt(), 101);
        // 19 is the length of a "yyyy-MM-dd hh:mm:ss" timestamp, so the date carries a time as
        // well.
        QCOMPARE(form.QMaster->value(QStringLiteral("fDate")).toString().size(), 19);
        QVERIFY(form.acSave->isEnabled() && !form.acNew->isEnabled() && !form.acSubmit->isEnabled());
        // Closing with the question answered "No" throws the new bill away.
        m_dialogs->answers = {DlgButton::No};
        QVERIFY(form.close());
        QCOMPARE(m_dialogs->lastMessage(), QStringLiteral("是否保存当前的修改？"));
    }
    // Still three bills: the new one was thrown away.
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from TstBillMas")).toInt(), 3);
}

// Three picked items become three lines; the save numbers the bill from its
// own date and gives its lines the header's key.
void TestBillBase::newBillThroughPicker()
{
    prepare();
    Database& db = dm().adoERP;
    // The existing bill has two lines, items 1 and 2.
    const SaveResult before =
        billservice::saveBill(db, testKind(), serviceBill(QStringLiteral("2026-03-02 10:00:00"), 2),
                              {101, {}, QStringLiteral("2026-03-15"), false});
    auto& form = *new TfrmTestBill; // frees itself when closed
    form.show();
    form.acModify->trigger();
    TfrmFakeSelectItem::next = {picked(2), picked(3), picked(1)};
    doubleClickOn(form, "sCode");
    QCOMPARE(form.QDetail->recordCount(), 5);
    QCOMPARE(form.QDetail->valueAt(4, QStringLiteral("fSeq")).toInt(), 5); // continuing from the last line
    // Row index 2 is the first picked line, item 2, whose code is "A01".
    QCOMPARE(form.QDetail->valueAt(2, QStringLiteral("sCode")).toString(), QStringLiteral("A01"));
    QVERIFY2(form.acSaveExecute(), qPrintable(m_dialogs->lastMessage()));
    // The stored lines keep the window's numbering and the picked order 2, 3, 1 after the two
    // original lines.
    QCOMPARE(db.rows(QStringLiteral("select fSeq, fItemID from TstBillDet where fID = ? order by fSeq"),
                     {before.id}),
             (QList<QVariantList>{{1, 1}, {2, 2}, {3, 2}, {4, 3}, {5, 1}}));

    // A new bill dated in another month takes its number from that month.
    form.acNew->trigger();
    form.QMaster->setValue(QStringLiteral("fDate"), QStringLiteral("2025-11-03 08:00:00"));
    form.acAddLine->trigger();
    TfrmFakeSelectItem::next = {picked(1)};
    // The blank line from the add-line action takes the single pick, so the bill ends up with one
    // line and not two.
    doubleClickOn(form, "sName"); // the blank line takes the item
    QVERIFY2(form.acSaveExecute(), qPrintable(m_dialogs->lastMessage()));
    // The number's prefix follows this bill's fDate, year and month, rather than the login day,
    // and the counter starts at 0001 for that month.
    QCOMPARE(form.QMaster->value(QStringLiteral("fNo")).toString(), QStringLiteral("TB25110001"));
    QCOMPARE(form.QMaster->value(QStringLiteral("fID")).toLongLong(), 2026000002LL);
    QCOMPARE(form.QDetail->recordCount(), 1);
    QVERIFY(!form.editing());

    // The number of another bill is refused and the edit stays; its own number passes.
    form.acModify->trigger();
    form.QMaster->setValue(QStringLiteral("fNo"), before.no);
    // The refusal leaves the edit open, so the user can correct the number.
    QVERIFY(!form.acSaveExecute());
    QCOMPARE(m_dialogs->lastMessage(), QStringLiteral("该单号已经存在！"));
    QVERIFY(form.editing());
    form.QMaster->setValue(QStringLiteral("fNo"), QStringLiteral("TB25110001"));
    // The apostrophe must come back unchanged from the select below, so the note is stored
    // verbatim.
    form.QMaster->setValue(QStringLiteral("fNotes"), QStringLiteral("it's ok"));
    QVERIFY2(form.acSaveExecute(), qPrintable(m_dialogs->lastMessage()));
    QCOMPARE(db.scalar(QStringLiteral("select fNotes from TstBillMas where fNo = 'TB25110001'")).toString(),
             QStringLiteral("it's ok"));
    // The item inquiry is not part of this build: said, not crashed.
    doubleClickOn(form, "sCode");
    QCOMPARE(m_dialogs->lastMessage(), QStringLiteral("货品查询窗口没有安装"));
    form.close();
}

// Store required, no negative price, the hint on the 30th new line only.
void TestBillBase::lineRules()
{
    prepare();
    auto& form = *new TfrmTestBill; // frees itself when closed
    form.show();
    form.acAddLine->trigger();
    // The action is greyed while browsing, so triggering it does nothing and shows nothing.
    QCOMPARE(m_dialogs->lastMessage(), QString()); // disabled while browsing
    form.acNewExecute();
    form.acAddLineExecute();
    // A new line without a store cannot be posted.
    QVERIFY(!form.QDetail->tryPost());
    QCOMPARE(m_dialogs->lastMessage(), QStringLiteral("仓库不能为空！"));
    form.QDetail->setValue(QStringLiteral("fStoreID"), 1);
    form.QDetail->setValue(QStringLiteral("fPrePrice"), -1.0);
    QVERIFY(!form.QDetail->tryPost());
    // A negative fPrePrice is refused as well; 5.0 passes.
    QCOMPARE(m_dialogs->lastMessage(), QStringLiteral("单价不能小于０"));
    form.QDetail->setValue(QStringLiteral("fPrePrice"), 5.0);
    QVERIFY(form.QDetail->tryPost());
    // Snapshot of the dialog count, so that only messages from the loop are counted.
    const int shown = int(m_dialogs->shown.size());
    for (int i = 2; i <= 31; ++i) {
        form.acAddLineExecute();
        form.QDetail->setValue(QStringLiteral("fStoreID"), 1);
        form.QDetail->post();
        const int hints = int(m_dialogs->messages().count(QStringLiteral("明细数据较多,建议保存后继续输入")));
        QCOMPARE(hints, i >= 30 ? 1 : 0);
    }
    // Exactly one extra dialog over 30 posts: the hint.
    QCOMPARE(int(m_dialogs->shown.size()), shown + 1);
    QVERIFY2(form.acSaveExecute(), qPrintable(m_dialogs->lastMessage()));
    // The hint is advice only: all 31 lines are saved.
    QCOMPARE(dm().adoERP.scalar(QStringLiteral("select count(*) from TstBillDet")).toInt(), 31);
    form.close();
}

// Lines an import offers are held by the window as candidates (fSel 0),
// numbered after its last line; the save keeps only the ticked ones and a
// cancelled edit leaves the stored bill as it was.
void TestBillBase::candidateLines()
{
    prepare();
    Database& db = dm().adoERP;
    // Two stored lines; the pick below adds a third, which is an ordinary kept line.
    const SaveResult saved =
        billservice::saveBill(db, testKind(), serviceBill(QStringLiteral("2026-03-02 10:00:00"), 2),
                              {101, {}, QStringLiteral("2026-03-15"), false});
    auto& form = *new TfrmTestBill; // frees itself when closed
    form.show();
    form.acModify->trigger();
    TfrmFakeSelectItem::next = {picked(3)};
    doubleClickOn(form, "sCode"); // a typed line is kept
    // Each offer carries fSeq 1 and a column the detail set lacks. Both must be dropped without
    // complaint.
    auto offer = [](int item, QVariant store, double qty) {
        // The source's own numbering must not survive into the bill.
        return QVariantMap{{QStringLiteral("fSeq"), 1},
                           {QStringLiteral("fItemID"), item},
                           {QStringLiteral("fStoreID"), store},
                           {QStringLiteral("fQty"), qty},
                           {QStringLiteral("sNoSuchColumn"), 1}};
    };
    const int shown = int(m_dialogs->shown.size());
    // The three offers become rows 3 to 5 with fSeq 4 to 6. The offer without a store is accepted
    // silently while it is only a candidate.
    form.addCandidateLines({offer(1, 1, 5), offer(2, 1, 6), offer(3, QVariant(), 7)});
    QCOMPARE(int(m_dialogs->shown.size()), shown); // no hint, no refusal of the store-less offer
    QCOMPARE(form.QDetail->recordCount(), 6);
    for (int r = 0; r < 6; ++r) {
        QCOMPARE(form.QDetail->valueAt(r, QStringLiteral("fSeq")).toInt(), r + 1);
        QCOMPARE(form.isCandidate(r), r >= 3);
    }
    QList<int> keptItems;
    // keptValues skips candidates, so only the three non-candidate lines give their items: 1, 2,
    // 3.
    for (const QVariant& v : form.keptValues(QStringLiteral("fItemID")))
        keptItems << v.toInt();
    QCOMPARE(keptItems, (QList<int>{1, 2, 3}));

    // Ticking the second offer keeps it; the store-less one is refused when ticked.
    form.QDetail->moveTo(4);
    form.QDetail->edit();
    form.QDetail->setValue(QStringLiteral("fSel"), 1);
    QVERIFY(form.QDetail->tryPost());
    // Row 5 is the offer without a store. Ticking it applies the store rule, and cancelling the
    // tick leaves it a candidate.
    form.QDetail->moveTo(5);
    form.QDetail->edit();
    form.QDetail->setValue(QStringLiteral("fSel"), 1);
    QVERIFY(!form.QDetail->tryPost());
    QCOMPARE(m_dialogs->lastMessage(), QStringLiteral("仓库不能为空！"));
    form.QDetail->cancel();
    QVERIFY(form.isCandidate(5));

    QVERIFY2(form.acSaveExecute(), qPrintable(m_dialogs->lastMessage()));
    const QString stored =
        QStringLiteral("select fSeq, fItemID, fSel from TstBillDet where fID = ? order by fSeq");
    // The ticked offer keeps its fSeq 5; the unticked offers at 4 and 6 are dropped, and the gap
    // at 4 stays unfilled.
    const QList<QVariantList> expected{{1, 1, 1}, {2, 2, 1}, {3, 3, 1}, {5, 2, 1}};
    QCOMPARE(db.rows(stored, {saved.id}), expected);
    QCOMPARE(form.QDetail->recordCount(), 4);
    // NextSeq is the highest kept number, 5, plus 1.
    QCOMPARE(form.NextSeq, 6);

    // Offers thrown away with the edit never reach the database.
    form.acModify->trigger();
    form.addCandidateLines({offer(1, 1, 1)});
    // A new offer after the save is numbered 6 and sits at row index 4, after the four kept lines.
    QCOMPARE(form.QDetail->valueAt(4, QStringLiteral("fSeq")).toInt(), 6);
    m_dialogs->answers = {DlgButton::Yes};
    // Cancelling with "Yes" discards the offer; both the database and the window are back to four
    // lines.
    form.acCancelExecute();
    QCOMPARE(db.rows(stored, {saved.id}), expected);
    QCOMPARE(form.QDetail->recordCount(), 4);
    form.close();
}

// Another user saved the bill meanwhile: the save is refused, the window
// keeps the user's edit, the other user's lines stay.
void TestBillBase::staleSaveKeepsEdit()
{
    prepare();
    const BillUser u{101, {}, QStringLiteral("2026-03-15"), false};
    const SaveResult s = billservice::saveBill(dm().adoERP, testKind(),
                                               serviceBill(QStringLiteral("2026-03-10 09:00:00"), 2), u);
    auto& form = *new TfrmTestBill; // frees itself when closed
    form.show();
    form.acModify->trigger();
    form.QMaster->setValue(QStringLiteral("fNotes"), QStringLiteral("mine"));

    // A second connection saves the same bill, with four lines, as the other user at version 1.
    // This makes the window's copy stale.
    auto other = m_scratch->connect();
    BillData theirs = serviceBill(QStringLiteral("2026-03-10 09:00:00"), 4);
    theirs.id = s.id;
    theirs.version = 1;
    theirs.header.insert(QStringLiteral("fNo"), s.no);
    billservice::saveBill(*other, testKind(), theirs, kOther);

    // The window's save is refused because the bill changed underneath it; the edit and the typed
    // note stay.
    QVERIFY(!form.acSaveExecute());
    QVERIFY2(m_dialogs->lastMessage().startsWith(QStringLiteral("单据已被其他用户修改")),
             qPrintable(m_dialogs->messages().join(QLatin1Char('|'))));
    QVERIFY(form.editing());
    QCOMPARE(form.QMaster->value(QStringLiteral("fNotes")).toString(), QStringLiteral("mine"));
    // The other user's four lines are untouched by the refused save.
    QCOMPARE(other->scalar(QStringLiteral("select count(*) from TstBillDet where fID = ?"), {s.id}).toInt(),
             4);
    m_dialogs->answers = {DlgButton::Yes};
    form.acCancelExecute();
    QVERIFY(!form.editing());
    // Cancelling reloads the stored bill, now with the other user's four lines.
    QCOMPARE(form.QDetail->recordCount(), 4); // the stored lines come back
    form.close();
}

// Confirm runs the bill's procedure in its transaction; a failing procedure
// leaves the bill unconfirmed and says why.
void TestBillBase::confirmAndUnconfirm()
{
    prepare();
    Database& db = dm().adoERP;
    const BillUser u{101, {}, QStringLiteral("2026-03-15"), false};
    BillData neg = serviceBill(QStringLiteral("2026-03-10 09:00:00"));
    // The negative amount is what makes the bill's procedure fail when this bill is confirmed.
    neg.header.insert(QStringLiteral("fAmount"), -1.0);
    const SaveResult bad = billservice::saveBill(db, testKind(), neg, u);
    const SaveResult good =
        billservice::saveBill(db, testKind(), serviceBill(QStringLiteral("2026-03-11 09:00:00")), u);
    auto& form = *new TfrmTestBill; // frees itself when closed
    form.show();
    // Saved last, the good bill is the one the window opens on.
    QCOMPARE(form.QMaster->value(QStringLiteral("fID")).toLongLong(), good.id);
    m_dialogs->answers = {DlgButton::Yes};
    form.acSubmit->trigger();
    // The first dialog of this test is the confirm question.
    QCOMPARE(m_dialogs->shown.first().message, QStringLiteral("你确定要审核当前单据吗?"));
    QVERIFY(form.confirmed());
    QCOMPARE(form.acSubmit->text(), QStringLiteral("反审"));
    QCOMPARE(form.dbeChecker[0]->text(), QStringLiteral("用户甲"));
    QCOMPARE(form.dbtSubmitDate[0]->text().size(), 19);
    m_dialogs->answers = {DlgButton::Yes};
    form.acSubmit->trigger();
    QCOMPARE(m_dialogs->shown.last().message, QStringLiteral("你确定要反审当前单据吗?"));
    QVERIFY(!form.confirmed());
    // After un-confirming, the checker is 0 and fCheckDate holds the session's login day.
    QCOMPARE(db.rows(QStringLiteral("select fCheckerID, fCheckDate from TstBillMas where fID = ?"), {good.id})
                 .first(),
             (QVariantList{0, QStringLiteral("2026-03-15")}));
    // The day stored by the un-confirm is no confirmation: the box stays empty.
    QVERIFY2(form.dbtSubmitDate[0]->text().isEmpty(), qPrintable(form.dbtSubmitDate[0]->text()));
    // Two book rows remain for the good bill after one confirm and one un-confirm.
    QCOMPARE(
        db.scalar(QStringLiteral("select count(*) from TstBillBook where fBillID = ?"), {good.id}).toInt(),
        2);

    form.acFirst->trigger();
    QCOMPARE(form.QMaster->value(QStringLiteral("fID")).toLongLong(), bad.id);
    m_dialogs->answers = {DlgButton::Yes};
    form.acSubmit->trigger();
    // The procedure's own message is shown, and the flag stays 0 because the failure undoes the
    // confirm.
    QVERIFY(m_dialogs->lastMessage().contains(QStringLiteral("金额不能为负")));
    QVERIFY(!form.confirmed());
    QCOMPARE(db.scalar(QStringLiteral("select fCheckFlag from TstBillMas where fID = ?"), {bad.id}).toInt(),
             0);

    // Confirmed by another user meanwhile: told, and the window shows it.
    auto other = m_scratch->connect();
    // The other connection confirms the bad bill while the window still shows it as unconfirmed.
    billservice::setChecked(*other, testKind(), bad.id, 1, true, kOther, 1);
    m_dialogs->answers = {DlgButton::Yes};
    form.acSubmit->trigger();
    QCOMPARE(m_dialogs->lastMessage(), QStringLiteral("单据已被其他用户审核!"));
    // After the refusal the window reloads and shows the bill as confirmed.
    QVERIFY(form.confirmed());
    form.close();
}

// Each row sets the bill's state, the two rights and the finished flag, and gives the expected
// tooltip; an empty tooltip means the button is usable.
void TestBillBase::confirmButtonSaysWhy_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<bool>("canCheck");
    QTest::addColumn<bool>("canUncheck");
    QTest::addColumn<bool>("finished");
    QTest::addColumn<QString>("tip"); // empty: the button can be used
    for (const QString& b : backends()) {
        // Row names carry the backend, so they stay unique when the rows are repeated for each
        // backend.
        const auto n = [&b](const char* what) { return QByteArray(b.toUtf8() + ": " + what); };
        QTest::newRow(n("may confirm").constData()) << b << false << true << false << false << QString();
        QTest::newRow(n("may un-confirm").constData()) << b << true << false << true << false << QString();
        QTest::newRow(n("no confirm right").constData())
            << b << false << false << true << false << QStringLiteral("您没有审核权限");
        QTest::newRow(n("confirmed, no un-confirm right").constData())
            << b << true << true << false << false << QStringLiteral("单据已经审核,您没有反审权限");
        QTest::newRow(n("confirmed, no right at all").constData())
            << b << true << false << false << false << QStringLiteral("单据已经审核,您没有审核权限");
        // Finished wins over rights: even with both rights the button is greyed with the finished
        // tip.
        QTest::newRow(n("finished").constData())
            << b << true << true << true << true << QStringLiteral("单据已经结单,不能反审");
    }
}

// A greyed confirm button tells why; one that may be pressed does what it
// says (it is never enabled for a right the user lacks).
void TestBillBase::confirmButtonSaysWhy()
{
    QFETCH(bool, confirmed);
    QFETCH(bool, canCheck);
    QFETCH(bool, canUncheck);
    QFETCH(bool, finished);
    QFETCH(QString, tip);
    prepare();
    Database& db = dm().adoERP;
    const BillUser u{101, {}, QStringLiteral("2026-03-15"), false};
    const SaveResult s =
        billservice::saveBill(db, testKind(), serviceBill(QStringLiteral("2026-03-11 09:00:00")), u);
    // Confirmed with the bill's own saved version before the window opens.
    if (confirmed)
        billservice::setChecked(db, testKind(), s.id, s.version, true, u, 1);
    if (finished) {
        // The finished column exists only in this row's table, added just for it.
        db.exec(QStringLiteral("alter table TstBillMas add column fFinishFlag smallint default 0"));
        db.exec(QStringLiteral("update TstBillMas set fFinishFlag = 1 where fID = ?"), {s.id});
    }
    auto& form = *new TfrmTestBill; // frees itself when closed
    form.show();
    QCOMPARE(form.confirmed(), confirmed);
    // The rights are set after the window has opened, and the state-change handler is called so
    // the button is worked out again with them.
    form.CanCheck = canCheck;
    form.CanUncheck = canUncheck;
    form.dsMasterStateChange();
    // Enabled exactly when no tip is expected. An enabled button's tooltip is its own text
    // followed by "当前单据".
    QCOMPARE(form.acSubmit->isEnabled(), tip.isEmpty());
    if (tip.isEmpty())
        QCOMPARE(form.acSubmit->toolTip(), form.acSubmit->text() + QStringLiteral("当前单据"));
    else
        QCOMPARE(form.acSubmit->toolTip(), tip);
    // While the bill is being edited the button waits for the save.
    if (!confirmed && canCheck) {
        form.acModify->trigger();
        QVERIFY(!form.acSubmit->isEnabled());
        QCOMPARE(form.acSubmit->toolTip(), QStringLiteral("单据正在编辑,请先保存再审核"));
        form.acCancelExecute();
    }
    form.close();
}

// Intermediate levels are approved on the labels and recorded for this bill;
// the final confirm needs them.
void TestBillBase::approvalsThroughLabels()
{
    // Two approval levels for this bill kind.
    prepare(2);
    Database& db = dm().adoERP;
    const BillUser u{101, {}, QStringLiteral("2026-03-15"), false};
    const SaveResult s =
        billservice::saveBill(db, testKind(), serviceBill(QStringLiteral("2026-03-11 09:00:00")), u);
    auto& form = *new TfrmTestBill; // frees itself when closed
    form.show();
    QCOMPARE(form.ApprovalLevels, 2);
    QVERIFY(!form.lblSubmitUser[1]->isHidden());
    QVERIFY(form.lblSubmitUser[2]->isHidden());
    m_dialogs->answers = {DlgButton::Yes};
    // The final confirm is refused while level 1 is still open.
    form.acSubmitExecute();
    QCOMPARE(m_dialogs->lastMessage(), QStringLiteral("第 1 级审批没完成"));
    // Without a PubChecker row for this form, user and level, the label click is refused.
    form.approvalLabelClicked(1);
    QCOMPARE(m_dialogs->lastMessage(), QStringLiteral("您没有第一级审批权限"));
    db.exec(
        QStringLiteral("insert into PubChecker (fForm, fUserID, fCheckSeq) values ('frmTstBill', 101, 1)"));
    // With the right granted, the approval shows the user's name in the first box and is stored as
    // fCheckerID1 for this bill.
    form.approvalLabelClicked(1);
    QCOMPARE(form.dbeChecker[0]->text(), QStringLiteral("用户甲"));
    QCOMPARE(
        db.scalar(QStringLiteral("select fCheckerID1 from PubCheckLog where fBillID = ?"), {s.id}).toInt(),
        101);
    m_dialogs->answers = {DlgButton::Yes};
    // Level 2 needs its own PubChecker row. Once granted, clicking label 2 confirms the bill and
    // fills the second box.
    form.approvalLabelClicked(2);
    QCOMPARE(m_dialogs->lastMessage(), QStringLiteral("您没有第2级审批权限"));
    db.exec(
        QStringLiteral("insert into PubChecker (fForm, fUserID, fCheckSeq) values ('frmTstBill', 101, 2)"));
    m_dialogs->answers = {DlgButton::Yes};
    form.approvalLabelClicked(2);
    QVERIFY(form.confirmed());
    QCOMPARE(form.dbeChecker[1]->text(), QStringLiteral("用户甲"));
    form.close();
}

// With "只看相关人员的记录" on, the window and its find show the user's own bills only.
void TestBillBase::findKeepsOwnBills()
{
    prepare();
    Database& db = dm().adoERP;
    // Setting the admParam row with fCode 'Precision' to '是' is what switches the window to the
    // user's own bills here.
    db.exec(QStringLiteral("update admParam set fValue = '是' where fCode = 'Precision'"));
    const BillUser u{101, {}, QStringLiteral("2026-03-15"), false};
    BillData mine = serviceBill(QStringLiteral("2026-03-11 09:00:00"));
    BillData theirs = serviceBill(QStringLiteral("2026-03-12 09:00:00"));
    // Only the operator differs: both bills keep creator 101, yet this one is hidden, so ownership
    // follows fOperatorID.
    theirs.header.insert(QStringLiteral("fOperatorID"), 102);
    const SaveResult m = billservice::saveBill(db, testKind(), mine, u);
    billservice::saveBill(db, testKind(), theirs, u);
    auto& form = *new TfrmTestBill; // frees itself when closed
    form.show();
    QCOMPARE(form.QMaster->recordCount(), 1);
    // The hook stands in for the search dialog: it fills the condition and its parameter and
    // returns true as if the user pressed OK. "TB%" matches both bills.
    TfrmBillBase::setSearchHook([](TfrmSearch& dlg) {
        dlg.SearchSql = QStringLiteral("fNo like ?");
        dlg.SearchParams = {QStringLiteral("TB%")};
        return true;
    });
    form.acFindExecute();
    // The hook is cleared at once, so no later find uses it.
    TfrmBillBase::setSearchHook({});
    // The find keeps the own-bills filter: only the user's bill comes back, although the condition
    // matches both.
    QCOMPARE(form.QMaster->recordCount(), 1);
    QCOMPARE(form.QMaster->value(QStringLiteral("fID")).toLongLong(), m.id);
    form.close();
}

// Re-sorting by the code column's title and deleting through the window.
void TestBillBase::resortAndDelete()
{
    prepare();
    Database& db = dm().adoERP;
    const BillUser u{101, {}, QStringLiteral("2026-03-15"), false};
    const SaveResult s =
        billservice::saveBill(db, testKind(), serviceBill(QStringLiteral("2026-03-11 09:00:00"), 4), u);
    // A check-log row for the bill, so the test can see that deleting removes it as well.
    db.exec(QStringLiteral("insert into PubCheckLog (fBillID, fForm) values (?, 'frmTstBill')"), {s.id});
    auto& form = *new TfrmTestBill; // frees itself when closed
    form.show();
    // Four lines carry items 1, 2, 3, 1, so one code appears twice in the sorted list.
    form.DBGrid1TitleClick(form.QDetail->findField(QStringLiteral("sCode")));
    QStringList codes;
    for (int r = 0; r < form.QDetail->recordCount(); ++r)
        codes << form.QDetail->valueAt(r, QStringLiteral("sCode")).toString();
    QCOMPARE(codes, (QStringList{QStringLiteral("A01"), QStringLiteral("B02"), QStringLiteral("C03"),
                                 QStringLiteral("C03")}));
    m_dialogs->answers = {DlgButton::Yes};
    form.acDelete->trigger();
    QCOMPARE(m_dialogs->shown.last().message, QStringLiteral("您确定要删除当前单据吗?"));
    // After the delete the master set is empty, and the lines, the check log and an audit entry
    // are checked in the database.
    QVERIFY(form.QMaster->isEmpty());
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from TstBillDet")).toInt(), 0);
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from PubCheckLog")).toInt(), 0);
    QCOMPARE(db.scalar(QStringLiteral("select fAction from admAuditLog where fBillID = ? order by fID desc"),
                       {s.id})
                 .toString(),
             QStringLiteral("删除"));
    form.close();
}

// Price columns follow the user's purchase and sales price rights.
void TestBillBase::priceRights()
{
    prepare();
    Database& db = dm().adoERP;
    // Two more bill kinds, with their own tables and number prefixes, for the price rule.
    createBillTables(db, QStringLiteral("SalTst"), QStringLiteral("ST"));
    createBillTables(db, QStringLiteral("PurTst"), QStringLiteral("PT"));
    // User 101 may see purchase prices but neither sales nor cost prices.
    db.exec(QStringLiteral(
        "update BasEmployee set fViewSalPrice = 0, fViewPurPrice = 1, fViewCstPrice = 0 where fID = 101"));
    const auto shown = [](TfrmTestBill& f, const char* name) {
        return f.DBGrid1->model()->columnOf(QString::fromLatin1(name)) >= 0;
    };
    struct Case {
        const char* bill;
        bool prices;
    };
    // The "Sal" bill hides fPrice and fAmount, the "Pur" bill shows them, and the test bill shows
    // them too. fQty is always shown and fID never.
    for (const Case& c : {Case{"SalTst", false}, Case{"PurTst", true}, Case{"TstBill", true}}) {
        // Like the other forms, it frees itself when closed.
        auto& form = *new TfrmTestBill(QString::fromLatin1(c.bill));
        form.show();
        QVERIFY2(shown(form, "fPrice") == c.prices, c.bill);
        QVERIFY2(shown(form, "fAmount") == c.prices, c.bill);
        QVERIFY2(shown(form, "fQty"), c.bill);
        QVERIFY2(!shown(form, "fID"), c.bill);
        form.close();
    }
}

// "明细栏目设置" keeps the user's columns, "明细栏目恢复" brings back the designed ones.
void TestBillBase::columnLayout()
{
    prepare();
    {
        auto& form = *new TfrmTestBill; // frees itself when closed
        form.show();
        // Hides a column and relabels another, then asks for the layout to be kept when the window
        // closes.
        form.QDetail->field(QStringLiteral("fMemo")).setVisible(false);
        form.QDetail->field(QStringLiteral("fQty")).setDisplayLabel(QStringLiteral("件数"));
        form.ColumnLayoutAction = QStringLiteral("1");
        form.close();
    }
    // Closing wrote the layout rows for "frmTstBill" into admSetting.
    QVERIFY(dm().adoERP.scalar(QStringLiteral("select count(*) from admSetting where fForm = 'frmTstBill'"))
                .toInt() > 4);
    {
        auto& form = *new TfrmTestBill; // frees itself when closed
        form.show();
        // The second window applies the stored layout: fMemo has no grid column and the label is
        // the user's.
        QCOMPARE(form.DBGrid1->model()->columnOf(QStringLiteral("fMemo")), -1);
        QCOMPARE(form.QDetail->field(QStringLiteral("fQty")).displayLabel(), QStringLiteral("件数"));
        // Restoring deletes every stored layout row for the form; the third window shows the
        // columns and label set in the constructor.
        form.pmRestoreClick();
        form.close();
    }
    QCOMPARE(dm().adoERP.scalar(QStringLiteral("select count(*) from admSetting where fForm = 'frmTstBill'"))
                 .toInt(),
             0);
    auto& form = *new TfrmTestBill; // frees itself when closed
    form.show();
    QVERIFY(form.DBGrid1->model()->columnOf(QStringLiteral("fMemo")) >= 0);
    QCOMPARE(form.QDetail->field(QStringLiteral("fQty")).displayLabel(), QStringLiteral("数量"));
    form.close();
}

// The default template: the company and the bill's caption as title, the
// header fields, the kind's line columns fitted to the paper, sums of
// quantities and amounts only, the footer.
void TestBillBase::defaultTemplate()
{
    // Opened as an administrator.
    prepare(0, true);
    Database& db = dm().adoERP;
    // Updates the company name and inserts a row only when none exists, so the title is the same
    // whether or not the database already holds a company.
    db.exec(QStringLiteral("update admCompany set fCompanyName = '算盘公司'"));
    if (db.scalar(QStringLiteral("select count(*) from admCompany")).toInt() == 0)
        db.exec(QStringLiteral("insert into admCompany (fID, fCompanyName) values (1, '算盘公司')"));
    auto& form = *new TfrmTestBill; // frees itself when closed
    form.show();

    report::TPRClass t;
    // The template must load from the bytes the form builds.
    QVERIFY(t.LoadFromBlob(form.defaultTemplate()));
    QCOMPARE(t.cell(0, 0)->Text, QStringLiteral("算盘公司"));
    QCOMPARE(t.cell(0, 0)->BottomLine, quint8(0));
    QCOMPARE(t.cell(1, 0)->Text, QStringLiteral("测试单"));
    QCOMPARE(t.cell(1, 0)->Font.lfWeight, 700);
    QStringList texts;
    int data = -1;
    // Walks every cell: each one must end inside the page's right margin, and the first line with
    // a "细表." cell is taken as the data line.
    for (int l = 0; l < t.lineCount(); ++l)
        for (const auto& c : t.line(l)->Cells) {
            texts << c->Text;
            QVERIFY2(c->right() <= t.PageWidth - t.MarginRightPx, qPrintable(c->Text));
            if (data < 0 && c->Text.startsWith(QStringLiteral("细表.")))
                data = l;
        }
    for (const char* part : {"主表.fNo", "主表.fDate", "主表.sOperator", "主表.sCreator", "主表.sChecker",
                             "第?页共N页", "日期时间(yyyy-mm-dd hh:nn)"})
        QVERIFY2(texts.contains(QString::fromUtf8(part)), part);
    QVERIFY(data > 0);
    QStringList fields;
    for (const auto& c : t.line(data)->Cells)
        fields << c->Text.mid(3);
    QCOMPARE(fields, (QStringList{QStringLiteral("sCode"), QStringLiteral("sName"), QStringLiteral("sSpec"),
                                  QStringLiteral("sUnit1"), QStringLiteral("sStore"), QStringLiteral("fQty"),
                                  QStringLiteral("fPrePrice"), QStringLiteral("fPrice"),
                                  QStringLiteral("fAmount"), QStringLiteral("fMemo")}));
    // The title line above the data line labels column 5 with the label given in the constructor.
    QCOMPARE(t.cell(data - 1, 5)->Text, QStringLiteral("数量"));
    // "合 计" over the columns before the quantity; sums under quantity and amount only.
    QCOMPARE(t.cell(data + 1, 0)->Text, QStringLiteral("合 计"));
    QStringList sums;
    // The first cell, "合 计", is skipped. The sums refer to 1-based column positions: fQty is the
    // 6th field and fAmount the 9th, hence "列累计(6)" and "列累计(9)".
    for (const auto& c : t.line(data + 1)->Cells)
        if (!c->Text.isEmpty() && c->IndexInLine > 0)
            sums << c->Text;
    QCOMPARE(sums, (QStringList{QStringLiteral("列累计(6)"), QStringLiteral("列累计(9)")}));
    // The line below repeats the amount sum, column 9, in the "大写" display format.
    QCOMPARE(t.cell(data + 2, 1)->Text, QStringLiteral("列累计(9)"));
    QCOMPARE(t.cell(data + 2, 1)->DisplayFormat, QStringLiteral("大写"));

    // The designer opens on a template just made.
    form.PRExecute1->onDesignerCreated = [](report::TfrmDesigner* d) {
        // Closing the designer on the next turn of the event loop lets pmAddModuleClick return
        // instead of waiting on it.
        QTimer::singleShot(0, d, &QWidget::close);
    };
    // Making it the first template and choosing it by a name with "(".
    TfrmBillBase::setNamePrompt(
        [](const QString&) { return std::optional<QString>(QStringLiteral("样式(A)")); });
    form.pmAddModuleClick(true);
    // The new template is the first and only one in the menu.
    QCOMPARE(form.mnuTemplates->actions().size(), 1);
    form.CurrentTemplate.clear();
    form.DefaultModule(QStringLiteral("样式(A)"));
    QCOMPARE(form.CurrentTemplate, QStringLiteral("样式(A)"));
    // The menu text ends with "(&M)", the Qt mnemonic marker, after the template name.
    QCOMPARE(form.pmCurrent->text(), QStringLiteral("当前模板:样式(A)(&M)"));
    form.close();
}

void TestBillBase::screenshot()
{
    const QString out = qEnvironmentVariable("SUANPAN_BILL_SHOT");
    // Without the variable the slot is skipped, so normal runs produce no picture.
    if (out.isEmpty())
        QSKIP("SUANPAN_BILL_SHOT not set");
    // Always SQLite, and the session is filled here, since this slot has no data rows to fetch a
    // backend from.
    m_scratch = std::make_unique<ScratchDb>(QStringLiteral("sqlite"));
    {
        auto db = m_scratch->connect();
        createTestBill(*db);
    }
    dm().open(m_scratch->uri());
    Session& s = session();
    s.gUserCode = QStringLiteral("U1");
    s.gUserName = QStringLiteral("用户甲");
    s.gUserID = 101;
    s.gLoginDate = QStringLiteral("2026-03-15");
    s.gListDays = QStringLiteral("30");
    BillData b = serviceBill(QStringLiteral("2026-03-12 10:30:00"), 6);
    // Quantities 10, 20, … 60 at price 12.5 give amounts 125 × (i + 1). The header total is 125 ×
    // (1 + 2 + … + 6) = 125 × 21 = 2625.
    for (int i = 0; i < b.lines.size(); ++i) {
        b.lines[i].insert(QStringLiteral("fQty"), 10.0 * (i + 1));
        b.lines[i].insert(QStringLiteral("fPrice"), 12.5);
        b.lines[i].insert(QStringLiteral("fAmount"), 125.0 * (i + 1));
        b.lines[i].insert(QStringLiteral("fMemo"), QStringLiteral("第%1行").arg(i + 1));
    }
    b.header.insert(QStringLiteral("fAmount"), 2625.0);
    const SaveResult r = billservice::saveBill(dm().adoERP, testKind(), b, {101, {}, s.gLoginDate, false});
    // Confirmed with the version returned by the save.
    billservice::setChecked(dm().adoERP, testKind(), r.id, r.version, true, {101, {}, s.gLoginDate, false},
                            1);
    auto& form = *new TfrmTestBill; // frees itself when closed
    // Columns as a concrete bill lays them out.
    for (const char* key : {"fSeq", "fItemID", "fStoreID", "fUnitID", "fPrePrice"})
        form.QDetail->defineField(QString::fromLatin1(key)).setVisible(false);
    const QList<QPair<const char*, const char*>> titles{
        {"fBatchNo", "批号"}, {"fPrice", "单价"}, {"fAmount", "金额"}, {"fMemo", "备注"}};
    for (const auto& t : titles)
        form.QDetail->defineField(QString::fromLatin1(t.first)).setDisplayLabel(QString::fromUtf8(t.second));
    form.resize(1100, 620);
    form.show();
    // Selects row 1, column 1, runs the click handler, and lets pending events paint before the
    // window is grabbed.
    form.DBGrid1->view()->setCurrentIndex(form.DBGrid1->model()->index(1, 1));
    form.DBGrid1CellClick();
    QCoreApplication::processEvents();
    QVERIFY(form.grab().save(out));
    form.close();
}

// Creates the application object the widgets need and runs every slot of TestBillBase.
QTEST_MAIN(TestBillBase)
#include "tst_billbase.moc"
