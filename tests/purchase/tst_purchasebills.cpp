// The purchase request, order and contract windows and their lists on the
// demo database, on both backends: opened as the navigation opens them,
// filled through the pickers, saved, confirmed, closed and printed.
#include "accountdb/AccountDb.h"
#include "accountdb/BillKinds.h"
#include "accountdb/Procedures.h"
#include "basedata/DBLookupCombo.h"
#include "basedata/DBMemo.h"
#include "framework/ImportBom.h"
#include "framework/Pickers.h"
#include "framework/SetBillColumn.h"
#include "platform/DBControls.h"
#include "platform/DBGrid.h"
#include "platform/DataSet.h"
#include "platform/DataSetModel.h"
#include "platform/DialogHost.h"
#include "platform/GridData.h"
#include "platform/GroupGrid.h"
#include "purchase/ListPurContract.h"
#include "purchase/ListPurOrder.h"
#include "purchase/ListPurPlan.h"
#include "purchase/PurContract.h"
#include "purchase/PurLineCalc.h"
#include "purchase/PurOrder.h"
#include "purchase/PurPlan.h"
#include "purchase/PurchaseOps.h"
#include "reportengine/prDataSource.h"
#include "reportengine/prDesigner.h"
#include "reportengine/prExecute.h"
#include "shell/CommonFun.h"
#include "shell/DataModule.h"
#include "shell/FormRegistry.h"
#include "shell/InstallDir.h"
#include "shell/Session.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestTabs.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPrinter>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace sp {
// Failure messages show a decimal as its digits.
inline char* toString(const Decimal& d)
{
    // QtTest finds this overload by argument-dependent lookup whenever a QCOMPARE on two Decimal
    // values fails, and prints the digits instead of a bare failure. The string is made with
    // qstrdup because QtTest frees what toString returns with delete[].
    return qstrdup(d.toString().toLatin1().constData());
}
} // namespace sp

using namespace sp;
using namespace sp::test;

namespace {

// The pickers and the employee window as the base-data module provides
// them; here they hand back what the test put ready.
class FakeItemPicker : public QWidget, public ItemPicker {
public:
    // Made through the form registry wherever a bill asks for its item picker, so the test never
    // holds an instance and works only through the static next list.
    explicit FakeItemPicker(QWidget* parent = nullptr) : QWidget(parent) {}
    void setSearchText(const QString&, const QString&, const QString&) override {}
    // Copies the prepared rows out and reports success only when there are any, so an empty next
    // acts like a picker the user cancelled. next is not cleared here: each pick hands back the
    // same rows until a test or init changes them.
    bool pick(QWidget*, QList<PickedItem>& rows) override
    {
        rows = next;
        return !next.isEmpty();
    }
    // Shared by every instance the forms create; init clears it before each test so rows from one
    // test never reach the next.
    static inline QList<PickedItem> next;
};

class FakeProviderPicker : public QWidget, public PartnerPicker {
public:
    explicit FakeProviderPicker(QWidget* parent = nullptr) : QWidget(parent) {}
    // Hands back the provider id set in next, with -1 (what init sets) standing for a cancelled
    // picker. calls counts every pick, cancelled ones included, so a test can prove the picker
    // really ran.
    int pick(QWidget*) override
    {
        ++calls;
        return next;
    }
    static inline int next = -1;
    static inline int calls = 0;
};

// "<编辑>" of the operator drop-down: a user adds an employee there.
class FakeEmployeeWindow : public QDialog {
public:
    explicit FakeEmployeeWindow(QWidget* parent = nullptr) : QDialog(parent) {}
    // Never shows a window: it adds one employee, with the next id after the highest in use, and
    // reports Accepted, which is what the operator drop-down then acts on by offering the new
    // name.
    int exec() override
    {
        dm().adoERP.exec(QStringLiteral("insert into BasEmployee (fID, fCode, fName) values "
                                        "((select max(fID) + 1 from BasEmployee), 'N99', '新采购员')"));
        return QDialog::Accepted;
    }
};

using sp::test::TestTabs;

// A store of 0 means the picker chose no store; orderFromListToPaper checks that such a line still
// ends up with a store above 0.
PickedItem picked(int id, int store)
{
    PickedItem p;
    p.fID = id;
    p.fStoreID = store;
    return p;
}

void doubleClickOn(TfrmBillBase& form, const char* field)
{
    DataSetModel* m = form.DBGrid1->model();
    const int row = qMax(0, form.QDetail->currentRow());
    form.DBGrid1->view()->setCurrentIndex(m->index(row, m->columnOf(QString::fromLatin1(field))));
    form.DBGrid1DblClick();
}

// Writes one line's field as typing in the grid does.
void setLine(TfrmBillBase& form, int row, const QList<QPair<const char*, QVariant>>& values)
{
    // Goes through edit and post, as typing in the grid does, so the form's field handlers and
    // line calculations run; the tests read the derived net price, amounts and tax only after this
    // post.
    form.QDetail->moveTo(row);
    form.QDetail->edit();
    for (const auto& v : values)
        form.QDetail->setValue(QString::fromLatin1(v.first), v.second);
    form.QDetail->post();
}

// setCurrentIndex alone never emits activated, which Qt sends only for a user's choice, so the
// signal is emitted by hand to run the form's handler for that entry.
void choose(QComboBox* combo, int index)
{
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

// Each group row's key carries more than the bill number (the request list adds the department,
// for one), so billNoOfGroupKey takes the number out of it before it goes into the set.
QSet<QString> billsOf(const GroupGridModel& m)
{
    QSet<QString> out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << TfrmBaseList::billNoOfGroupKey(m.groupValue(m.index(r, 0)).toString());
    return out;
}

// Runs a one-value query on the shared connection; a NULL or absent value comes back as 0 through
// toLongLong.
qint64 scalarInt(const QString& sql, const QVariantList& params = {})
{
    return dm().adoERP.scalar(sql, params).toLongLong();
}

} // namespace

// Every check except screenshot runs once per backend, its data function adding one row per
// backend; each row builds its own scratch database in prepare, so no test sees another's bills.
class TestPurchaseBills : public QObject {
    Q_OBJECT
private slots:
    // Swaps the base-data pickers and the employee window for the fakes above; the registration
    // lasts for the whole run, so it is done once rather than in init.
    void initTestCase();
    void init();
    void cleanup();

    void windowsOpenFromNavigation_data() { rows(); }
    void windowsOpenFromNavigation();
    void orderFromListToPaper_data() { rows(); }
    void orderFromListToPaper();
    void orderProviderAndChecks_data() { rows(); }
    void orderProviderAndChecks();
    void closingRules_data() { rows(); }
    void closingRules();
    void contractAmountsAndInUse_data() { rows(); }
    void contractAmountsAndInUse();
    void requestStockAndBatch_data() { rows(); }
    void requestStockAndBatch();
    void requestBomExplosion_data() { rows(); }
    void requestBomExplosion();
    void pricesHiddenEverywhere_data();
    void pricesHiddenEverywhere();
    void listsKeepTheirOwnSettings_data() { rows(); }
    void listsKeepTheirOwnSettings();
    // Not a check: with SUANPAN_PURORDER_SHOT=out.png, a picture of an order
    // with lines (see the README).
    void screenshot();

private:
    // Shared data function: a single backend column with one row for each backend the support code
    // offers.
    static void rows()
    {
        addBackendColumn();
        addBackendRows();
    }
    void prepare(const QString& backend);
    QWidget* open(const char* form, const char* mode = nullptr, const QString& arg = {});
    // Rebuilt in init and prepare and torn down in cleanup, so every data row starts with a fresh
    // home folder, database, dialog recorder and tab host.
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<ScratchDb> m_scratch;
    std::unique_ptr<RecordingDialogHost> m_dialogs;
    std::unique_ptr<TestTabs> m_tabs;
    // Demo rows the tests work with.
    int m_provider = 0, m_provider2 = 0, m_item = 0, m_item2 = 0, m_store = 0;
};

void TestPurchaseBills::initTestCase()
{
    registerFormClass(QStringLiteral("TfrmSelectItem"), [](QWidget* p) { return new FakeItemPicker(p); });
    registerFormClass(QStringLiteral("TfrmSelectProvider"),
                      [](QWidget* p) { return new FakeProviderPicker(p); });
    registerFormClass(QStringLiteral("TfrmBasEmployee"),
                      [](QWidget* p) { return new FakeEmployeeWindow(p); });
}

// A fresh temporary folder becomes the install directory, so settings files, list layouts and the
// PDF of each test land in their own place and vanish with it. The session is reset, every message
// box goes to the recorder, and the fakes' static state is put back to "nothing picked, nothing
// called".
void TestPurchaseBills::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    setInstallDir(m_home->path());
    session() = Session{};
    m_dialogs = std::make_unique<RecordingDialogHost>();
    setDialogHost(m_dialogs.get());
    m_tabs = std::make_unique<TestTabs>();
    setTabHost(m_tabs.get());
    FakeItemPicker::next.clear();
    FakeProviderPicker::next = -1;
    FakeProviderPicker::calls = 0;
}

