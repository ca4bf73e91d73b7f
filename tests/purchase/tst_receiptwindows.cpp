// The purchase receipt and inspection windows and their lists on the demo
// database, on both backends: a provider chosen, candidates ticked, saved
// and confirmed headless; the remembered receipt mode; the lists from the
// navigation.
#include "accountdb/AccountDb.h"
#include "accountdb/BillService.h"
#include "basedata/DBLookupCombo.h"
#include "framework/BaseList.h"
#include "framework/FormLayout.h"
#include "platform/DataSet.h"
#include "platform/DialogHost.h"
#include "platform/GroupGrid.h"
#include "purchase/ListPurOrderin.h"
#include "purchase/ListQuaPurin.h"
#include "purchase/PurOrderin.h"
#include "purchase/QuaPurin.h"
#include "shell/CommonFun.h"
#include "shell/DataModule.h"
#include "shell/FormRegistry.h"
#include "shell/InstallDir.h"
#include "shell/Session.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestTabs.h"

#include <QAction>
#include <QDate>
#include <QPixmap>
#include <QtTest>

using namespace sp;
using namespace sp::test;

namespace {

using sp::test::TestTabs;

// Changes one field of one detail row the way an edit in the grid does; the post ends the edit,
// and the test then reads the receipt's master fAmount.
void setLine(TfrmBillBase& form, int row, const char* field, const QVariant& value)
{
    form.QDetail->moveTo(row);
    form.QDetail->edit();
    form.QDetail->setValue(QString::fromLatin1(field), value);
    form.QDetail->post();
}

} // namespace

class TestReceiptWindows : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    // Each data function adds the backend column and one row per backend, so every check runs once
    // on each database.
    void windowsOpenFromNavigation_data() { rows(); }
    void windowsOpenFromNavigation();
    void receiptFromCandidates_data() { rows(); }
    void receiptFromCandidates();
    void inspectionWindow_data() { rows(); }
    void inspectionWindow();
    // Not a check: with SUANPAN_RECEIPT_SHOT=out.png, a picture of a receipt
    // with candidates (see the README).
    void screenshot();

private:
    static void rows()
    {
        addBackendColumn();
        addBackendRows();
    }
    void prepare(const QString& backend);
    TfrmPurOrderin& newReceipt();
    void chooseProvider(TfrmPurOrderin& form, int provider);
    // These members are rebuilt for each row: init creates the directory, dialogs and tabs, and
    // prepare creates the database.
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<ScratchDb> m_scratch;
    std::unique_ptr<RecordingDialogHost> m_dialogs;
    std::unique_ptr<TestTabs> m_tabs;
    int m_provider = 0;
    BillUser m_user;
    SaveResult m_order;
    QString m_receiptNo;
};

// Runs before every row. Session{} clears the globals that a previous row signed in. The recording
// dialog host keeps each message in place of a modal box and answers from its queued answers.
void TestReceiptWindows::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    setInstallDir(m_home->path());
    session() = Session{};
    m_dialogs = std::make_unique<RecordingDialogHost>();
    setDialogHost(m_dialogs.get());
    m_tabs = std::make_unique<TestTabs>();
    setTabHost(m_tabs.get());
}

// Closes the forms that are still open in the tabs and flushes the deferred deletes before the tab
// host is unset. dm() is closed before the scratch database is dropped.
void TestReceiptWindows::cleanup()
{
    for (QWidget* page : m_tabs->pages)
        for (auto* form : page->findChildren<TfrmBase*>(Qt::FindDirectChildrenOnly))
            if (form->isVisible())
                form->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    setTabHost(nullptr);
    m_tabs.reset();
    dm().close();
    m_scratch.reset();
    setDialogHost(nullptr);
}

