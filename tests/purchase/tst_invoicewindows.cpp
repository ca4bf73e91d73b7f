// The purchase invoice window and its list on the demo database, on both
// backends: a provider chosen, the receipt lines not yet invoiced offered,
// ticked, saved, confirmed and printed to PDF headless; the line arithmetic
// in the window; the list from the navigation.
#include "accountdb/AccountDb.h"
#include "accountdb/BillPrintData.h"
#include "accountdb/BillService.h"
#include "basedata/DBLookupCombo.h"
#include "framework/BaseList.h"
#include "framework/BillPrintJob.h"
#include "platform/DataSet.h"
#include "platform/DialogHost.h"
#include "platform/GroupGrid.h"
#include "purchase/ListPurAPM.h"
#include "purchase/PurApm.h"
#include "purchase/PurchaseOps.h"
#include "shell/CommonFun.h"
#include "shell/DataModule.h"
#include "shell/FormRegistry.h"
#include "shell/InstallDir.h"
#include "shell/Session.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestTabs.h"

#include <QAction>
#include <QDate>
#include <QFile>
#include <QtTest>

using namespace sp;
using namespace sp::test;

namespace {

using sp::test::TestTabs;

// Each call is one full edit cycle on the detail set: move, edit, set, post. The values checked
// afterwards are those recomputed by the time post returns.
void setLine(TfrmBillBase& form, int row, const char* field, const QVariant& value)
{
    form.QDetail->moveTo(row);
    form.QDetail->edit();
    form.QDetail->setValue(QString::fromLatin1(field), value);
    form.QDetail->post();
}

} // namespace

// init installs a recording tab host for OpenFormInTab. Each slot must call prepare, which builds
// the confirmed order and receipt the invoices draw on.
class TestInvoiceWindows : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void windowsOpenFromNavigation_data() { rows(); }
    void windowsOpenFromNavigation();
    void invoiceFromCandidates_data() { rows(); }
    void invoiceFromCandidates();
    void lineArithmetic_data() { rows(); }
    void lineArithmetic();
    // Not a check: with SUANPAN_INVOICE_SHOT=out.png, a picture of an
    // invoice with lines (see accountdb/README.md).
    void screenshot();

private:
    static void rows()
    {
        addBackendColumn();
        addBackendRows();
    }
    void prepare(const QString& backend);
    TfrmPurApm& newInvoice();
    void chooseProvider(TfrmPurApm& form, int provider);
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<ScratchDb> m_scratch;
    std::unique_ptr<RecordingDialogHost> m_dialogs;
    std::unique_ptr<TestTabs> m_tabs;
    // The id of provider P002, looked up in prepare.
    int m_provider = 0;
    // The bill user built from the session, used for the billservice calls.
    BillUser m_user;
    // The receipt saved in prepare; its id and number are compared against the invoice candidates.
    SaveResult m_receipt;
};

void TestInvoiceWindows::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    setInstallDir(m_home->path());
    session() = Session{};
    m_dialogs = std::make_unique<RecordingDialogHost>();
    setDialogHost(m_dialogs.get());
    m_tabs = std::make_unique<TestTabs>();
    setTabHost(m_tabs.get());
}