// Forms opened in tabs are closed first and their deferred deletions flushed, since they delete
// themselves on close; only then are the tab host, the data module and the scratch database let
// go, so no form outlives the connection it reads from. The name prompt and import hooks that
// single tests set are cleared last.
void TestPurchaseBills::cleanup()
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
    TfrmBillBase::setNamePrompt({});
    TfrmBaseImport::setRunHook({});
}

// Builds the scratch database for the given backend and fills it through accountdb::initialize;
// the inner scope drops that first connection before the data module opens its own on the same
// URI. The session is then set up as the administrator with a login date of today and a 30-day
// list window.
void TestPurchaseBills::prepare(const QString& backend)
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
    // The administrator's id is read from the demo data rather than assumed, so the same code
    // serves both backends.
    s.gUserID = int(scalarInt(QStringLiteral("select fID from BasEmployee where fCode = 'Admin'")));
    s.gUserDeptID = 1;
    s.gIsAdmin = true;
    s.gLoginDate = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    s.gListDays = QStringLiteral("30");
    // The first two providers and the first two usable items by code (not flagged X, with a
    // default store) are the rows every test works with; m_store is the first item's default
    // store.
    const QList<QVariantList> providers =
        db.rows(QStringLiteral("select fID from vBasProvider order by fCode"));
    QVERIFY(providers.size() >= 2);
    m_provider = providers.at(0).at(0).toInt();
    m_provider2 = providers.at(1).at(0).toInt();
    const QList<QVariantList> items = db.rows(QStringLiteral(
        "select fID, fStoreID from BasItem where fFlag <> 'X' and fStoreID > 0 order by fCode"));
    QVERIFY(items.size() >= 2);
    m_item = items.at(0).at(0).toInt();
    m_store = items.at(0).at(1).toInt();
    m_item2 = items.at(1).at(0).toInt();
}

// Opens a window the way the navigation does: its caption and function code come from the
// admFunction row for the form name. Without an explicit argument the function code is passed as
// the open argument, which windowsOpenFromNavigation shows is not taken for a bill number. Returns
// nullptr when no function names the form.
QWidget* TestPurchaseBills::open(const char* form, const char* mode, const QString& arg)
{
    const QString name = QString::fromLatin1(form);
    const QList<QVariantList> fn =
        dm().adoERP.rows(QStringLiteral("select fCode, fName from admFunction where fForm = ?"), {name});
    if (fn.isEmpty())
        return nullptr;
    return OpenFormInTab(name, fn.first().at(1).toString(), arg.isEmpty() ? fn.first().at(0).toString() : arg,
                         mode ? QString::fromLatin1(mode) : QString());
}

// Each of the six windows opens from its navigation entry; a bill window
// opened there shows the bills of the date window, not a bill numbered like
// the function's code.
void TestPurchaseBills::windowsOpenFromNavigation()
{
    // One bill of each kind is saved directly through the bill service before any window opens,
    // with a date inside the list window of the login day.
    QFETCH(QString, backend);
    prepare(backend);
    Database& db = dm().adoERP;
    const BillUser u{session().gUserID, session().gUserName, session().gLoginDate, true};
    QHash<QString, SaveResult> saved;
    for (const char* bill : {"PurPlan", "PurOrder", "PurContract"}) {
        BillData b;
        b.header = {{QStringLiteral("fDate"), QString(session().gLoginDate + QStringLiteral(" 09:00:00"))},
                    {QStringLiteral("fOperatorID"), session().gUserID},
                    {QStringLiteral("fDeptID"), 1}};
        // Only the order and the contract get a provider; the request is saved without one.
        if (QLatin1String(bill) != QLatin1String("PurPlan"))
            b.header.insert(QStringLiteral("fCpID"), m_provider);
        b.lines << QVariantMap{{QStringLiteral("fSeq"), 1},
                               {QStringLiteral("fItemID"), m_item},
                               {QStringLiteral("fStoreID"), m_store},
                               {QStringLiteral("fQty"), 2.0}};
        // Keyed by window name ("frmPurPlan" and so on) so the loop below finds the bill its
        // window should show.
        saved.insert(QStringLiteral("frm") + QString::fromLatin1(bill),
                     billservice::saveBill(db, BillKind{QString::fromLatin1(bill)}, b, u));
    }
    const QList<QPair<const char*, const char*>> windows{{"frmPurPlan", "TfrmPurPlan"},
                                                         {"frmPurOrder", "TfrmPurOrder"},
                                                         {"frmPurContract", "TfrmPurContract"}};
    // For each kind the bill window is opened as the navigation opens it, then the list with the
    // "list" mode; both must be of the expected class and must show the bill saved above.
    for (const auto& w : windows) {
        QWidget* bill = open(w.first);
        QVERIFY2(bill, w.first);
        QCOMPARE(QString::fromLatin1(bill->metaObject()->className()),
                 QStringLiteral("sp::") + QString::fromLatin1(w.second));
        auto* form = qobject_cast<TfrmBillBase*>(bill);
        QVERIFY(form);
        const SaveResult mine = saved.value(QString::fromLatin1(w.first));
        // locate finds the saved bill among those the window loaded, and that bill's one line is
        // in the detail.
        QVERIFY2(form->QMaster->locate(QStringLiteral("fID"), mine.id), w.first);
        QCOMPARE(form->QDetail->recordCount(), 1);
        QWidget* list = open(w.first, "list");
        QVERIFY2(list, w.first);
        // The list class name is built from the bill class name: for TfrmPurPlan, mid(4) gives
        // PurPlan, so sp::TfrmListPurPlan is expected.
        QCOMPARE(QString::fromLatin1(list->metaObject()->className()),
                 QStringLiteral("sp::TfrmList") + QString::fromLatin1(w.second).mid(4));
        auto* l = qobject_cast<TfrmBaseList*>(list);
        QVERIFY(l->aqDetail->isActive());
        QVERIFY2(billsOf(*l->dxDBGrid->model()).contains(mine.no), w.first);
        form->close();
        l->close();
    }
    // No message box may have come up while the six windows opened; on failure the recorded texts
    // are joined into the message.
    QVERIFY2(m_dialogs->shown.isEmpty(), qPrintable(m_dialogs->messages().join(QLatin1Char('|'))));
}