// The demo database, Admin signed in, and a confirmed order of provider
// P002 (items 21 x 100, 41 x 50, 130 x 10) of which an earlier receipt took 60 of the first line.
void TestReceiptWindows::prepare(const QString& backend)
{
    // The schema and demo data are written over a connection of their own, scoped so that it
    // closes before dm() opens the same URI.
    m_scratch = std::make_unique<ScratchDb>(backend);
    {
        auto db = m_scratch->connect();
        accountdb::initialize(*db, true);
    }
    dm().open(m_scratch->uri());
    Database& db = dm().adoERP;
    Session& s = session();
    s.gUserCode = QStringLiteral("Admin");
    s.gUserName = QStringLiteral("系统管理员");
    s.gUserID = db.scalar(QStringLiteral("select fID from BasEmployee where fCode = 'Admin'")).toInt();
    s.gUserDeptID = 1;
    s.gIsAdmin = true;
    s.gLoginDate = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    s.gListDays = QStringLiteral("30");
    // The signed-in user that both fixture bills are saved as.
    m_user = BillUser{s.gUserID, s.gUserName, s.gLoginDate, true};
    m_provider =
        db.scalar(QStringLiteral("select fID from BasCp where fCp = 'P' and fCode = 'P002'")).toInt();
    BillData o;
    o.header = {{QStringLiteral("fDate"), QString(s.gLoginDate + QStringLiteral(" 08:00:00"))},
                {QStringLiteral("fCpID"), m_provider},
                {QStringLiteral("fOperatorID"), s.gUserID}};
    int seq = 0;
    for (const auto& [item, qty] : {std::pair{21, 100}, std::pair{41, 50}, std::pair{130, 10}})
        o.lines << QVariantMap{
            {QStringLiteral("fSeq"), ++seq},
            {QStringLiteral("fItemID"), item},
            {QStringLiteral("fUnitID"),
             db.scalar(QStringLiteral("select fUnitID from BasItem where fID = ?"), {item})},
            {QStringLiteral("fStoreID"),
             db.scalar(QStringLiteral("select fStoreID from BasItem where fID = ?"), {item})},
            {QStringLiteral("fQty"), qty},
            {QStringLiteral("fPrice"), 11.3},
            {QStringLiteral("fTaxRate"), 13}};
    const BillKind order{QStringLiteral("PurOrder")};
    // The order is saved, then confirmed with the version returned by the save and the after-check
    // procedure of spPurOrder.
    m_order = billservice::saveBill(db, order, o, m_user);
    billservice::setChecked(db, order, m_order.id, m_order.version, true, m_user, 1,
                            billservice::procedureAfterCheck(QStringLiteral("spPurOrder")));
    BillData r;
    r.header = {{QStringLiteral("fDate"), QString(s.gLoginDate + QStringLiteral(" 09:00:00"))},
                {QStringLiteral("fCpID"), m_provider},
                {QStringLiteral("fOperatorID"), s.gUserID}};
    QVariantMap line = o.lines.first();
    line.insert(QStringLiteral("fQty"), 60);
    line.insert(QStringLiteral("fSrcID"), m_order.id);
    line.insert(QStringLiteral("fSrcSeq"), 1);
    line.insert(QStringLiteral("fSrcNo"), m_order.no);
    r.lines << line;
    m_receiptNo = billservice::saveBill(db, BillKind{QStringLiteral("PurOrderin")}, r, m_user).no;
}

TfrmPurOrderin& TestReceiptWindows::newReceipt()
{
    // gOpenArg "New" makes the form start on a new bill, which the tests check through editing().
    session().gOpenArg = QStringLiteral("New");
    auto& form = *new TfrmPurOrderin; // frees itself when closed
    form.show();
    return form;
}

// What closing the provider drop-down on a row does.
void TestReceiptWindows::chooseProvider(TfrmPurOrderin& form, int provider)
{
    // The value is written first, and then the combo's activated signal is raised with the
    // provider's index, as a user's choice would raise it.
    form.QMaster->setValue(QStringLiteral("fCpID"), provider);
    emit form.dblCpCode->activated(form.dblCpCode->findData(provider));
}