void TestInvoiceWindows::cleanup()
{
    // Visible forms that sit directly on tab pages are closed before deferred deletes are flushed,
    // so they are destroyed before the tab host and database go.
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

// The demo database, Admin signed in, and today a confirmed order of
// provider P002 (item 21 x 100, item 41 x 50 at 11.3 incl. 13 %) received
// whole in direct mode and confirmed.
void TestInvoiceWindows::prepare(const QString& backend)
{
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
    // The list range is 30 days here.
    s.gListDays = QStringLiteral("30");
    m_user = BillUser{s.gUserID, s.gUserName, s.gLoginDate, true};
    m_provider =
        db.scalar(QStringLiteral("select fID from BasCp where fCp = 'P' and fCode = 'P002'")).toInt();
    BillData o;
    o.header = {{QStringLiteral("fDate"), QString(s.gLoginDate + QStringLiteral(" 08:00:00"))},
                {QStringLiteral("fCpID"), m_provider},
                {QStringLiteral("fOperatorID"), s.gUserID}};
    int seq = 0;
    // Each line takes its unit and store from BasItem for that item.
    for (const auto& [item, qty] : {std::pair{21, 100}, std::pair{41, 50}})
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
    // The order is confirmed with the version returned by its save, after which spPurOrder runs.
    const SaveResult ord = billservice::saveBill(db, order, o, m_user);
    billservice::setChecked(db, order, ord.id, ord.version, true, m_user, 1,
                            billservice::procedureAfterCheck(QStringLiteral("spPurOrder")));
    BillData r;
    r.header = {{QStringLiteral("fDate"), QString(s.gLoginDate + QStringLiteral(" 09:00:00"))},
                {QStringLiteral("fCpID"), m_provider},
                {QStringLiteral("fOperatorID"), s.gUserID},
                {QStringLiteral("fIOType"), QStringLiteral("1")}};
    seq = 0;
    // The loop variable is a copy, so the order's own lines stay unchanged. The sequence restarts
    // at 0 so each fSrcSeq matches the order line's fSeq. At a net price of 10, the 100 line gets
    // 1130, 1000 and 130; the 50 line gets 565, 500 and 65.
    for (QVariantMap line : o.lines) {
        ++seq;
        const double qty = line.value(QStringLiteral("fQty")).toDouble();
        line.insert(QStringLiteral("fSrcID"), ord.id);
        line.insert(QStringLiteral("fSrcSeq"), seq);
        line.insert(QStringLiteral("fSrcNo"), ord.no);
        line.insert(QStringLiteral("fPriceNT"), 10);
        line.insert(QStringLiteral("fAmount"), 11.3 * qty);
        line.insert(QStringLiteral("fAmountNT"), 10 * qty);
        line.insert(QStringLiteral("fTax"), 1.3 * qty);
        r.lines << line;
    }
    const BillKind receipt{QStringLiteral("PurOrderin")};
    m_receipt = billservice::saveBill(db, receipt, r, m_user);
    billservice::setChecked(db, receipt, m_receipt.id, m_receipt.version, true, m_user, 1,
                            billservice::procedureAfterCheck(QStringLiteral("spPurOrderin")));
}

TfrmPurApm& TestInvoiceWindows::newInvoice()
{
    // The open argument is set before construction so the window opens as a new bill;
    // invoiceFromCandidates checks editing().
    session().gOpenArg = QStringLiteral("New");
    auto& form = *new TfrmPurApm; // frees itself when closed
    form.show();
    return form;
}

// What closing the provider drop-down on a row does.
void TestInvoiceWindows::chooseProvider(TfrmPurApm& form, int provider)
{
    // The master field is set first, then the combo's activated signal is emitted with the
    // provider's index, which loads the candidate lines.
    form.QMaster->setValue(QStringLiteral("fCpID"), provider);
    emit form.dblCpCode->activated(form.dblCpCode->findData(provider));
}

void TestInvoiceWindows::windowsOpenFromNavigation()
{
    QFETCH(QString, backend);
    prepare(backend);
    const QList<QVariantList> fn =
        dm().adoERP.rows(QStringLiteral("select fCode, fName from admFunction where fForm = 'frmPurApm'"));
    QVERIFY(!fn.isEmpty());
    // Both windows are opened from the navigation row's name and code; the list variant adds
    // "list".
    QWidget* bill =
        OpenFormInTab(QStringLiteral("frmPurApm"), fn.first().at(1).toString(), fn.first().at(0).toString());
    QVERIFY(bill);
    QCOMPARE(QString::fromLatin1(bill->metaObject()->className()), QStringLiteral("sp::TfrmPurApm"));
    auto* form = qobject_cast<TfrmBillBase*>(bill);
    // The demo invoices are there to browse.
    QVERIFY(form && form->QMaster->isActive() && !form->QMaster->isEmpty());
    QWidget* list = OpenFormInTab(QStringLiteral("frmPurApm"), fn.first().at(1).toString(),
                                  fn.first().at(0).toString(), QStringLiteral("list"));
    QVERIFY(list);
    QCOMPARE(QString::fromLatin1(list->metaObject()->className()), QStringLiteral("sp::TfrmListPurAPM"));
    auto* l = qobject_cast<TfrmBaseList*>(list);
    QVERIFY(l && l->aqDetail->isActive());
    QCOMPARE(l->BillName, QStringLiteral("PurApm"));
    form->close();
    l->close();
    QVERIFY2(m_dialogs->shown.isEmpty(), qPrintable(m_dialogs->messages().join(QLatin1Char('|'))));
}

// The receipt's two lines come as unticked candidates with the receipt's
// number, date and price; the window holds them and writes nothing; one
// ticked (with 60 of its 100 invoiced) is saved, confirmed (the provider's
// payable grows by its amount), printed and found in the list; the next
// invoice is offered the 40 left; one saved with nothing ticked has no lines
// and amount 0; without provider the save is refused.
void TestInvoiceWindows::invoiceFromCandidates()
{
    QFETCH(QString, backend);
    prepare(backend);
    Database& db = dm().adoERP;
    // The invoice count and the provider's balance are taken first, to prove the window writes
    // nothing until saved and to measure what confirming adds.
    const int before = db.scalar(QStringLiteral("select count(*) from PurApmMas")).toInt();
    const double balance = purchase::payablesBalance(db, m_provider);

    TfrmPurApm& form = newInvoice();
    QVERIFY(form.editing());
    QCOMPARE(form.QMaster->value(QStringLiteral("fIType")).toString(), QStringLiteral("Z"));
    // Saving is refused while no provider is chosen.
    QVERIFY(!form.acSaveExecute());
    QCOMPARE(m_dialogs->lastMessage(), QStringLiteral("供应商名称不能为空"));
    chooseProvider(form, m_provider);
    QCOMPARE(form.QDetail->recordCount(), 2);
    QCOMPARE(form.QDetail->valueAt(0, QStringLiteral("fSrcNo")).toString(), m_receipt.no);
    QVERIFY(form.QDetail->valueAt(0, QStringLiteral("fDate")).toString().startsWith(session().gLoginDate));
    QCOMPARE(form.QDetail->valueAt(0, QStringLiteral("fQty")).toDouble(), 100.0);
    QCOMPARE(form.QDetail->valueAt(0, QStringLiteral("fQtyIV")).toDouble(), 100.0);
    QCOMPARE(form.QDetail->valueAt(0, QStringLiteral("fPriceE")).toDouble(), 11.3);
    QCOMPARE(form.QDetail->valueAt(0, QStringLiteral("fAmount")).toDouble(), 1130.0);
    // The master amount is 0 because no line is ticked yet, although each line shows its 1130.
    QCOMPARE(form.QMaster->value(QStringLiteral("fAmount")).toDouble(), 0.0);
    QCOMPARE(form.QMaster->value(QStringLiteral("fABal")).toDouble(), balance);
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from PurApmMas")).toInt(), before);

    setLine(form, 0, "fSel", 1);
    setLine(form, 0, "fQtyIV", 60);
    // Sixty invoiced at 11.3 gives 678, and at a net price of 10 gives 600.
    QCOMPARE(form.QDetail->valueAt(0, QStringLiteral("fAmount")).toDouble(), 678.0);
    QCOMPARE(form.QDetail->valueAt(0, QStringLiteral("fAmountNT")).toDouble(), 600.0);
    QCOMPARE(form.QMaster->value(QStringLiteral("fAmount")).toDouble(), 678.0);
    form.QMaster->setValue(QStringLiteral("fInvoiceNo"), QStringLiteral("No.77"));
    QVERIFY2(form.acSaveExecute(), qPrintable(m_dialogs->lastMessage()));
    const qint64 id = form.QMaster->value(QStringLiteral("fID")).toLongLong();
    const QString no = form.QMaster->value(QStringLiteral("fNo")).toString();
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from PurApmDet where fID = ?"), {id}).toInt(), 1);
    QCOMPARE(db.scalar(QStringLiteral("select fAmount from PurApmMas where fID = ?"), {id}).toDouble(),
             678.0);
    // Yes is queued as the answer to the confirmation prompt.
    m_dialogs->answers = {DlgButton::Yes};
    form.acSubmitExecute();
    QVERIFY2(form.confirmed(), qPrintable(m_dialogs->lastMessage()));
    QCOMPARE(purchase::payablesBalance(db, m_provider), balance + 678.0);
    // The receipt's first line now records 60 invoiced.
    QCOMPARE(db.scalar(QStringLiteral("select fQtyIV from PurOrderinDet where fID = ? and fSeq = 1"),
                       {m_receipt.id})
                 .toDouble(),
             60.0);
    form.close();

    const QString pdf = m_home->filePath(QStringLiteral("invoice.pdf"));
    const std::optional<billprint::PrintUser> admin = billprint::findUser(db, QStringLiteral("Admin"));
    QVERIFY(admin);
    QString error;
    // printBillToPdf returns the page count, so at least one page is required.
    QVERIFY2(printBillToPdf(db, *billkinds::find(QStringLiteral("PurApm")), id, *admin, {}, pdf, &error) >= 1,
             qPrintable(error));
    QVERIFY(QFile(pdf).size() > 0);

    auto& list = *new TfrmListPurAPM;
    list.show();
    QSet<QString> bills;
    const GroupGridModel& m = *list.dxDBGrid->model();
    // The list is grouped, and each bill number is taken from the group key of a top-level row.
    for (int r = 0; r < m.rowCount(); ++r)
        bills << TfrmBaseList::billNoOfGroupKey(m.groupValue(m.index(r, 0)).toString());
    QVERIFY2(bills.contains(no), qPrintable(QStringList(bills.values()).join(QLatin1Char(','))));
    list.close();

    // What is left: 40 of the first line, the whole second one; nothing
    // ticked saves an empty invoice of amount 0.
    TfrmPurApm& second = newInvoice();
    chooseProvider(second, m_provider);
    QCOMPARE(second.QDetail->recordCount(), 2);
    // Of the first line, 100 − 60 = 40 are still open.
    QCOMPARE(second.QDetail->valueAt(0, QStringLiteral("fQtyIV")).toDouble(), 40.0);
    QVERIFY2(second.acSaveExecute(), qPrintable(m_dialogs->lastMessage()));
    const qint64 empty = second.QMaster->value(QStringLiteral("fID")).toLongLong();
    // Nothing is ticked, so the saved invoice has no lines and an amount of 0.
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from PurApmDet where fID = ?"), {empty}).toInt(), 0);
    QCOMPARE(db.scalar(QStringLiteral("select fAmount from PurApmMas where fID = ?"), {empty}).toDouble(),
             0.0);
    second.close();
}

// 11.3 x 3 at 13 %: amount 33.9, net 30, tax 3.9; the tax made 4 makes the
// amount 34; the amount follows the invoiced quantity, not what was open.
void TestInvoiceWindows::lineArithmetic()
{
    QFETCH(QString, backend);
    prepare(backend);
    TfrmPurApm& form = newInvoice();
    chooseProvider(form, m_provider);
    form.acAddLineExecute();
    const int row = form.QDetail->currentRow();
    form.QDetail->setValue(QStringLiteral("fItemID"), 21);
    // Setting the item on a new line ticks it.
    QCOMPARE(form.QDetail->value(QStringLiteral("fSel")).toInt(), 1);
    form.QDetail->setValue(QStringLiteral("fTaxRate"), 13);
    form.QDetail->setValue(QStringLiteral("fPrice"), 11.3);
    form.QDetail->setValue(QStringLiteral("fQtyIV"), 3);
    form.QDetail->post();
    auto at = [&](const char* c) { return form.QDetail->valueAt(row, QString::fromLatin1(c)).toDouble(); };
    QCOMPARE(at("fAmount"), 33.9);
    QCOMPARE(at("fAmountNT"), 30.0);
    QCOMPARE(at("fTax"), 3.9);
    // The net price is 11.3 / 1.13 = 10.
    QCOMPARE(at("fPriceNT"), 10.0);
    setLine(form, row, "fTax", 4);
    // With the tax typed as 4, the amount becomes 30 + 4 = 34, and the master total follows.
    QCOMPARE(at("fAmount"), 34.0);
    QCOMPARE(form.QMaster->value(QStringLiteral("fAmount")).toDouble(), 34.0);
    // Cancelling discards the invoice so nothing is saved.
    form.acCancelExecute();
    form.close();
}

void TestInvoiceWindows::screenshot()
{
    const QString out = qEnvironmentVariable("SUANPAN_INVOICE_SHOT");
    if (out.isEmpty())
        QSKIP("set SUANPAN_INVOICE_SHOT=file.png to take the picture");
    // Only the sqlite backend is used for the picture.
    prepare(QStringLiteral("sqlite"));
    TfrmPurApm& form = newInvoice();
    form.resize(1100, 640);
    chooseProvider(form, m_provider);
    // The same tick and 60 as in invoiceFromCandidates, so the picture shows a priced line.
    setLine(form, 0, "fSel", 1);
    setLine(form, 0, "fQtyIV", 60);
    QCoreApplication::processEvents();
    QVERIFY(form.grab().save(out));
    form.acCancelExecute();
    form.close();
}

QTEST_MAIN(TestInvoiceWindows)
#include "tst_invoicewindows.moc"