// An order made from its list: provider through "<选择>", lines through the
// item picker, 11.3 at 13 %, saved, confirmed, printed to PDF with the
// default template, and found in the list once its window closed.
void TestPurchaseBills::orderFromListToPaper()
{
    QFETCH(QString, backend);
    prepare(backend);
    Database& db = dm().adoERP;
    // The provider's last purchase price is replaced by a single known 8.5 so that the value the
    // new line takes is certain.
    db.exec(QStringLiteral("delete from BasItemPrice where fItemID = ? and fCpID = ?"), {m_item, m_provider});
    db.exec(
        QStringLiteral("insert into BasItemPrice (fItemID, fType, fCpID, fPrice) values (?, 'PurLastPrice', "
                       "?, 8.5)"),
        {m_item, m_provider});
    db.exec(QStringLiteral("update BasItem set fTaxRate = 13 where fID = ?"), {m_item});
    auto* list = qobject_cast<TfrmListPurOrder*>(open("frmPurOrder", "list"));
    QVERIFY(list);
    // The list's new button opens an order window in edit mode; TfrmPurOrder::current gives that
    // window back to the test.
    list->btnNewClick();
    TfrmPurOrder* order = TfrmPurOrder::current();
    QVERIFY(order);
    QVERIFY(order->editing());
    QCOMPARE(order->lblBillCaption->text(), QStringLiteral("采购订单"));
    // Lines in the designed order: the item first, then quantity, prices and amounts.
    QStringList shown;
    // Only visible fields count, so the check sees the order of the grid as the user sees it; just
    // the first twelve are compared.
    for (const QString& name : order->DBGrid1->model()->columns())
        if (order->QDetail->field(name).visible())
            shown << name;
    QCOMPARE(shown.mid(0, 12), (QStringList{"sCode", "sName", "sSpec", "sUnit1", "sStore", "fQty", "fPrice",
                                            "fTaxRate", "fPriceNT", "fAmount", "cAmountNoTax", "cTax"}));

    FakeProviderPicker::next = m_provider;
    // "<选择>" is the last entry of the provider drop-down; activating it runs the provider picker,
    // here set to hand back m_provider.
    const int chooseRow = order->dblCpName->count() - 1;
    QCOMPARE(order->dblCpName->itemText(chooseRow), QStringLiteral("<选择>"));
    choose(order->dblCpName, chooseRow);
    QCOMPARE(order->QMaster->value(QStringLiteral("fCpID")).toInt(), m_provider);
    QCOMPARE(order->dblCpCode->currentData().toInt(), m_provider);

    // Two items are handed back, the second with no store, so that line must take a store from
    // elsewhere.
    FakeItemPicker::next = {picked(m_item, m_store), picked(m_item2, 0)};
    order->acAddLineExecute();
    doubleClickOn(*order, "sCode");
    QCOMPARE(order->QDetail->recordCount(), 2);
    // The item brings its unit, tax rate, default store and the provider's last price.
    order->QDetail->moveTo(0);
    QCOMPARE(order->QDetail->value(QStringLiteral("fPrice")).toDouble(), 8.5);
    QCOMPARE(order->QDetail->value(QStringLiteral("fTaxRate")).toDouble(), 13.0);
    QCOMPARE(order->QDetail->value(QStringLiteral("fStoreID")).toInt(), m_store);
    QCOMPARE(order->QDetail->value(QStringLiteral("fUnitID")),
             db.scalar(QStringLiteral("select fUnitID from BasItem where fID = ?"), {m_item}));
    order->QDetail->moveTo(1);
    QVERIFY(order->QDetail->value(QStringLiteral("fStoreID")).toInt() > 0);

    // Price 11.3 at 13 %: the net price is 11.3 / 1.13 = 10.0; quantity 3 gives an amount of 33.9,
    // 30.0 without tax and 3.9 of tax.
    setLine(*order, 0, {{"fQty", 3}, {"fPrice", 11.3}, {"fTaxRate", 13}});
    QCOMPARE(order->QDetail->value(QStringLiteral("fPriceNT")).toDouble(), 10.0);
    QCOMPARE(order->QDetail->value(QStringLiteral("fAmount")).toDouble(), 33.9);
    QCOMPARE(order->QDetail->value(QStringLiteral("cAmountNoTax")).toDouble(), 30.0);
    QCOMPARE(order->QDetail->value(QStringLiteral("cTax")).toDouble(), 3.9);
    // A changed tax rate sets the net price again too.
    setLine(*order, 1, {{"fQty", 1}, {"fPrice", 0.125}, {"fTaxRate", 0}});
    QCOMPARE(order->QDetail->value(QStringLiteral("fPriceNT")).toDouble(), 0.125);
    QCOMPARE(order->QDetail->value(QStringLiteral("fAmount")).toDouble(), 0.12);
    QCOMPARE(order->QMaster->value(QStringLiteral("fAmount")).toDouble(), 34.02);

    // Saving numbers the bill and writes header and lines; the stored net price and total must
    // match what the window computed.
    QVERIFY2(order->acSaveExecute(), qPrintable(m_dialogs->lastMessage()));
    const QString no = order->QMaster->value(QStringLiteral("fNo")).toString();
    QVERIFY(!no.isEmpty());
    const qint64 id = order->QMaster->value(QStringLiteral("fID")).toLongLong();
    QCOMPARE(db.scalar(QStringLiteral("select fPriceNT from PurOrderDet where fID = ? and fSeq = 1"), {id})
                 .toDouble(),
             10.0);
    QCOMPARE(db.scalar(QStringLiteral("select fAmount from PurOrderMas where fID = ?"), {id}).toDouble(),
             34.02);

    // The recorder answers Yes to the confirm prompt; after confirming, the action's caption turns
    // to "反审" and closing becomes possible.
    m_dialogs->answers = {DlgButton::Yes};
    order->acSubmitExecute();
    QVERIFY2(order->confirmed(), qPrintable(m_dialogs->lastMessage()));
    QCOMPARE(order->acSubmit->text(), QStringLiteral("反审"));
    QVERIFY(order->acFinish->isEnabled());
    // What the confirm recorded is what the next order's item look-up offers.
    QCOMPARE(GetPurLastPrice(m_item, m_provider), 11.3);

    // The default template, made and stored the first time, printed to PDF.
    TfrmBillBase::setNamePrompt(
        [](const QString&) { return std::optional<QString>(QStringLiteral("订单")); });
    bool designed = false;
    order->PRExecute1->onDesignerCreated = [&](report::TfrmDesigner* d) {
        designed = true;
        QTimer::singleShot(0, d, &QWidget::close);
    };
    order->pmAddModuleClick(true);
    QVERIFY(designed);
    // Besides the demo's own.
    QCOMPARE(scalarInt(QStringLiteral("select count(*) from admReportFile where fForm = 'frmPurOrder'")), 2);
    const QString pdf = m_home->filePath(QStringLiteral("order.pdf"));
    int written = 0;
    QString error;
    // Once the preview exists, its pages are written to a PDF in the test's home folder and the
    // preview is closed from the event loop, so pmPreviewClick returns.
    order->PRExecute1->onPreviewCreated = [&](QWidget* preview) {
        const auto pages = order->PRExecute1->pages();
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        written = report::writePdfPages(*pages, 1, pages->count(), printer, &error);
        QTimer::singleShot(0, preview, &QWidget::close);
    };
    order->pmPreviewClick();
    QVERIFY2(written >= 1, qPrintable(error + m_dialogs->lastMessage()));
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // A real PDF begins with "%PDF-"; the size check rules out a file with only a header.
    QVERIFY(file.read(5) == "%PDF-");
    QVERIFY(file.size() > 1000);

    // Closing the window brings the order into the open list.
    QVERIFY(!billsOf(*list->dxDBGrid->model()).contains(no));
    order->close();
    QVERIFY(billsOf(*list->dxDBGrid->model()).contains(no));
    QVERIFY(TfrmPurOrder::current() == nullptr);
    // The confirm question is the only message box of the whole run.
    QVERIFY2(m_dialogs->shown.size() == 1, qPrintable(m_dialogs->messages().join(QLatin1Char('|'))));
}