void TestReceiptWindows::windowsOpenFromNavigation()
{
    QFETCH(QString, backend);
    prepare(backend);
    // Each entry pairs the form name in admFunction with the class the bill window is expected to
    // have.
    const QList<QPair<const char*, const char*>> windows{{"frmPurOrderin", "TfrmPurOrderin"},
                                                         {"frmQuaPurin", "TfrmQuaPurin"}};
    for (const auto& w : windows) {
        const QString name = QString::fromLatin1(w.first);
        const QList<QVariantList> fn =
            dm().adoERP.rows(QStringLiteral("select fCode, fName from admFunction where fForm = ?"), {name});
        QVERIFY2(!fn.isEmpty(), w.first);
        // fName is column 1 and fCode is column 0 of the query.
        QWidget* bill = OpenFormInTab(name, fn.first().at(1).toString(), fn.first().at(0).toString());
        QVERIFY2(bill, w.first);
        QCOMPARE(QString::fromLatin1(bill->metaObject()->className()),
                 QStringLiteral("sp::") + QLatin1String(w.second));
        auto* form = qobject_cast<TfrmBillBase*>(bill);
        QVERIFY(form && form->QMaster->isActive() && !form->QMaster->isEmpty());
        // The extra "list" argument opens the list. Its class is TfrmList followed by the bill
        // class name less "Tfrm", for example TfrmListPurOrderin.
        QWidget* list = OpenFormInTab(name, fn.first().at(1).toString(), fn.first().at(0).toString(),
                                      QStringLiteral("list"));
        QVERIFY2(list, w.first);
        QCOMPARE(QString::fromLatin1(list->metaObject()->className()),
                 QStringLiteral("sp::TfrmList") + QString::fromLatin1(w.second).mid(4));
        auto* l = qobject_cast<TfrmBaseList*>(list);
        QVERIFY2(l && l->aqDetail->isActive(), w.first);
        // Today's receipt of the fixture is in the list's date window.
        if (QLatin1String(w.first) == QLatin1String("frmPurOrderin")) {
            QSet<QString> bills;
            const GroupGridModel& m = *l->dxDBGrid->model();
            // Group keys are turned back into bill numbers, and the failure message lists every
            // number found.
            for (int r = 0; r < m.rowCount(); ++r)
                bills << TfrmBaseList::billNoOfGroupKey(m.groupValue(m.index(r, 0)).toString());
            QVERIFY2(bills.contains(m_receiptNo),
                     qPrintable(QStringList(bills.values()).join(QLatin1Char(','))));
        }
        // BillName is the form name without its "frm".
        QCOMPARE(l->BillName, QString::fromLatin1(w.first).mid(3));
        form->close();
        l->close();
    }
    // Opening all four windows has to show no message at all.
    QVERIFY2(m_dialogs->shown.isEmpty(), qPrintable(m_dialogs->messages().join(QLatin1Char('|'))));
}