// The payables balance follows the provider; a cancelled picker leaves
// both; the order's checks in their order; "<编辑>" of the buyer.
void TestPurchaseBills::orderProviderAndChecks()
{
    QFETCH(QString, backend);
    prepare(backend);
    Database& db = dm().adoERP;
    const QString when = QString(session().gLoginDate + QStringLiteral(" 08:00:00"));
    // Payables for the provider: 500.25 confirmed and 99 unconfirmed; 70 confirmed for the second
    // provider; and one confirmed payment of 120.1 to the first.
    db.exec(QStringLiteral("insert into PurApmMas (fID, fNo, fDate, fCheckFlag, fCpID, fAmount) values "
                           "(9001, 'CF-T1', ?, 1, ?, 500.25), (9002, 'CF-T2', ?, 0, ?, 99), "
                           "(9003, 'CF-T3', ?, 1, ?, 70)"),
            {when, m_provider, when, m_provider, when, m_provider2});
    db.exec(QStringLiteral("insert into CasPaymentMas (fID, fNo, fDate, fCheckFlag, fCpID, fAmount) values "
                           "(9001, 'FK-T1', ?, 1, ?, 120.1)"),
            {when, m_provider});
    // Every balance starts from the provider's opening balance.
    const auto opening = [&db](int provider) {
        return db.scalar(QStringLiteral("select fOriginSum from BasCp where fID = ?"), {provider}).toDouble();
    };
    // Only confirmed bills count: 500.25 - 120.1 = 380.15 on top of the opening balance, while the
    // unconfirmed 99 and the other provider's 70 are left out.
    QCOMPARE(purchase::payablesBalance(db, m_provider), opening(m_provider) + 380.15);

    session().gOpenArg = QStringLiteral("New");
    // With gOpenArg "New" the window starts on a new bill in edit mode.
    auto& order = *new TfrmPurOrder; // frees itself when closed
    order.show();
    QVERIFY(order.editing());
    // Neither buyer nor provider: the buyer is asked for first.
    order.QMaster->setValue(QStringLiteral("fOperatorID"), 0);
    QVERIFY(!order.acSaveExecute());
    QCOMPARE(m_dialogs->lastMessage(), QStringLiteral("采购员不能为空！"));
    order.QMaster->setValue(QStringLiteral("fOperatorID"), session().gUserID);
    QVERIFY(!order.acSaveExecute());
    QCOMPARE(m_dialogs->lastMessage(), QStringLiteral("供应商名称不能为空"));

    // Choosing from the drop-down and through the picker refreshes the balance.
    const int row = order.dblCpCode->findData(m_provider2);
    QVERIFY(row > 0);
    choose(order.dblCpCode, row);
    // The second provider's balance is its opening balance plus its one confirmed payable of 70.
    QCOMPARE(order.QMaster->value(QStringLiteral("fABal")).toDouble(), opening(m_provider2) + 70.0);
    FakeProviderPicker::next = m_provider;
    // The last entry runs the picker; choosing the first provider brings its balance of 380.15
    // over the opening balance and its contact field.
    choose(order.dblCpCode, order.dblCpCode->count() - 1);
    QCOMPARE(order.QMaster->value(QStringLiteral("fCpID")).toInt(), m_provider);
    QCOMPARE(order.QMaster->value(QStringLiteral("fABal")).toDouble(), opening(m_provider) + 380.15);
    QCOMPARE(order.dbeRelation->text(),
             db.scalar(QStringLiteral("select fRelation from BasCp where fID = ?"), {m_provider}).toString());
    // Cancelled: provider, balance and the drop-down stay.
    FakeProviderPicker::next = -1;
    // The picker now returns -1. calls reaches 2, counting the pick above, so the picker ran and
    // its cancel left provider, balance and the name drop-down as they were.
    choose(order.dblCpName, order.dblCpName->count() - 1);
    QCOMPARE(FakeProviderPicker::calls, 2);
    QCOMPARE(order.QMaster->value(QStringLiteral("fCpID")).toInt(), m_provider);
    QCOMPARE(order.QMaster->value(QStringLiteral("fABal")).toDouble(), opening(m_provider) + 380.15);
    QCOMPARE(order.dblCpName->currentData().toInt(), m_provider);

    // "<编辑>": the employee window, then the new employee is offered; the buyer stays.
    const int before = order.dbcOperator->count();
    QCOMPARE(order.dbcOperator->itemText(before - 1), QStringLiteral("<编辑>"));
    choose(order.dbcOperator, before - 1);
    QCOMPARE(order.dbcOperator->count(), before + 1);
    QVERIFY(order.dbcOperator->findText(QStringLiteral("新采购员")) >= 0);
    QCOMPARE(order.QMaster->value(QStringLiteral("fOperatorID")).toInt(), session().gUserID);
    QCOMPARE(order.dbcOperator->currentData().toInt(), session().gUserID);

    // A tax rate of -100 % is refused: the net price would divide by nothing.
    FakeItemPicker::next = {picked(m_item, m_store)};
    order.acAddLineExecute();
    doubleClickOn(order, "sCode");
    order.QDetail->edit();
    try {
        // A rate of -100 makes 1 + rate / 100 zero in the net-price calculation; setting it must
        // show "税率不正确" and throw Abort, leaving the old rate in place.
        order.QDetail->setValue(QStringLiteral("fTaxRate"), -100);
        QFAIL("a tax rate of -100 % was taken");
    } catch (const Abort&) {
    }
    QCOMPARE(m_dialogs->lastMessage(), QStringLiteral("税率不正确"));
    QVERIFY(order.QDetail->value(QStringLiteral("fTaxRate")).toDouble() != -100);
    order.QDetail->post();
    // The balance shown when the provider was chosen is what the save stores with the order.
    QVERIFY2(order.acSaveExecute(), qPrintable(m_dialogs->lastMessage()));
    QCOMPARE(db.scalar(QStringLiteral("select fABal from PurOrderMas where fID = ?"),
                       {order.QMaster->value(QStringLiteral("fID"))})
                 .toDouble(),
             opening(m_provider) + 380.15);
    order.close();
}

// Closing: only a confirmed, open bill; "*已结单*"; a closed order is not
// un-confirmed, not even by a window that still shows it open.
void TestPurchaseBills::closingRules()
{
    QFETCH(QString, backend);
    prepare(backend);
    Database& db = dm().adoERP;
    const BillUser u{session().gUserID, session().gUserName, session().gLoginDate, true};
    BillData b;
    b.header = {{QStringLiteral("fDate"), QString(session().gLoginDate + QStringLiteral(" 09:00:00"))},
                {QStringLiteral("fOperatorID"), session().gUserID},
                {QStringLiteral("fCpID"), m_provider},
                {QStringLiteral("fDeptID"), 1}};
    b.lines << QVariantMap{{QStringLiteral("fSeq"), 1},
                           {QStringLiteral("fItemID"), m_item},
                           {QStringLiteral("fStoreID"), m_store},
                           {QStringLiteral("fQty"), 2.0}};
    // The same header and line serve for an order and a request; the request simply carries fCpID
    // as well.
    const SaveResult order = billservice::saveBill(db, BillKind{QStringLiteral("PurOrder")}, b, u);
    const SaveResult plan = billservice::saveBill(db, BillKind{QStringLiteral("PurPlan")}, b, u);

    // Not confirmed: refused, nothing written.
    try {
        // Closing an unconfirmed order throws NotConfirmed and leaves fFinishFlag at 0; coalesce
        // also covers a NULL flag.
        purchase::finishBill(db, BillKind{QStringLiteral("PurOrder")}, order.id, order.version, u);
        QFAIL("an unconfirmed order was closed");
    } catch (const BillError& e) {
        QCOMPARE(e.kind(), BillError::NotConfirmed);
    }
    QCOMPARE(scalarInt(QStringLiteral("select coalesce(fFinishFlag, 0) from PurOrderMas where fID = ?"),
                       {order.id}),
             0);

    auto& form = *new TfrmPurOrder; // frees itself when closed
    form.show();
    QVERIFY(form.QMaster->locate(QStringLiteral("fID"), order.id));
    // Before confirming, the close action is disabled and the "closed" label hidden.
    QVERIFY(!form.acFinish->isEnabled());
    QVERIFY(!form.lblFinish->isVisibleTo(&form));
    m_dialogs->answers = {DlgButton::Yes};
    form.acSubmitExecute();
    QVERIFY(form.confirmed());
    QVERIFY(form.acFinish->isEnabled());
    // Answering No to the close question leaves the order open; with Yes it closes, the label
    // reads "*已结单*", and both confirm and close are disabled.
    m_dialogs->answers = {DlgButton::No};
    form.acFinishExecute();
    QVERIFY(!form.finished());
    m_dialogs->answers = {DlgButton::Yes};
    form.acFinishExecute();
    QCOMPARE(m_dialogs->shown.last().message, QStringLiteral("你确定要终止执行当前单据吗?"));
    QVERIFY(form.finished());
    QVERIFY(form.lblFinish->isVisibleTo(&form));
    QCOMPARE(form.lblFinish->text(), QStringLiteral("*已结单*"));
    QVERIFY(!form.acSubmit->isEnabled());
    QVERIFY(!form.acFinish->isEnabled());
    // Closing stores the flag 1, the login day as the date and the user's name.
    const QList<QVariantList> stored =
        db.rows(QStringLiteral("select fFinishFlag, fFinishDate, fFinishUser from PurOrderMas where fID = ?"),
                {order.id});
    QCOMPARE(stored.first().at(0).toInt(), 1);
    QCOMPARE(stored.first().at(1).toString().left(10), session().gLoginDate);
    QCOMPARE(stored.first().at(2).toString(), session().gUserName);

    // Closed twice: refused.
    const qint64 version =
        scalarInt(QStringLiteral("select fVersion from PurOrderMas where fID = ?"), {order.id});
    try {
        purchase::finishBill(db, BillKind{QStringLiteral("PurOrder")}, order.id, version, u);
        QFAIL("a closed order was closed again");
    } catch (const BillError& e) {
        QCOMPARE(e.message(), QStringLiteral("单据已经结单!"));
    }
    // Un-confirm, by the window's hook or by anyone: refused inside the transaction.
    try {
        // The window's own AfterCheck hook runs inside the un-confirm transaction and refuses; the
        // flag read right after is still 1, so nothing was written.
        billservice::setChecked(db, form.kind(), order.id, version, false, u, 1,
                                [&form](Database& d, qint64 id, bool c) { form.AfterCheck(d, id, c); });
        QFAIL("a closed order was un-confirmed");
    } catch (const BillError& e) {
        QCOMPARE(e.message(), QStringLiteral("单据已经结单,不能反审"));
    }
    QCOMPARE(scalarInt(QStringLiteral("select fCheckFlag from PurOrderMas where fID = ?"), {order.id}), 1);
    form.close();

    // The request closes the same way; its list shows it in its header grid.
    billservice::setChecked(db, BillKind{QStringLiteral("PurPlan")}, plan.id, plan.version, true, u, 1);
    auto& request = *new TfrmPurPlan; // frees itself when closed
    request.show();
    QVERIFY(request.QMaster->locate(QStringLiteral("fID"), plan.id));
    QVERIFY(request.acFinish->isEnabled());
    m_dialogs->answers = {DlgButton::Yes};
    request.acFinishExecute();
    QVERIFY(request.finished());
    QVERIFY(request.lblFinish->isVisibleTo(&request));
    request.close();

    // The order list: closing status, blue for confirmed open orders, red for unconfirmed.
    const SaveResult open = billservice::saveBill(db, BillKind{QStringLiteral("PurOrder")}, b, u);
    billservice::setChecked(db, BillKind{QStringLiteral("PurOrder")}, open.id, open.version, true, u, 1);
    const SaveResult draft = billservice::saveBill(db, BillKind{QStringLiteral("PurOrder")}, b, u);
    auto& list = *new TfrmListPurOrder; // frees itself when closed
    list.show();
    // A click on the fNo title runs the list's title handler before the rows are read.
    list.DBGrid1TitleClick(&list.aqMaster->defineField(QStringLiteral("fNo")));
    QVERIFY(list.aqMaster->isActive());
    // Closed orders keep the grid's default colour (an invalid QColor); confirmed open ones are
    // blue, unconfirmed ones red.
    const QHash<qint64, QPair<QString, QColor>> expected{
        {order.id, {QStringLiteral("已结单"), QColor()}},
        {open.id, {QStringLiteral("未结单"), QColor(Qt::blue)}},
        {draft.id, {QStringLiteral("未结单"), QColor(Qt::red)}}};
    int seen = 0;
    // Only the three orders made here are checked, and all three must appear.
    for (int r = 0; r < list.aqMaster->recordCount(); ++r) {
        const qint64 id = list.aqMaster->valueAt(r, QStringLiteral("fID")).toLongLong();
        if (!expected.contains(id))
            continue; // a demo order
        ++seen;
        QCOMPARE(list.aqMaster->valueAt(r, QStringLiteral("sFinish")).toString(), expected.value(id).first);
        QCOMPARE(list.DBGrid1RowColour(r), expected.value(id).second);
    }
    QCOMPARE(seen, 3);
    const QStringList columns = list.DBGrid1->model()->columns();
    // The list's first six columns are fixed, and the closing date comes last.
    QCOMPARE(columns.mid(0, 6), (QStringList{"fDate", "fNo", "sCreator", "sCpName", "sOperator", "fAmount"}));
    QCOMPARE(columns.last(), QStringLiteral("fFinishDate"));
    list.close();
}

// Contract amounts keep six decimals; a contract named by a confirmed
// receipt is neither saved nor confirmed nor un-confirmed; the text toggle.
void TestPurchaseBills::contractAmountsAndInUse()
{
    QFETCH(QString, backend);
    prepare(backend);
    Database& db = dm().adoERP;
    // Both items get 13 %, so the net prices below are worked at that rate.
    db.exec(QStringLiteral("update BasItem set fTaxRate = 13 where fID in (?, ?)"), {m_item, m_item2});
    session().gOpenArg = QStringLiteral("New");
    auto& contract = *new TfrmPurContract; // frees itself when closed
    contract.show();
    QVERIFY(contract.editing());
    // A new contract shows its lines, not its text, and has no close action; saving with no
    // provider is refused.
    QVERIFY(!contract.dbmItems->isVisibleTo(&contract));
    QVERIFY(!contract.acFinish->isVisible());
    QVERIFY(!contract.acSaveExecute());
    QCOMPARE(m_dialogs->lastMessage(), QStringLiteral("供应商不能为空！"));
    contract.QMaster->setValue(QStringLiteral("fCpID"), m_provider);
    FakeItemPicker::next = {picked(m_item, m_store), picked(m_item2, m_store)};
    contract.acAddLineExecute();
    doubleClickOn(contract, "sCode");
    QCOMPARE(contract.QDetail->recordCount(), 2);
    // Amounts keep six decimals: 3 x 1.234567 = 3.703701. The net price 1.234567 / 1.13 =
    // 1.09253... is held as 1.0925.
    setLine(contract, 0, {{"fQty", 3}, {"fPrePrice", 1.234567}});
    QCOMPARE(contract.QDetail->value(QStringLiteral("fAmount")).toDouble(), 3.703701);
    QCOMPARE(contract.QDetail->value(QStringLiteral("fPriceNT")).toDouble(), 1.0925);
    // 2 x 11.3 = 22.6, which is 20.0 net and 2.6 of tax; the header is 3.703701 + 22.6 =
    // 26.303701, stored at the same six decimals.
    setLine(contract, 1, {{"fQty", 2}, {"fPrePrice", 11.3}});
    QCOMPARE(contract.QDetail->value(QStringLiteral("fPriceNT")).toDouble(), 10.0);
    QCOMPARE(contract.QDetail->value(QStringLiteral("cAmountNoTax")).toDouble(), 20.0);
    QCOMPARE(contract.QDetail->value(QStringLiteral("cTax")).toDouble(), 2.6);
    QCOMPARE(contract.QMaster->value(QStringLiteral("fAmount")).toDouble(), 26.303701);
    contract.QMaster->setValue(QStringLiteral("fItems"), QStringLiteral("第一条 交货地点: 本公司仓库"));
    QVERIFY2(contract.acSaveExecute(), qPrintable(m_dialogs->lastMessage()));
    const qint64 id = contract.QMaster->value(QStringLiteral("fID")).toLongLong();
    const QString no = contract.QMaster->value(QStringLiteral("fNo")).toString();
    QCOMPARE(db.scalar(QStringLiteral("select fAmount from PurContractMas where fID = ?"), {id}).toDouble(),
             26.303701);

    // The text in place of the lines, and back.
    contract.btnItems->click();
    QVERIFY(contract.showsText());
    QVERIFY(!contract.DBGrid1->isVisibleTo(&contract));
    QCOMPARE(contract.dbmItems->toPlainText(), QStringLiteral("第一条 交货地点: 本公司仓库"));
    QCOMPARE(contract.btnItems->text(), QStringLiteral("合同数据"));
    contract.btnItems->click();
    QVERIFY(!contract.showsText());
    QCOMPARE(contract.btnItems->text(), QStringLiteral("合同文本"));

    // A confirmed receipt from the contract: no confirm.
    const QString when = QString(session().gLoginDate + QStringLiteral(" 10:00:00"));
    // A confirmed receipt whose fSourceNo is the contract's number; from then on the contract
    // cannot be confirmed.
    db.exec(QStringLiteral("insert into PurOrderinMas (fID, fNo, fDate, fCheckFlag, fCpID, fSourceNo) "
                           "values (9101, 'CR-T1', ?, 1, ?, ?)"),
            {when, m_provider, no});
    m_dialogs->answers = {DlgButton::Yes};
    contract.acSubmitExecute();
    QVERIFY(!contract.confirmed());
    QCOMPARE(m_dialogs->lastMessage(), QStringLiteral("相关联 采购收货 已经审核,不能审核"));
    // Neither saved: both messages when the provider is gone too.
    contract.acModifyExecute();
    contract.QMaster->setValue(QStringLiteral("fCpID"), 0);
    const int shownBefore = int(m_dialogs->shown.size());
    QVERIFY(!contract.acSaveExecute());
    QCOMPARE(m_dialogs->messages().mid(shownBefore),
             (QStringList{QStringLiteral("供应商不能为空！"),
                          QStringLiteral("相关联 采购收货 已经审核,不能审核")}));
    // Cancel is confirmed with Yes, dropping the changes.
    m_dialogs->answers = {DlgButton::Yes};
    contract.acCancelExecute();
    // The receipt confirmed after the window looked: the confirm transaction refuses.
    db.exec(QStringLiteral("update PurOrderinMas set fCheckFlag = 0 where fID = 9101"));
    const BillUser u{session().gUserID, session().gUserName, session().gLoginDate, true};
    qint64 version = scalarInt(QStringLiteral("select fVersion from PurContractMas where fID = ?"), {id});
    version =
        billservice::setChecked(db, contract.kind(), id, version, true, u, 1,
                                [&contract](Database& d, qint64 b, bool c) { contract.AfterCheck(d, b, c); });
    // The receipt is confirmed again outside the window; un-confirming the contract must now be
    // refused by AfterCheck within the transaction, leaving the flag at 1.
    db.exec(QStringLiteral("update PurOrderinMas set fCheckFlag = 1 where fID = 9101"));
    try {
        billservice::setChecked(db, contract.kind(), id, version, false, u, 1,
                                [&contract](Database& d, qint64 b, bool c) { contract.AfterCheck(d, b, c); });
        QFAIL("a contract in use was un-confirmed");
    } catch (const BillError& e) {
        QCOMPARE(e.message(), QStringLiteral("相关联 采购收货 已经审核,不能反审"));
    }
    QCOMPARE(scalarInt(QStringLiteral("select fCheckFlag from PurContractMas where fID = ?"), {id}), 1);
    // The window says so too, with the caption of the action.
    contract.acRefreshExecute();
    QCOMPARE(contract.acSubmit->text(), QStringLiteral("反审"));
    m_dialogs->answers = {DlgButton::Yes};
    contract.acSubmitExecute();
    QCOMPARE(m_dialogs->lastMessage(), QStringLiteral("相关联 采购收货 已经审核,不能反审"));
    QVERIFY(contract.confirmed());
    contract.close();
}