// The provider's open lines come as unticked candidates with what is left
// (40 of the 100 of which 60 were received); choosing again repeats none;
// two ticked candidates are saved and confirmed; the mode is remembered; a
// receipt saved with nothing ticked has no lines and amount 0; a cancelled
// one leaves nothing.
void TestReceiptWindows::receiptFromCandidates()
{
    QFETCH(QString, backend);
    prepare(backend);
    Database& db = dm().adoERP;
    const int receiptsBefore = db.scalar(QStringLiteral("select count(*) from PurOrderinMas")).toInt();

    TfrmPurOrderin& form = newReceipt();
    QVERIFY(form.editing());
    // A new receipt starts in mode "1" when none was saved before.
    QCOMPARE(form.QMaster->value(QStringLiteral("fIOType")).toString(), QStringLiteral("1"));
    chooseProvider(form, m_provider);
    QCOMPARE(form.QDetail->recordCount(), 3);
    QCOMPARE(form.QDetail->valueAt(0, QStringLiteral("fQty")).toDouble(), 40.0);
    QCOMPARE(form.QDetail->valueAt(0, QStringLiteral("fPriceNT")).toDouble(), 10.0);
    QCOMPARE(form.QDetail->valueAt(0, QStringLiteral("fAmount")).toDouble(), 452.0);
    QCOMPARE(form.QDetail->valueAt(0, QStringLiteral("fAmountNT")).toDouble(), 400.0);
    for (int r = 0; r < 3; ++r)
        QVERIFY(form.isCandidate(r));
    // Unticked candidates add nothing to the receipt total.
    QCOMPARE(form.QMaster->value(QStringLiteral("fAmount")).toDouble(), 0.0);
    const qint64 buyer =
        db.scalar(QStringLiteral("select fOperatorID from BasCp where fID = ?"), {m_provider}).toLongLong();
    // The buyer is checked only when the provider has one.
    if (buyer > 0)
        QCOMPARE(form.QMaster->value(QStringLiteral("fOperatorID")).toLongLong(), buyer);
    // Nothing written by the choice.
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from PurOrderinMas")).toInt(), receiptsBefore);
    // Choosing again: the same three, none twice.
    chooseProvider(form, m_provider);
    QCOMPARE(form.QDetail->recordCount(), 3);

    // Rows 0 and 2 are ticked: 452 plus the 10 × 11.3 = 113 of item 130 gives 565.
    setLine(form, 0, "fSel", 1);
    setLine(form, 2, "fSel", 1);
    QCOMPARE(form.QMaster->value(QStringLiteral("fAmount")).toDouble(), 452.0 + 113.0);
    // Chosen again: the ticked lines stay, the one left is offered once.
    chooseProvider(form, m_provider);
    QCOMPARE(form.QDetail->recordCount(), 3);
    // This mode is the one the next new receipt is expected to start in.
    form.QMaster->setValue(QStringLiteral("fIOType"), QStringLiteral("Q"));
    form.acSave->trigger();
    QVERIFY2(!form.editing(), qPrintable(m_dialogs->lastMessage()));
    const qint64 id = form.QMaster->value(QStringLiteral("fID")).toLongLong();
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from PurOrderinDet where fID = ?"), {id}).toInt(), 2);
    QCOMPARE(db.scalar(QStringLiteral("select fAmount from PurOrderinMas where fID = ?"), {id}).toDouble(),
             565.0);
    // The queued Yes answers the confirmation prompt.
    m_dialogs->answers = {DlgButton::Yes};
    form.acSubmitExecute();
    QVERIFY2(form.confirmed(), qPrintable(m_dialogs->lastMessage()));
    // Confirming creates one inspection report, with source type POI, that refers to this receipt.
    QCOMPARE(
        db.scalar(QStringLiteral("select count(*) from QuaPurinMas where fSourceType = 'POI' and fSrcID = ?"),
                  {id})
            .toInt(),
        1);
    QCOMPARE(
        db.scalar(QStringLiteral("select fIOQty from PurOrderDet where fID = ? and fSeq = 1"), {m_order.id})
            .toDouble(),
        40.0);
    form.close();

    // The next receipt starts in the mode last saved; nothing ticked: no lines, amount 0.
    TfrmPurOrderin& second = newReceipt();
    QCOMPARE(second.QMaster->value(QStringLiteral("fIOType")).toString(), QStringLiteral("Q"));
    chooseProvider(second, m_provider);
    // Items 21 and 130 are used up by the confirmed receipt, so only item 41 is left as a
    // candidate.
    QCOMPARE(second.QDetail->recordCount(), 1); // the 50 of item 41
    second.acSave->trigger();
    QVERIFY2(!second.editing(), qPrintable(m_dialogs->lastMessage()));
    // The candidate was left unticked, so the saved receipt has a header but no lines.
    const qint64 empty = second.QMaster->value(QStringLiteral("fID")).toLongLong();
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from PurOrderinDet where fID = ?"), {empty}).toInt(),
             0);
    QCOMPARE(db.scalar(QStringLiteral("select fAmount from PurOrderinMas where fID = ?"), {empty}).toDouble(),
             0.0);
    second.close();

    // Cancelled: nothing stays.
    const int before = db.scalar(QStringLiteral("select count(*) from PurOrderinMas")).toInt();
    TfrmPurOrderin& third = newReceipt();
    chooseProvider(third, m_provider);
    QCOMPARE(third.QDetail->recordCount(), 1);
    third.acCancelExecute();
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from PurOrderinMas")).toInt(), before);
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from PurOrderinDet where fSrcID = ? and fSrcSeq = 2"),
                       {m_order.id})
                 .toInt(),
             0);
    third.close();
}