// The request: stock of the item at entry, the batch rule, the checks, the
// bill-of-materials switch and its import that is not there yet.
void TestPurchaseBills::requestStockAndBatch()
{
    QFETCH(QString, backend);
    prepare(backend);
    Database& db = dm().adoERP;
    // The item's stock is replaced by two known rows in different stores and batches: 12.5 + 7.25
    // = 19.75. The second item has no stock at all.
    db.exec(QStringLiteral("delete from InvStorage where fItemID in (?, ?)"), {m_item, m_item2});
    const qint64 unit = scalarInt(QStringLiteral("select fUnitID from BasItem where fID = ?"), {m_item});
    // Any store other than the item's default one.
    const qint64 otherStore =
        scalarInt(QStringLiteral("select max(fID) from BasStore where fID <> ?"), {m_store});
    db.exec(QStringLiteral("insert into InvStorage (fItemID, fStoreID, fUnitID, fBatchNo, fQty, fAmt) values "
                           "(?, ?, ?, '', 12.5, 0), (?, ?, ?, 'B1', 7.25, 0)"),
            {m_item, m_store, unit, m_item, otherStore, unit});

    session().gOpenArg = QStringLiteral("New");
    auto& request = *new TfrmPurPlan; // frees itself when closed
    request.show();
    QVERIFY(request.editing());
    // A new request has the bill-of-materials switch off and the batch field hidden; department
    // and then requester are checked before saving.
    QCOMPARE(request.QMaster->value(QStringLiteral("fIsbom")).toInt(), 0);
    QVERIFY(!request.dbeQty->isVisibleTo(&request));
    request.QMaster->setValue(QStringLiteral("fDeptID"), 0);
    QVERIFY(!request.acSaveExecute());
    QCOMPARE(m_dialogs->lastMessage(), QStringLiteral("申购部门不能为空"));
    request.QMaster->setValue(QStringLiteral("fDeptID"), 1);
    request.QMaster->setValue(QStringLiteral("fOperatorID"), 0);
    QVERIFY(!request.acSaveExecute());
    QCOMPARE(m_dialogs->lastMessage(), QStringLiteral("申 购 人不能为空！"));
    request.QMaster->setValue(QStringLiteral("fOperatorID"), session().gUserID);

    // Turning the switch on shows the batch field.
    request.dbcIsbom->click();
    QCOMPARE(request.QMaster->value(QStringLiteral("fIsbom")).toInt(), 1);
    QVERIFY(request.dbeQty->isVisibleTo(&request));
    // ".." with the pick dialog cancelled adds nothing.
    TfrmBaseImport::setRunHook([](TfrmBaseImport&) { return false; });
    request.btnBom->click();
    QCOMPARE(request.QDetail->recordCount(), 0);
    QVERIFY(request.QMaster->value(QStringLiteral("fItemID")).isNull());

    FakeItemPicker::next = {picked(m_item, m_store), picked(m_item2, m_store)};
    request.acAddLineExecute();
    doubleClickOn(request, "sCode");
    QCOMPARE(request.QDetail->recordCount(), 2);
    request.QDetail->moveTo(0);
    // Stock at entry is summed over all stores and batches (19.75); the item without stock shows
    // 0.
    QCOMPARE(request.QDetail->value(QStringLiteral("fQtyStore")).toDouble(), 19.75);
    QCOMPARE(request.QDetail->value(QStringLiteral("fUnitID")).toLongLong(), unit);
    request.QDetail->moveTo(1);
    QCOMPARE(request.QDetail->value(QStringLiteral("fQtyStore")).toDouble(), 0.0);
    // Stock booked later does not change what the line recorded.
    db.exec(QStringLiteral("update InvStorage set fQty = 100 where fItemID = ?"), {m_item});
    setLine(request, 0, {{"fQty", 2}});
    setLine(request, 1, {{"fQty", 0.5}});
    QCOMPARE(request.QDetail->valueAt(0, QStringLiteral("fQtyStore")).toDouble(), 19.75);

    // Batch 4: quantities per unit times four; leaving again changes nothing.
    request.QMaster->setValue(QStringLiteral("fQty"), 4);
    request.dbeQtyExit();
    request.dbeQtyExit();
    QCOMPARE(request.QDetail->valueAt(0, QStringLiteral("fQty")).toDouble(), 8.0);
    QCOMPARE(request.QDetail->valueAt(1, QStringLiteral("fQty")).toDouble(), 2.0);
    // Batch 6 is computed from the quantity per unit, not from the last result.
    request.QMaster->setValue(QStringLiteral("fQty"), 6);
    request.dbeQtyExit();
    QCOMPARE(request.QDetail->valueAt(0, QStringLiteral("fQty")).toDouble(), 12.0);
    QCOMPARE(request.QDetail->valueAt(1, QStringLiteral("fQty")).toDouble(), 3.0);
    // An emptied batch leaves the lines.
    request.QMaster->setValue(QStringLiteral("fQty"), QVariant());
    request.dbeQtyExit();
    QCOMPARE(request.QDetail->valueAt(0, QStringLiteral("fQty")).toDouble(), 12.0);
    request.QMaster->setValue(QStringLiteral("fQty"), 6);
    QVERIFY2(request.acSaveExecute(), qPrintable(m_dialogs->lastMessage()));
    const qint64 id = request.QMaster->value(QStringLiteral("fID")).toLongLong();
    QCOMPARE(db.scalar(QStringLiteral("select fQtyStore from PurPlanDet where fID = ? and fSeq = 1"), {id})
                 .toDouble(),
             19.75);

    // Edited again later: the stored lines stand for the stored batch of 6.
    request.acModifyExecute();
    QCOMPARE(request.appliedBatch().toString(), QStringLiteral("6"));
    request.QMaster->setValue(QStringLiteral("fQty"), 2);
    request.dbeQtyExit();
    QCOMPARE(request.QDetail->valueAt(0, QStringLiteral("fQty")).toDouble(), 4.0);
    QCOMPARE(request.QDetail->valueAt(1, QStringLiteral("fQty")).toDouble(), 1.0);
    // The switch no longer changes on a numbered bill.
    request.dbcIsbom->click();
    QCOMPARE(request.QMaster->value(QStringLiteral("fIsbom")).toInt(), 1);
    QVERIFY2(request.acSaveExecute(), qPrintable(m_dialogs->lastMessage()));
    QCOMPARE(
        db.scalar(QStringLiteral("select fQty from PurPlanDet where fID = ? and fSeq = 2"), {id}).toDouble(),
        1.0);
    request.close();
}

// ".." explodes the chosen parent into its components with their waste:
// (1 + waste rate) x quantity per unit, in code order, the batch applied
// like any other line; a selection takes the selected components in order.
void TestPurchaseBills::requestBomExplosion()
{
    QFETCH(QString, backend);
    prepare(backend);
    Database& db = dm().adoERP;
    // The first parent item by code; its components are read in code order, then by BOM row id,
    // which is the order the explosion is expected to use.
    const QVariantList parent =
        db.rows(QStringLiteral("select fID, fCode from BasItem where fIsBom = 1 order by fCode limit 1"))
            .value(0);
    QVERIFY(!parent.isEmpty());
    const QList<QVariantList> parts = db.rows(
        QStringLiteral(
            "select a.fPartID, a.fQty, a.fWasteRate from BasBom a join BasItem b on b.fID = a.fPartID "
            "where a.fParentID = ? order by b.fCode, a.fID"),
        {parent.at(0)});
    QVERIFY(parts.size() >= 3);

    session().gOpenArg = QStringLiteral("New");
    auto& request = *new TfrmPurPlan; // frees itself when closed
    request.show();
    request.QMaster->setValue(QStringLiteral("fDeptID"), 1);
    request.dbcIsbom->click();
    // An empty selection takes every component; the hook points the dialog at the parent's code,
    // selects the rows in select and reports OK.
    QList<int> select; // nothing selected: every component
    TfrmBaseImport::setRunHook([&](TfrmBaseImport& d) {
        auto& dlg = static_cast<TfrmImportBom&>(d);
        dlg.setFilter(parent.at(1).toString(), {});
        dlg.selectDetailRows(select);
        return true;
    });
    // The parent becomes the request's item and each component a line in code order.
    request.btnBomClick();
    QCOMPARE(request.QMaster->value(QStringLiteral("fItemID")).toLongLong(), parent.at(0).toLongLong());
    QCOMPARE(request.QDetail->recordCount(), int(parts.size()));
    for (int i = 0; i < parts.size(); ++i) {
        QCOMPARE(request.QDetail->valueAt(i, QStringLiteral("fItemID")).toLongLong(),
                 parts.at(i).at(0).toLongLong());
        // Each line's quantity is (1 + waste rate) x quantity per unit; for example 2 per unit at
        // a waste rate of 0.05 gives 2.1.
        const Decimal expect =
            (Decimal(1) + Decimal::fromVariant(parts.at(i).at(2))) * Decimal::fromVariant(parts.at(i).at(1));
        QCOMPARE(Decimal::fromVariant(request.QDetail->valueAt(i, QStringLiteral("fQty"))), expect);
        QVERIFY(request.QDetail->valueAt(i, QStringLiteral("fUnitID")).toLongLong() != 0);
    }
    // The batch multiplies the exploded lines as it does typed ones.
    request.QMaster->setValue(QStringLiteral("fQty"), 10);
    request.dbeQtyExit();
    const Decimal first = (Decimal(1) + Decimal::fromVariant(parts.at(0).at(2))) *
                          Decimal::fromVariant(parts.at(0).at(1)) * Decimal(10);
    QCOMPARE(Decimal::fromVariant(request.QDetail->valueAt(0, QStringLiteral("fQty"))), first);
    // With the batch set, a second explosion of two selected components
    // comes for the whole batch, in the order they were selected.
    select = {2, 0};
    request.btnBomClick();
    QCOMPARE(request.QDetail->recordCount(), int(parts.size()) + 2);
    const int n = int(parts.size());
    QCOMPARE(request.QDetail->valueAt(n, QStringLiteral("fItemID")).toLongLong(),
             parts.at(2).at(0).toLongLong());
    QCOMPARE(request.QDetail->valueAt(n + 1, QStringLiteral("fItemID")).toLongLong(),
             parts.at(0).at(0).toLongLong());
    QCOMPARE(Decimal::fromVariant(request.QDetail->valueAt(n + 1, QStringLiteral("fQty"))), first);
    QVERIFY2(request.acSaveExecute(), qPrintable(m_dialogs->lastMessage()));
    const qint64 id = request.QMaster->value(QStringLiteral("fID")).toLongLong();
    // All n + 2 lines are stored, and the parent is stored on the header.
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from PurPlanDet where fID = ?"), {id}).toInt(), n + 2);
    QCOMPARE(db.scalar(QStringLiteral("select fItemID from PurPlanMas where fID = ?"), {id}).toLongLong(),
             parent.at(0).toLongLong());
    request.close();
}