// The report made by the receipt: the inspector passes 8 of 10, the window
// records 2 failed and the amount at the cost price; more passed than
// submitted is refused in the line.
void TestReceiptWindows::inspectionWindow()
{
    QFETCH(QString, backend);
    prepare(backend);
    session().gOpenArg = QStringLiteral("New");
    auto& form = *new TfrmQuaPurin;
    form.show();
    QVERIFY(form.editing());
    // Department 0 counts as empty and makes the save fail with a message.
    form.QMaster->setValue(QStringLiteral("fDeptID"), 0);
    QVERIFY(!form.acSaveExecute());
    QCOMPARE(m_dialogs->lastMessage(), QStringLiteral("检验部门不能为空"));
    form.QMaster->setValue(QStringLiteral("fDeptID"), 1);
    // Setting fQty makes the line recompute the failed quantity, 10 − 8 = 2, and the amount, 2.5 ×
    // 8 = 20.
    form.acAddLineExecute();
    form.QDetail->setValue(QStringLiteral("fItemID"), 21);
    form.QDetail->setValue(QStringLiteral("fPriceCost"), 2.5);
    form.QDetail->setValue(QStringLiteral("fQtyToQca"), 10);
    form.QDetail->setValue(QStringLiteral("fQty"), 8);
    QCOMPARE(form.QDetail->value(QStringLiteral("fQtyDisQCA")).toDouble(), 2.0);
    QCOMPARE(form.QDetail->value(QStringLiteral("fAmount")).toDouble(), 20.0);
    // A passed quantity above the submitted one shows a message and throws Abort. The catch lets
    // the test go on and check that the 8 stayed.
    try {
        form.QDetail->setValue(QStringLiteral("fQty"), 11);
    } catch (const Abort&) {
    }
    QCOMPARE(m_dialogs->lastMessage(), QStringLiteral("合格数量不能大于报检数"));
    QCOMPARE(form.QDetail->value(QStringLiteral("fQty")).toDouble(), 8.0);
    form.QDetail->post();
    QVERIFY2(form.acSaveExecute(), qPrintable(m_dialogs->lastMessage()));
    const qint64 id = form.QMaster->value(QStringLiteral("fID")).toLongLong();
    // The failed quantity is stored with the saved line.
    QCOMPARE(dm().adoERP.scalar(QStringLiteral("select fQtyDisQCA from QuaPurinDet where fID = ?"), {id})
                 .toDouble(),
             2.0);
    form.close();
}

void TestReceiptWindows::screenshot()
{
    // Skipped unless the variable names an output file; the picture is always taken on sqlite.
    const QString out = qEnvironmentVariable("SUANPAN_RECEIPT_SHOT");
    if (out.isEmpty())
        QSKIP("set SUANPAN_RECEIPT_SHOT=file.png to take the picture");
    prepare(QStringLiteral("sqlite"));
    TfrmPurOrderin& form = newReceipt();
    form.resize(1100, 640);
    chooseProvider(form, m_provider);
    setLine(form, 0, "fSel", 1);
    // Pending events are processed so the grid is laid out and painted before the grab.
    QCoreApplication::processEvents();
    QVERIFY(form.grab().save(out));
    // The receipt is cancelled, so the picture leaves no bill in the scratch database.
    form.acCancelExecute();
    form.close();
}

// Creates a full QApplication, since the bill and list windows are widgets.
QTEST_MAIN(TestReceiptWindows)
#include "tst_receiptwindows.moc"