// The request and contract lists have their own bill names, line views and
// settings files, as the order list has.
void TestPurchaseBills::listsKeepTheirOwnSettings()
{
    QFETCH(QString, backend);
    prepare(backend);
    Database& db = dm().adoERP;
    const BillUser u{session().gUserID, session().gUserName, session().gLoginDate, true};
    BillData b;
    b.header = {{QStringLiteral("fDate"), QString(session().gLoginDate + QStringLiteral(" 09:00:00"))},
                {QStringLiteral("fOperatorID"), session().gUserID},
                {QStringLiteral("fCpID"), m_provider},
                {QStringLiteral("fDeptID"), 1}};
    b.lines << QVariantMap{{QStringLiteral("fSeq"), 1},
                           {QStringLiteral("fItemID"), m_item},
                           {QStringLiteral("fStoreID"), m_store},
                           {QStringLiteral("fQty"), 2.0}};
    // One request and one contract saved through the service, so each list has a bill to group.
    const SaveResult plan = billservice::saveBill(db, BillKind{QStringLiteral("PurPlan")}, b, u);
    const SaveResult contract = billservice::saveBill(db, BillKind{QStringLiteral("PurContract")}, b, u);
    const QString dept = db.scalar(QStringLiteral("select fName from BasDept where fID = 1")).toString();

    QStringList paths;
    // Each list must have a bill name and active lines, and SaveLayout must write a file at its
    // BillIniPath.
    for (TfrmBaseList* list :
         {static_cast<TfrmBaseList*>(new TfrmListPurPlan), static_cast<TfrmBaseList*>(new TfrmListPurOrder),
          static_cast<TfrmBaseList*>(new TfrmListPurContract)}) {
        list->show();
        QVERIFY(!list->BillName.isEmpty());
        QVERIFY(list->aqDetail->isActive());
        paths << list->BillIniPath;
        list->SaveLayout();
        QVERIFY2(QFile::exists(list->BillIniPath), qPrintable(list->BillIniPath));
        list->close();
    }
    // The three paths are the settings paths of the three kinds, in the order the lists were
    // opened.
    QCOMPARE(paths, (QStringList{TfrmBaseList::settingsPath(QStringLiteral("PurPlan")),
                                 TfrmBaseList::settingsPath(QStringLiteral("PurOrder")),
                                 TfrmBaseList::settingsPath(QStringLiteral("PurContract"))}));
    // The request's lines are grouped with its department, the contract's with its provider.
    auto& plans = *new TfrmListPurPlan; // frees itself when closed
    plans.show();
    const GroupGridModel& m = *plans.dxDBGrid->model();
    bool found = false;
    // The request's group key ends with its department's name.
    for (int r = 0; r < m.rowCount(); ++r) {
        const QString key = m.groupValue(m.index(r, 0)).toString();
        if (TfrmBaseList::billNoOfGroupKey(key) == plan.no) {
            found = true;
            QVERIFY2(key.endsWith(dept), qPrintable(key));
        }
    }
    QVERIFY(found);
    // "修改" opens the request window on that request.
    plans.edtNo->setText(plan.no);
    plans.edtNoKeyPress();
    plans.btnEditClick();
    QVERIFY(TfrmPurPlan::current());
    QCOMPARE(TfrmPurPlan::current()->QMaster->value(QStringLiteral("fNo")).toString(), plan.no);
    TfrmPurPlan::current()->close();
    // After that window closes, the list still stands on the same request.
    QCOMPARE(plans.aqMaster->value(QStringLiteral("fID")).toLongLong(), plan.id);
    plans.close();
    auto& contracts = *new TfrmListPurContract; // frees itself when closed
    contracts.show();
    QVERIFY(billsOf(*contracts.dxDBGrid->model()).contains(contract.no));
    contracts.close();
}

// One row per backend and bill kind, named like "sqlite/PurOrder".
void TestPurchaseBills::pricesHiddenEverywhere_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("bill");
    for (const QString& b : backends())
        for (const char* bill : {"PurOrder", "PurContract"})
            QTest::newRow(qPrintable(b + QLatin1Char('/') + QString::fromLatin1(bill)))
                << b << QString::fromLatin1(bill);
}

// A user without the purchase-price right sees none of the kind's price
// columns: not in the lines (net price, amounts without tax and tax
// included), not in the amount panel or the header, not after showing every
// column through the column dialog, not in the data handed to the report
// engine and not in the bill list. The layout the user leaves behind keeps
// the prices for those who may see them.
void TestPurchaseBills::pricesHiddenEverywhere()
{
    QFETCH(QString, backend);
    QFETCH(QString, bill);
    prepare(backend);
    Database& db = dm().adoERP;
    const billkinds::KindInfo* kind = billkinds::find(bill);
    // Every price column of the kind is checked below; the kind must list cTax among them.
    QVERIFY(kind && kind->priceColumns.contains(QStringLiteral("cTax")));
    auto openBill = [&]() -> TfrmBillBase* {
        TfrmBillBase* form = nullptr;
        if (bill == QLatin1String("PurOrder"))
            form = new TfrmPurOrder; // frees itself when closed
        else
            form = new TfrmPurContract;
        form->show();
        return form;
    };
    const BillUser admin{session().gUserID, session().gUserName, session().gLoginDate, true};
    BillData b;
    // Two at 11.3 with 13 % tax: 22.6 in all, a net price of 10.0.
    b.header = {{QStringLiteral("fDate"), QString(session().gLoginDate + QStringLiteral(" 09:00:00"))},
                {QStringLiteral("fOperatorID"), session().gUserID},
                {QStringLiteral("fCpID"), m_provider},
                {QStringLiteral("fAmount"), 22.6}};
    b.lines << QVariantMap{{QStringLiteral("fSeq"), 1},           {QStringLiteral("fItemID"), m_item},
                           {QStringLiteral("fStoreID"), m_store}, {QStringLiteral("fQty"), 2.0},
                           {QStringLiteral("fPrice"), 11.3},      {QStringLiteral("fPrePrice"), 11.3},
                           {QStringLiteral("fPriceNT"), 10.0},    {QStringLiteral("fTaxRate"), 13},
                           {QStringLiteral("fAmount"), 22.6}};
    billservice::saveBill(db, BillKind{bill}, b, admin);
    {
        // The administrator stores the default print template.
        TfrmBillBase* form = openBill();
        TfrmBillBase::setNamePrompt(
            [](const QString&) { return std::optional<QString>(QStringLiteral("默认")); });
        // The new template opens in the designer, closed here at once.
        form->PRExecute1->onDesignerCreated = [](report::TfrmDesigner* d) {
            QTimer::singleShot(0, d, &QWidget::close);
        };
        form->pmAddModuleClick(true);
        form->close();
    }
    const QList<QVariantList> users = db.rows(
        QStringLiteral("select fID, fCode, fName from BasEmployee where fCode <> 'Admin' order by fCode"));
    QVERIFY(!users.isEmpty());
    // The first other employee loses the purchase-price right but may view others' bills, so the
    // administrator's bill still opens for them.
    db.exec(QStringLiteral("update BasEmployee set fViewPurPrice = 0, fViewOthersBill = 1 where fID = ?"),
            {users.first().at(0)});
    Session& s = session();
    s.gUserID = users.first().at(0).toInt();
    s.gUserCode = users.first().at(1).toString();
    s.gUserName = users.first().at(2).toString();
    s.gIsAdmin = false;

    TfrmBillBase* form = openBill();
    QVERIFY(form->PricesHidden);
    QVERIFY(form->QDetail->recordCount() > 0);
    // For each price column: the field is hidden, it is not in the grid model, and no bound edit
    // shows it. The amount panel is hidden too and the amount text empty, while fQty still being
    // in the grid proves the grid itself is there.
    auto checkHidden = [&](const char* where) {
        for (const QString& c : kind->priceColumns) {
            if (Field* f = form->QDetail->findField(c)) {
                QVERIFY2(!f->visible(), qPrintable(c + QLatin1Char(' ') + QLatin1String(where)));
                QVERIFY2(form->DBGrid1->model()->columnOf(c) < 0,
                         qPrintable(c + QLatin1Char(' ') + QLatin1String(where)));
            }
            for (DBEdit* e : form->findChildren<DBEdit*>())
                if (e->fieldName().compare(c, Qt::CaseInsensitive) == 0)
                    QVERIFY2(!e->isVisibleTo(form), qPrintable(c + QLatin1Char(' ') + QLatin1String(where)));
        }
        QVERIFY2(!form->pnlAmount->isVisibleTo(form), where);
        QVERIFY2(form->dbtAmount->text().isEmpty(), where);
        QVERIFY2(form->DBGrid1->model()->columnOf(QStringLiteral("fQty")) >= 0, where);
    };
    checkHidden("when shown");

    // Every column the dialog lists made visible.
    QStringList listed;
    // Runs once the column dialog's modal loop has started: it records every label listed, makes
    // all columns visible and accepts.
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<TfrmSetBillColumn*>(QApplication::activeModalWidget());
        if (!dlg)
            return;
        for (int i = 0; i < dlg->ColumnList->count(); ++i)
            listed << dlg->ColumnList->item(i)->text();
        dlg->ColumnList->selectAll();
        dlg->chkVisible->setChecked(true);
        dlg->chkVisibleClick();
        dlg->accept();
    });
    form->pmSetClick();
    QVERIFY(!listed.isEmpty());
    // The dialog must not even offer the price labels.
    for (const char* label : {"单价", "不含税价", "金额", "不含税金额", "税额"})
        QVERIFY2(!listed.contains(QString::fromUtf8(label)), label);
    checkHidden("after the column dialog");

    // What the report engine gets: a price column may be there (a template
    // naming it prints it empty) but holds nothing.
    QStringList printed;
    // Collects every field of the master and detail sources that holds a non-empty value; fQty
    // must be among them so the check proves data really reached the engine.
    form->PRExecute1->onPreviewCreated = [&](QWidget* preview) {
        for (const char* source : {"主表", "细表"}) {
            report::ReportDataSource* src = form->PRExecute1->binding(QString::fromUtf8(source));
            if (!src)
                continue;
            for (src->first(); !src->eof(); src->next())
                for (int i = 0; i < src->fieldCount(); ++i)
                    if (!src->value(i).isNull() && !src->value(i).toString().isEmpty())
                        printed << src->fieldName(i);
        }
        QTimer::singleShot(0, preview, &QWidget::close);
    };
    form->pmPreviewClick();
    QVERIFY(printed.contains(QStringLiteral("fQty"), Qt::CaseInsensitive));
    for (const QString& c : kind->priceColumns)
        QVERIFY2(!printed.contains(c, Qt::CaseInsensitive), qPrintable(c));
    // Closing keeps the layout the column dialog left behind, with everything made visible.
    form->close(); // stores the layout the dialog left

    // The bill list.
    auto* list = qobject_cast<TfrmBaseList*>(open(qPrintable(QStringLiteral("frm") + bill), "list"));
    QVERIFY(list && list->aqDetail->isActive());
    for (const QString& c : kind->priceColumns)
        QVERIFY2(list->dxDBGrid->model()->columnOfField(c) < 0, qPrintable(c));
    list->close();

    // The administrator still sees the prices the layout had.
    s.gIsAdmin = true;
    s.gUserID = int(scalarInt(QStringLiteral("select fID from BasEmployee where fCode = 'Admin'")));
    s.gUserCode = QStringLiteral("Admin");
    form = openBill();
    QVERIFY(!form->PricesHidden);
    QVERIFY(form->DBGrid1->model()->columnOf(QStringLiteral("fPriceNT")) >= 0);
    QVERIFY(form->DBGrid1->model()->columnOf(QStringLiteral("cTax")) >= 0);
    QVERIFY(form->pnlAmount->isVisibleTo(form));
    form->close();
}

void TestPurchaseBills::screenshot()
{
    // Runs only when the variable names an output file, and then on SQLite alone.
    const QString out = qEnvironmentVariable("SUANPAN_PURORDER_SHOT");
    if (out.isEmpty())
        QSKIP("SUANPAN_PURORDER_SHOT not set");
    prepare(QStringLiteral("sqlite"));
    // A failed check in prepare only leaves prepare, so the failure flag is checked here before
    // going on.
    if (QTest::currentTestFailed())
        return;
    Database& db = dm().adoERP;
    const BillUser u{session().gUserID, session().gUserName, session().gLoginDate, true};
    const QList<QVariantList> items = db.rows(QStringLiteral(
        "select fID, fStoreID, fTaxRate from BasItem where fFlag <> 'X' and fStoreID > 0 order by fCode"));
    BillData b;
    b.header = {{QStringLiteral("fDate"), QString(session().gLoginDate + QStringLiteral(" 10:30:00"))},
                {QStringLiteral("fOperatorID"), session().gUserID},
                {QStringLiteral("fCreatorID"), session().gUserID},
                {QStringLiteral("fCpID"), m_provider},
                {QStringLiteral("fRemarks"), QStringLiteral("月底前分两批送货")}};
    double total = 0;
    // Up to six lines from the first usable items: line i has price 11.3 x (i + 1) and quantity 10
    // x (i + 1). For the first, 11.3 x 10 = 113 with a net price of 10; the header amount is the
    // sum of all line amounts.
    for (int i = 0; i < 6 && i < items.size(); ++i) {
        const double price = 11.3 * (i + 1);
        const double qty = 10.0 * (i + 1);
        const purchase::LinePrices p = purchase::orderLine(price, qty, 13, QVariant());
        total += p.amount.toDouble();
        b.lines << QVariantMap{
            {QStringLiteral("fSeq"), i + 1},
            {QStringLiteral("fItemID"), items.at(i).at(0)},
            {QStringLiteral("fStoreID"), items.at(i).at(1)},
            {QStringLiteral("fUnitID"), db.scalar(QStringLiteral("select fUnitID from BasItem "
                                                                 "where fID = ?"),
                                                  {items.at(i).at(0)})},
            {QStringLiteral("fQty"), qty},
            {QStringLiteral("fPrice"), price},
            {QStringLiteral("fTaxRate"), 13},
            {QStringLiteral("fPriceNT"), p.priceNT->toDouble()},
            {QStringLiteral("fAmount"), p.amount.toDouble()},
            {QStringLiteral("fMemo"), QStringLiteral("第%1批").arg(i + 1)}};
    }
    b.header.insert(QStringLiteral("fAmount"), total);
    // The balance is stored on the header, as the window does when a provider is chosen.
    b.header.insert(QStringLiteral("fABal"), purchase::payablesBalance(db, m_provider));
    const SaveResult r = billservice::saveBill(db, BillKind{QStringLiteral("PurOrder")}, b, u);
    // The saved bill's number as the open argument makes the window show that order.
    session().gOpenArg = r.no;
    auto& form = *new TfrmPurOrder; // frees itself when closed
    form.resize(1150, 640);
    form.show();
    // Selecting a cell of the second line and handling the click, then letting events run, gives a
    // painted window with a current line before it is grabbed.
    form.DBGrid1->view()->setCurrentIndex(form.DBGrid1->model()->index(1, 1));
    form.DBGrid1CellClick();
    QCoreApplication::processEvents();
    QVERIFY(form.grab().save(out));
    form.close();
}

QTEST_MAIN(TestPurchaseBills)
#include "tst_purchasebills.moc"
